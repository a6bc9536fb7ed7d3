// Sending and getting variables against the scripted calculator.
#include "link/protocol/var_transactions.h"

#include <gtest/gtest.h>

#include "link/common/link_errors.h"
#include "link/protocol/tests/make_kind.h"
#include "link/protocol/tests/scripted_peer.h"
#include "link/protocol/tests/wire.h"
#include "link/protocol/transaction_factory.h"
#include "link/vars/flash_vars.h"
#include "link/vars/number_vars.h"
#include "link/vars/var_factory.h"
#include "testsupport/fake_clock.h"

namespace qwlink {
namespace {

using namespace qwlink::testing;

// The order on the wire is RTS, answered by ACK and CTS; then ACK and DATA, answered by ACK; then
// EOT. The calculator's CTS has to be acknowledged before the data may follow.
TEST(SendVarTransaction, TheWholeExchange) {
  FakeClockScope clock;
  auto a = Real("A", 2.5);
  auto peer = ScriptedPeer::Create();
  peer->Expect(Announce(kHost, CMD_RTS, *a)).Reply(Head(kCalc, CMD_ACK)).Reply(Head(kCalc, CMD_CTS));
  peer->Expect(Head(kHost, CMD_ACK)).Expect(Pkt(kHost, CMD_DATA, DataOf(*a))).Reply(Head(kCalc, CMD_ACK));
  peer->Expect(Head(kHost, CMD_EOT));
  auto t = MakeKind<CSendVarTransaction>(KIND_SEND_VAR, peer.Get());
  // Lend passes the variable without giving it away, so the object has to outlive the transaction.
  // Here it does, as it is declared first and destroyed last.
  t->SetVariable(CLinkTransaction::Lend(*a));
  EXPECT_EQ(t->Execute(), S_OK);
  EXPECT_TRUE(peer->Finished()) << peer->Report();
}

TEST(SendVarTransaction, FailuresAndWhatFollowsThem) {
  struct Case {
    const char* what;
    std::function<void(ScriptedPeer&)> script;
    HRESULT expect;
    // Total written by the computer. The RTS alone is 19 bytes: 4 of header, 13 of data and 2 of
    // sum. An ERR after it adds a bare 4-byte header, giving 23.
    size_t bytes_written;
  } cases[] = {
      {"ERR at the first ACK: nothing more is written",
       [](ScriptedPeer& p) { p.Reply(Head(kCalc, CMD_ERR)); }, LINK_E_CALC_ERR, 19},
      {"no CTS: ERR is sent, the time-out is the result",
       [](ScriptedPeer& p) { p.Reply(Head(kCalc, CMD_ACK)).Expect(Head(kHost, CMD_ERR)); }, LINK_E_READ_TIMEOUT, 23},
      {"SKIP for memory: its reason's code",
       [](ScriptedPeer& p) { p.Reply(Head(kCalc, CMD_ACK)).Reply(Pkt(kCalc, CMD_SKIP, {3})); }, LINK_E_SKIP_REASON_3, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeClockScope clock;
    auto a = Real("A", 1);
    auto peer = ScriptedPeer::Create();
    peer->Expect(Announce(kHost, CMD_RTS, *a));
    c.script(*peer);
    auto t = MakeKind<CSendVarTransaction>(KIND_SEND_VAR, peer.Get());
    t->SetVariable(CLinkTransaction::Lend(*a));
    EXPECT_EQ(t->Execute(), c.expect);
    EXPECT_EQ(peer->Written().size(), c.bytes_written) << peer->Report();
  }
}

TEST(SendVarTransaction, NeedsAVariable) {
  auto peer = ScriptedPeer::Create();
  // With no SetVariable call there is nothing to announce, and Execute says so with
  // LINK_E_NO_HEADER.
  EXPECT_EQ(MakeKind<CSendVarTransaction>(KIND_SEND_VAR, peer.Get())->Execute(), LINK_E_NO_HEADER);
}

// The name block of a REQ: size 0, type, name.
std::vector<uint8_t> Request(const CCalcVar& v) {
  // Takes bytes 2 to 12 of the variable's header, 11 in all, and clears the first two, the size,
  // which the asking side does not state. With packet header and sum the REQ is 17 bytes. HeaderOf
  // must return at least 13 bytes for this range to be valid.
  auto h = HeaderOf(v);
  std::vector<uint8_t> block(h.begin() + 2, h.begin() + 13);
  block[0] = block[1] = 0;
  return Pkt(kHost, CMD_REQ, block);
}

// The calculator answers the REQ with ACK and VAR; the computer sends ACK and CTS, and gets ACK
// and DATA, which it acknowledges. No EOT belongs to this exchange.
TEST(GetVarTransaction, AVariableComesBackWithHeaderAndData) {
  FakeClockScope clock;
  auto stored = Real("A", -7.25);
  auto peer = ScriptedPeer::Create();
  peer->Expect(Request(*stored)).Reply(Head(kCalc, CMD_ACK)).Reply(Announce(kCalc, CMD_VAR, *stored));
  peer->Expect(Head(kHost, CMD_ACK)).Expect(Head(kHost, CMD_CTS)).Reply(Head(kCalc, CMD_ACK));
  peer->Reply(Pkt(kCalc, CMD_DATA, DataOf(*stored))).Expect(Head(kHost, CMD_ACK));
  // Starts at 0, so the -7.25 checked below can only have come from the DATA packet. The
  // transaction writes into this very object.
  auto got = Real("A", 0);
  auto t = MakeKind<CGetVarTransaction>(KIND_GET_VAR, peer.Get());
  t->SetVariable(CLinkTransaction::Lend(*got));
  ASSERT_EQ(t->Execute(), S_OK);
  EXPECT_TRUE(peer->Finished()) << peer->Report();
  double v = 0;
  got->GetReal(v);
  EXPECT_EQ(v, -7.25);
  EXPECT_EQ(HeaderOf(*got), HeaderOf(*stored));
}

TEST(GetVarTransaction, AckThenEotTakesNothingAndSaysSo) {
  FakeClockScope clock;
  auto a = Real("A", 1);
  auto peer = ScriptedPeer::Create();
  peer->Expect(Request(*a)).Reply(Head(kCalc, CMD_ACK)).Reply(Head(kCalc, CMD_EOT));
  auto t = MakeKind<CGetVarTransaction>(KIND_GET_VAR, peer.Get());
  t->SetVariable(CLinkTransaction::Lend(*a));
  // An EOT in place of VAR ends the exchange in good order but brings no variable. It is reported
  // as LINK_E_NO_DATA rather than success, and the caller's value is left as it was.
  EXPECT_EQ(t->Execute(), LINK_E_NO_DATA);
  double v = 0;
  a->GetReal(v);
  EXPECT_EQ(v, 1.0);
}

TEST(GetVarTransaction, AReplyOfAnotherTypeIsAFailure) {
  FakeClockScope clock;
  auto asked = Real("A", 1);
  CRealListVar list(MainModel());
  ASSERT_EQ(list.Init("L1", std::vector<double>{1, 2}), S_OK);
  auto peer = ScriptedPeer::Create();
  peer->Expect(Request(*asked)).Reply(Head(kCalc, CMD_ACK)).Reply(Announce(kCalc, CMD_VAR, list));
  peer->Expect(Head(kHost, CMD_ACK)).Expect(Head(kHost, CMD_CTS)).Reply(Head(kCalc, CMD_ACK));
  peer->Reply(Pkt(kCalc, CMD_DATA, DataOf(list))).Expect(Head(kHost, CMD_ACK));
  auto t = MakeKind<CGetVarTransaction>(KIND_GET_VAR, peer.Get());
  t->SetVariable(CLinkTransaction::Lend(*asked));
  // The script lets the list come through whole, with sums that match, so the type is what is
  // wrong. Which code is returned is left open; it just has to be a failure.
  EXPECT_TRUE(FAILED(t->Execute()));
}

TEST(GetVarTransaction, ARefusalWithAnUnlistedReason) {
  FakeClockScope clock;
  auto a = Real("A", 1);
  auto peer = ScriptedPeer::Create();
  peer->Expect(Request(*a)).Reply(Head(kCalc, CMD_ACK)).Reply(Pkt(kCalc, CMD_SKIP, {4}));
  auto t = MakeKind<CGetVarTransaction>(KIND_GET_VAR, peer.Get());
  t->SetVariable(CLinkTransaction::Lend(*a));
  // Reason 4 has no code of its own here and falls back to the general refusal, unlike reason 3 in
  // the sending test, which gets LINK_E_SKIP_REASON_3.
  EXPECT_EQ(t->Execute(), LINK_E_GET_REFUSED);
}

// An application variable asked for by name; the calculator answers block
// by block, each VAR carrying the block's address at data bytes 6-9.
class AppTransfer : public ::testing::Test {
 protected:
  // Scripts the opening shared by the tests: the REQ and its ACK. Each test then adds its blocks,
  // and an EOT where the transfer is meant to reach its end.
  void SetUp() override {
    auto app = std::make_shared<CFlashAppVar>(MainModel());
    ASSERT_EQ(app->Init("MYAPP"), S_OK);
    app_ = app;
    peer_ = ScriptedPeer::Create();
    peer_->Expect(Request(*app_)).Reply(Head(kCalc, CMD_ACK));
  }
  // Scripts one block: VAR with size, type 0x24, address and page, then the handshake and n bytes
  // of fill. Block(5, 0x4080, 0x22) gives the VAR data 80 00 24 00 00 00 80 40 05 00. The size
  // goes into a single byte, so n must stay below 256.
  void Block(uint8_t page, uint16_t address, uint8_t fill, size_t n = 128) {
    std::vector<uint8_t> var = {uint8_t(n), 0, 0x24, 0, 0, 0, uint8_t(address), uint8_t(address >> 8), page, 0};
    peer_->Reply(Pkt(kCalc, CMD_VAR, var)).Expect(Head(kHost, CMD_ACK)).Expect(Head(kHost, CMD_CTS));
    peer_->Reply(Head(kCalc, CMD_ACK)).Reply(Pkt(kCalc, CMD_DATA, std::vector<uint8_t>(n, fill)));
    peer_->Expect(Head(kHost, CMD_ACK));
  }
  std::shared_ptr<CCalcVar> app_;
  platform::ComPtr<ScriptedPeer> peer_;
  FakeClockScope clock_;
};

TEST_F(AppTransfer, BlocksOverTwoPagesMakeTwoPageEntries) {
  Block(5, 0x4000, 0x11);
  Block(5, 0x4080, 0x22);
  Block(6, 0x4000, 0x33);
  peer_->Reply(Head(kCalc, CMD_EOT));
  auto t = MakeKind<CGetVarTransaction>(KIND_GET_VAR, peer_.Get());
  t->SetVariable(app_);
  ASSERT_EQ(t->Execute(), S_OK) << peer_->Report();
  EXPECT_TRUE(peer_->Finished()) << peer_->Report();
  // The application file: header, then per page its page record and data records.
  auto d = app_->GetData();
  const std::string file(d.begin(), d.end());
  ASSERT_GT(file.size(), 78u);
  const std::string text = file.substr(78);
  // A page record in Intel HEX: two data bytes, address 0000, type 02, page 0005. The check byte
  // brings the sum to zero modulo 256: 02 + 02 + 05 = 09, and 09 + F7 = 100 hex.
  EXPECT_EQ(text.rfind(":020000020005F7\r\n", 0), 0u) << text.substr(0, 40);
  EXPECT_NE(text.find(":020000020006F6\r\n"), std::string::npos);
  // 0x20 data bytes at address 4080, type 00. Those 32 bytes of 0x22 print as 64 characters '2'.
  // The match shows that the second block kept its own place in page 5.
  EXPECT_NE(text.find(":20408000" + std::string(64, '2')), std::string::npos);
  EXPECT_NE(text.find(":20400000" + std::string(64, '3')), std::string::npos);
  ASSERT_EQ(t->Pages().size(), 0u);  // freed once the file is made
  // The end record is 11 characters long and closes the file with no line break after it.
  EXPECT_EQ(text.substr(text.size() - 11), ":00000001FF");
}

TEST_F(AppTransfer, MorePagesThanTheTableHoldsAreRefused) {
  // Each page gets one block of a single byte, so neither block size nor page size can be the
  // cause of the refusal; the number of different pages is.
  for (uint8_t page = 0; page < 32; ++page) Block(page, 0x4000, page, 1);
  peer_->Reply(Head(kCalc, CMD_EOT));
  auto t = MakeKind<CGetVarTransaction>(KIND_GET_VAR, peer_.Get());
  t->SetVariable(app_);
  EXPECT_EQ(t->Execute(), LINK_E_DIMENSION);
}

TEST_F(AppTransfer, MoreBlocksThanAPageHoldsAreRefused) {
  // 128 blocks of 128 bytes fill page 5; a 129th on the same page would be
  // written past its 16 KB.
  for (uint32_t k = 0; k <= 128; ++k) Block(5, uint16_t(0x4000 + 128 * k), uint8_t(k));
  // The last block's address is 0x4000 + 128 * 128 = 0x8000. No EOT is scripted, so the refusal
  // has to come while blocks are being taken in, not at the end of the transfer.
  auto t = MakeKind<CGetVarTransaction>(KIND_GET_VAR, peer_.Get());
  t->SetVariable(app_);
  EXPECT_EQ(t->Execute(), LINK_E_DIMENSION);
}

TEST_F(AppTransfer, ABlockOverABlocksSizeIsRefused) {
  // One byte more than a block may hold, at the very start of a page, so there is room in the page
  // and the block's own size is what gets refused.
  Block(5, 0x4000, 1, 129);
  auto t = MakeKind<CGetVarTransaction>(KIND_GET_VAR, peer_.Get());
  t->SetVariable(app_);
  EXPECT_EQ(t->Execute(), LINK_E_DIMENSION);
}

}  // namespace
}  // namespace qwlink
