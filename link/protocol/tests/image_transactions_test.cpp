// Sending a flash application and a certificate against the scripted
// calculator, on the fake clock (the calculator's minute-long pauses are
// instant).
#include "link/protocol/image_transactions.h"

#include <gtest/gtest.h>

#include "link/common/link_errors.h"
#include "link/files/intel_hex.h"
#include "link/protocol/tests/scripted_peer.h"
#include "link/protocol/tests/wire.h"
#include "link/protocol/tests/make_kind.h"
#include "link/vars/flash_vars.h"
#include "testsupport/fake_clock.h"

namespace qwlink {
namespace {

using namespace qwlink::testing;
using Bytes = std::vector<uint8_t>;

// A flat application image of two 128-byte blocks.
std::shared_ptr<CFlashAppVar> App() {
  // The step of 5 is odd, so the 256 bytes all differ and the two blocks cannot be mistaken for
  // each other: the first starts with 0x00, the second with 128 * 5 = 640, which is 0x80 in a
  // byte.
  Bytes image(256);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 5);
  Bytes file = MakeFlashHeader("FLAT", {2026, 12, 17, 10, 0, 0}, 0x73, uint32_t(image.size()));
  // A zero here marks what follows the header as a flat image; the loader otherwise takes it as
  // Intel HEX text.
  file[11] = 0;
  file.insert(file.end(), image.begin(), image.end());
  auto app = std::make_shared<CFlashAppVar>(MainModel());
  EXPECT_EQ(app->LoadImageBytes(file), S_OK);
  return app;
}

struct Block {
  Bytes var;   // the VAR the host sends
  Bytes data;  // the DATA the host sends
};

// The blocks as the host must send them, read from a second copy of the image.
template <class Var>
std::vector<Block> Blocks(Var& copy) {
  // Asking for a header moves the image on to its next block and sets more to 0 at the last one.
  // The header must therefore come before its data, and the walk needs an image other than the one
  // to be sent. The header's first two bytes are not part of the packet's data.
  std::vector<Block> out;
  for (int more = 1; more;) {
    auto h = copy.GetNextHeader(more);
    auto d = copy.GetData();
    out.push_back({Pkt(kHost, CMD_VAR, Bytes(h.begin() + 2, h.end())), Pkt(kHost, CMD_DATA, Bytes(d.begin(), d.end()))});
  }
  return out;
}

// Every flash block opens with its own VAR, and its DATA may go only after the calculator's ACK
// and CTS and the host's ACK to that CTS. A certificate differs: one VAR serves all its blocks.
void ScriptBlock(ScriptedPeer& p, const Block& b) {
  p.Expect(b.var).Reply(Head(kCalc, CMD_ACK)).Reply(Head(kCalc, CMD_CTS));
  p.Expect(Head(kHost, CMD_ACK)).Expect(b.data).Reply(Head(kCalc, CMD_ACK));
}

TEST(SendFlashTransaction, BlocksThenEotAndAPatientFinalAnswer) {
  struct Case {
    const char* what;
    uint32_t answer_after_ms;
    uint8_t answer;
    HRESULT expect;
  } cases[] = {
      {"ACK after 300 s", 300000, CMD_ACK, S_OK},
      // The last header read begins at 360 s and waits its 2 s.
      {"ACK after 363 s: too late", 363000, CMD_ACK, LINK_E_READ_TIMEOUT},
      {"ERR: the calculator could not store the image", 1000, CMD_ERR, LINK_E_CALC_ERR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeClockScope clock;
    auto app = App();
    auto copy = App();
    const auto blocks = Blocks(*copy);
    ASSERT_EQ(blocks.size(), 2u);
    auto peer = ScriptedPeer::Create();
    for (const Block& b : blocks) ScriptBlock(*peer, b);
    // The delay counts on the fake clock, so 300 s of silence after EOT costs the test no real
    // time.
    peer->Expect(Head(kHost, CMD_EOT)).Reply(Head(kCalc, c.answer), c.answer_after_ms);
    auto t = MakeKind<CSendFlashTransaction>(KIND_SEND_FLASH, peer.Get());
    t->SetVariable(CLinkTransaction::Lend(*app));
    EXPECT_EQ(t->Execute(), c.expect);
    // In the late case the transaction gives up at about 362 s with the answer of 363 s still to
    // come, so the script cannot be required to have run out.
    if (c.expect != LINK_E_READ_TIMEOUT) EXPECT_TRUE(peer->Finished()) << peer->Report();
  }
}

TEST(SendFlashTransaction, ABlockRefusedWithReason2IsAcknowledgedTwiceAndPassedOver) {
  FakeClockScope clock;
  auto app = App();
  auto copy = App();
  const auto blocks = Blocks(*copy);
  auto peer = ScriptedPeer::Create();
  peer->Expect(blocks[0].var).Reply(Pkt(kCalc, CMD_SKIP, {2}));
  // No DATA is scripted for the refused block. The calculator's single ACK answers both of the
  // host's, and the second block then starts afresh with its own VAR.
  peer->Expect(Head(kHost, CMD_ACK)).Expect(Head(kHost, CMD_ACK)).Reply(Head(kCalc, CMD_ACK));
  ScriptBlock(*peer, blocks[1]);
  peer->Expect(Head(kHost, CMD_EOT)).Reply(Head(kCalc, CMD_ACK));
  auto t = MakeKind<CSendFlashTransaction>(KIND_SEND_FLASH, peer.Get());
  t->SetVariable(CLinkTransaction::Lend(*app));
  EXPECT_EQ(t->Execute(), S_OK);
  EXPECT_TRUE(peer->Finished()) << peer->Report();
  // VAR, ACK, ACK, then 2 s before the calculator's ACK is awaited and the next block goes.
  const auto& w = peer->Writes();
  ASSERT_GE(w.size(), 4u);
  EXPECT_EQ(w[1].bytes, Head(kHost, CMD_ACK));
  EXPECT_EQ(w[2].bytes, Head(kHost, CMD_ACK));
  // The window has room for one wait of 2 s but not for a second one.
  EXPECT_GE(w[3].at_ms - w[2].at_ms, 2000.0);
  EXPECT_LT(w[3].at_ms - w[2].at_ms, 2100.0);
}

TEST(SendFlashTransaction, OtherRefusalsAndNoImage) {
  {
    FakeClockScope clock;
    auto app = App();
    auto copy = App();
    auto peer = ScriptedPeer::Create();
    // Here the SKIP stands where the CTS is due, after the VAR was acknowledged. Reason 3 ends the
    // whole transaction, where reason 2 costs just the one block.
    peer->Expect(Blocks(*copy)[0].var).Reply(Head(kCalc, CMD_ACK)).Reply(Pkt(kCalc, CMD_SKIP, {3}));
    auto t = MakeKind<CSendFlashTransaction>(KIND_SEND_FLASH, peer.Get());
    t->SetVariable(CLinkTransaction::Lend(*app));
    EXPECT_EQ(t->Execute(), LINK_E_SKIP_REASON_3);
    EXPECT_TRUE(peer->Finished()) << peer->Report();
  }
  // With no variable set, both kinds must fail before their first write, so they can share one
  // peer that has no script.
  auto peer = ScriptedPeer::Create();
  EXPECT_EQ(MakeKind<CSendFlashTransaction>(KIND_SEND_FLASH, peer.Get())->Execute(), LINK_E_NO_HEADER);
  EXPECT_EQ(MakeKind<CSendCertTransaction>(KIND_SEND_CERT, peer.Get())->Execute(), LINK_E_NO_HEADER);
  EXPECT_TRUE(peer->Writes().empty());
}

std::shared_ptr<CCertificateVar> Cert() {
  // The first 78 bytes are the file's own header and are not sent. The other 300 make one full
  // block of 232 and 68 bytes of a second.
  Bytes file(78 + 300);
  for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i * 3 + 1);
  auto cert = std::make_shared<CCertificateVar>(MainModel());
  EXPECT_EQ(cert->LoadImageBytes(file), S_OK);
  return cert;
}

TEST(SendCertTransaction, TwoBlocksTheLastFilledThenCtsAckEotAndThePause) {
  FakeClockScope clock;
  auto cert = Cert();
  auto copy = Cert();
  const auto blocks = Blocks(*copy);
  ASSERT_EQ(blocks.size(), 2u);
  // The second block: 68 bytes of the file and 164 x FF.
  const Bytes last(blocks[1].data.begin() + 4, blocks[1].data.end() - 2);
  ASSERT_EQ(last.size(), 232u);
  EXPECT_EQ(Bytes(last.begin() + 68, last.end()), Bytes(164, 0xFF));
  // This is file byte 78 + 232 + 67 = 377, whose value is 377 * 3 + 1 = 1132, or 0x6C in a byte.
  // It shows that the fill does not start a byte early.
  EXPECT_NE(last[67], 0xFF);

  auto peer = ScriptedPeer::Create();
  peer->Expect(blocks[0].var).Reply(Head(kCalc, CMD_ACK));
  for (const Block& b : blocks)
    peer->Reply(Head(kCalc, CMD_CTS)).Expect(Head(kHost, CMD_ACK)).Expect(b.data).Reply(Head(kCalc, CMD_ACK));
  peer->Reply(Head(kCalc, CMD_CTS)).Expect(Head(kHost, CMD_ACK)).Expect(Head(kHost, CMD_EOT));
  auto t = MakeKind<CSendCertTransaction>(KIND_SEND_CERT, peer.Get());
  t->SetVariable(CLinkTransaction::Lend(*cert));
  const uint64_t before = clock.clock.ElapsedMs();
  EXPECT_EQ(t->Execute(), S_OK);
  EXPECT_TRUE(peer->Finished()) << peer->Report();
  EXPECT_GE(clock.clock.ElapsedMs() - before, 35000u);
  // The check above would also pass if the time went by in the middle of the transfer; this one
  // places the whole pause after the last write, the EOT.
  EXPECT_GE(NowMs() - peer->Writes().back().at_ms, 35000.0);
}

TEST(SendCertTransaction, ErrAnswersAreFailures) {
  struct Case {
    const char* what;
    bool err_at_end;
    Bytes answer;
    HRESULT expect;
  } cases[] = {
      {"ERR to the VAR", false, Head(kCalc, CMD_ERR), LINK_E_CALC_ERR},
      {"SKIP 3 to the VAR: no room", false, Pkt(kCalc, CMD_SKIP, {3}), LINK_E_SKIP_REASON_3},
      {"ERR where the closing CTS is due", true, Head(kCalc, CMD_ERR), LINK_E_CALC_ERR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeClockScope clock;
    auto cert = Cert();
    auto copy = Cert();
    const auto blocks = Blocks(*copy);
    auto peer = ScriptedPeer::Create();
    peer->Expect(blocks[0].var);
    // With err_at_end both blocks go through first and the answer takes the place of the CTS that
    // would lead to EOT; otherwise it is the direct reply to the VAR.
    if (c.err_at_end) {
      peer->Reply(Head(kCalc, CMD_ACK));
      for (const Block& b : blocks)
        peer->Reply(Head(kCalc, CMD_CTS)).Expect(Head(kHost, CMD_ACK)).Expect(b.data).Reply(Head(kCalc, CMD_ACK));
    }
    peer->Reply(c.answer);
    auto t = MakeKind<CSendCertTransaction>(KIND_SEND_CERT, peer.Get());
    t->SetVariable(CLinkTransaction::Lend(*cert));
    EXPECT_EQ(t->Execute(), c.expect);
    EXPECT_TRUE(peer->Finished()) << peer->Report();
  }
}

}  // namespace
}  // namespace qwlink
