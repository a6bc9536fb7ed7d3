// Screen, keys, delete and version against the scripted calculator; every
// wait runs on the fake clock.
#include "link/protocol/everyday_transactions.h"

#include <gtest/gtest.h>

#include "link/common/link_errors.h"
#include "link/protocol/tests/make_kind.h"
#include "link/protocol/tests/scripted_peer.h"
#include "link/protocol/tests/wire.h"
#include "link/protocol/transaction_factory.h"
#include "link/vars/number_vars.h"
#include "link/vars/var_factory.h"
#include "testsupport/fake_clock.h"

namespace qwlink {
namespace {

using namespace qwlink::testing;

// 768 bytes are 64 rows of 12 bytes, or 96 pixels each. As 7 is odd, any 256 bytes in a row all
// differ (byte 37 is 259 mod 256 = 3), so a shifted or swapped byte shows in the comparison.
std::vector<uint8_t> Screen() {
  std::vector<uint8_t> s(768);
  for (size_t i = 0; i < s.size(); ++i) s[i] = uint8_t(i * 7);
  return s;
}

TEST(ScreenTransaction, TakesTheScreenAsPicturePic0) {
  FakeClockScope clock;
  auto peer = ScriptedPeer::Create();
  peer->Expect(Head(kHost, CMD_SCR)).Reply(Head(kCalc, CMD_ACK)).Reply(Pkt(kCalc, CMD_DATA, Screen()));
  peer->Expect(Head(kHost, CMD_ACK));
  auto t = MakeKind<CScreenTransaction>(KIND_SCREEN, peer.Get());
  ASSERT_EQ(t->Execute(), S_OK);
  EXPECT_TRUE(peer->Finished()) << peer->Report();
  auto pic = t->GetVariable();
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->GetNameText(), "Pic0");
  VarBitmap bitmap;
  // GetPicture fills the bitmap and returns 0 when it has none, so the fields below are read only
  // after this check.
  ASSERT_GT(pic->GetPicture(bitmap), 0u);
  EXPECT_EQ(bitmap.width, 96u);
  EXPECT_EQ(bitmap.height, 64u);
  // The bits are the bytes as they came over the line, neither reordered nor inverted.
  EXPECT_EQ(bitmap.bits, Screen());
}

TEST(ScreenTransaction, AShortScreenIsRefusedNotReadPast) {
  FakeClockScope clock;
  auto peer = ScriptedPeer::Create();
  // The packet is well formed and its sum is right; only its length, 3 bytes instead of 768, is
  // wrong. The refusal therefore rests on the size check and not on the checksum.
  peer->Expect(Head(kHost, CMD_SCR)).Reply(Head(kCalc, CMD_ACK)).Reply(Pkt(kCalc, CMD_DATA, {1, 2, 3}));
  peer->Expect(Head(kHost, CMD_ACK));
  auto t = MakeKind<CScreenTransaction>(KIND_SCREEN, peer.Get());
  EXPECT_EQ(t->Execute(), LINK_E_NO_DATA);
  // A refused screen leaves no half-filled picture behind for the caller to pick up.
  EXPECT_FALSE(t->GetVariable());
}

TEST(ScreenTransaction, ABadSumIsAnsweredWithErr) {
  FakeClockScope clock;
  auto bad = Pkt(kCalc, CMD_DATA, Screen());
  // The last byte belongs to the sum, so the screen data stay intact and only the comparison of
  // sums can fail.
  bad.back() ^= 1;
  auto peer = ScriptedPeer::Create();
  peer->Expect(Head(kHost, CMD_SCR)).Reply(Head(kCalc, CMD_ACK)).Reply(bad).Expect(Head(kHost, CMD_ERR));
  EXPECT_EQ(MakeKind<CScreenTransaction>(KIND_SCREEN, peer.Get())->Execute(), LINK_E_CHECKSUM);
  EXPECT_TRUE(peer->Finished()) << peer->Report();
}

TEST(KeyTransaction, EachKeyIsAcknowledgedThenAPause) {
  FakeClockScope clock;
  auto peer = ScriptedPeer::Create();
  peer->Expect(Head(kHost, CMD_KEY, 0x09)).Reply(Head(kCalc, CMD_ACK));
  peer->Expect(Head(kHost, CMD_KEY, 0x05)).Reply(Head(kCalc, CMD_ACK));
  auto t = MakeKind<CKeyTransaction>(KIND_KEYS, peer.Get());
  // The text names two keys, clear and enter, which go out as codes 0x09 and 0x05 in the length
  // field of a KEY packet without data.
  t->SetKeys("_clear_enter");
  const double start = NowMs();
  ASSERT_EQ(t->Execute(), S_OK);
  EXPECT_TRUE(peer->Finished()) << peer->Report();
  ASSERT_EQ(peer->Writes().size(), 2u);
  // The indexing relies on the size check just above. Times come from the fake clock, so the
  // pauses are measured without really waiting.
  EXPECT_GE(peer->Writes()[1].at_ms - peer->Writes()[0].at_ms, 100.0);
  EXPECT_GE(NowMs() - start, 200.0);  // the pause follows the last key too
}

// This model's pause is longer and stands before the key: 600 ms ahead of the first and again
// ahead of the second, where the main model waits 100 ms after each.
TEST(KeyTransaction, SecondModelPausesBeforeEachKey) {
  FakeClockScope clock;
  auto peer = ScriptedPeer::Create();
  peer->Expect(Head(0x07, CMD_KEY, 0x09)).Reply(Head(0x74, CMD_ACK));
  peer->Expect(Head(0x07, CMD_KEY, 0x05)).Reply(Head(0x74, CMD_ACK));
  std::unique_ptr<CLinkTransaction> t;
  ASSERT_EQ(CreateTransaction(SecondModel(), 0x74, KIND_KEYS, peer.Get(), t), S_OK);
  // The factory returns the base type, which has to be cast to reach SetKeys; the cast holds
  // because KIND_KEYS was asked for.
  static_cast<CKeyTransaction*>(t.get())->SetKeys("_clear_enter");
  const double start = NowMs();
  ASSERT_EQ(t->Execute(), S_OK);
  EXPECT_TRUE(peer->Finished()) << peer->Report();
  ASSERT_EQ(peer->Writes().size(), 2u);
  EXPECT_GE(peer->Writes()[0].at_ms - start, 600.0);
  EXPECT_GE(peer->Writes()[1].at_ms - peer->Writes()[0].at_ms, 600.0);
  // An upper bound is needed here, since the two lower bounds would also pass with a further pause
  // at the end.
  EXPECT_LT(NowMs() - peer->Writes()[1].at_ms, 600.0);  // none after the last
}

TEST(ScreenTransaction, SecondModelNamesThePicturePic1) {
  FakeClockScope clock;
  auto peer = ScriptedPeer::Create();
  peer->Expect(Head(0x07, CMD_SCR)).Reply(Head(0x74, CMD_ACK)).Reply(Pkt(0x74, CMD_DATA, Screen()));
  peer->Expect(Head(0x07, CMD_ACK));
  std::unique_ptr<CLinkTransaction> t;
  ASSERT_EQ(CreateTransaction(SecondModel(), 0x74, KIND_SCREEN, peer.Get(), t), S_OK);
  ASSERT_EQ(t->Execute(), S_OK);
  ASSERT_TRUE(t->GetVariable());
  EXPECT_EQ(t->GetVariable()->GetNameText(), "Pic1");
  // The machine byte 0x74 sits above the low 16 bits of the type id, so the picture belongs to the
  // second model and not just by its name.
  EXPECT_EQ(t->GetVariable()->GetTypeId(), 0x740007u);
}

TEST(KeyTransaction, AFailureStopsBeforeTheNextKey) {
  FakeClockScope clock;
  auto peer = ScriptedPeer::Create();
  peer->Expect(Head(kHost, CMD_KEY, 0x09)).Reply(Head(kCalc, CMD_ERR));
  auto t = MakeKind<CKeyTransaction>(KIND_KEYS, peer.Get());
  t->SetKeys("_clear_enter");
  EXPECT_EQ(t->Execute(), LINK_E_CALC_ERR);
  // One write means that the enter key was never tried after the ERR for clear.
  EXPECT_EQ(peer->Writes().size(), 1u);
}

TEST(KeyTransaction, EmptyAndKeylessTexts) {
  auto peer = ScriptedPeer::Create();
  auto t = MakeKind<CKeyTransaction>(KIND_KEYS, peer.Get());
  // Without SetKeys there is nothing to run. A text that holds no key gives a different code, and
  // the same object can be used again after the first refusal.
  EXPECT_EQ(t->Execute(), LINK_E_NO_HEADER);
  t->SetKeys("a");
  EXPECT_EQ(t->Execute(), LINK_E_NO_DATA);
  EXPECT_TRUE(peer->Writes().empty());
}

std::shared_ptr<CCalcVar> RealA() {
  auto v = std::make_shared<CRealVar>(MainModel());
  // EXPECT is used because the ASSERT macros return without a value and do not compile in a
  // function that returns one.
  EXPECT_EQ(v->Init("A", 1.0), S_OK);
  return v;
}

// The name block REQ and DEL carry: size 0, type, 8 name bytes.
std::vector<uint8_t> NameBlockOfA() { return Hex("00 00 00 41 00 00 00 00 00 00 00"); }

// The limit of the wait lies between the two cases: an answer after 10 seconds is still taken, one
// after 17 seconds comes too late.
TEST(DeleteTransaction, WaitsPatientlyForTheCalculator) {
  struct Case {
    uint32_t answer_after_ms;
    HRESULT expect;
  } cases[] = {{10000, S_OK}, {17000, LINK_E_READ_TIMEOUT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer_after_ms);
    // Each case gets its own clock and peer, so the time used by the first does not count in the
    // second.
    FakeClockScope clock;
    auto peer = ScriptedPeer::Create();
    peer->Expect(Pkt(kHost, CMD_DEL, NameBlockOfA())).Reply(Head(kCalc, CMD_ACK), c.answer_after_ms);
    // The computer acknowledges the calculator's ACK as well, but after a timeout there is nothing
    // to acknowledge, and the late answer stays in the script. That is why the finished script is
    // asked for only on success.
    if (c.expect == S_OK) peer->Expect(Head(kHost, CMD_ACK));
    auto t = MakeKind<CDeleteTransaction>(KIND_DELETE, peer.Get());
    t->SetVariable(RealA());
    EXPECT_EQ(t->Execute(), c.expect);
    if (c.expect == S_OK) EXPECT_TRUE(peer->Finished()) << peer->Report();
    EXPECT_EQ(t->TypeByte(), 0x00);
  }
}

TEST(DeleteTransaction, NeedsAVariable) {
  auto peer = ScriptedPeer::Create();
  EXPECT_EQ(MakeKind<CDeleteTransaction>(KIND_DELETE, peer.Get())->Execute(), LINK_E_NO_HEADER);
}

// Two rounds come before the data: VER is acknowledged, then the computer's CTS is, and only then
// do the eight bytes arrive.
TEST(VersionTransaction, DecodesTheEightBytes) {
  FakeClockScope clock;
  auto peer = ScriptedPeer::Create();
  peer->Expect(Head(kHost, CMD_VER)).Reply(Head(kCalc, CMD_ACK));
  peer->Expect(Head(kHost, CMD_CTS)).Reply(Head(kCalc, CMD_ACK));
  peer->Reply(Pkt(kCalc, CMD_DATA, {1, 13, 2, 22, 0x03, 1, 9, 4})).Expect(Head(kHost, CMD_ACK));
  auto t = MakeKind<CVersionTransaction>(KIND_VERSION, peer.Get());
  ASSERT_EQ(t->Execute(), S_OK);
  EXPECT_TRUE(peer->Finished()) << peer->Report();
  // A version is a whole part and hundredths from two bytes: 1 and 13 give 1 + 13/100 = 1.13.
  EXPECT_DOUBLE_EQ(t->OSVersion, 1.13);
  EXPECT_DOUBLE_EQ(t->BIOSVersion, 2.22);
  // The byte sent is 0x03 and the field is 1, so it is not a plain copy of the byte.
  EXPECT_EQ(t->batterLowLink, 1);
  EXPECT_DOUBLE_EQ(t->hdwrRevision, 1.0);
  EXPECT_EQ(t->languagePrimary, 9);
  EXPECT_EQ(t->languageSub, 4);
}

TEST(VersionTransaction, ShortVersionDataIsRefused) {
  FakeClockScope clock;
  auto peer = ScriptedPeer::Create();
  peer->Expect(Head(kHost, CMD_VER)).Reply(Head(kCalc, CMD_ACK));
  peer->Expect(Head(kHost, CMD_CTS)).Reply(Head(kCalc, CMD_ACK));
  peer->Reply(Pkt(kCalc, CMD_DATA, {1, 13}));
  auto t = MakeKind<CVersionTransaction>(KIND_VERSION, peer.Get());
  EXPECT_EQ(t->Execute(), LINK_E_NO_DATA);
  // The two bytes received would be enough for 1.13, yet the field stays 0: the length is checked
  // before any field is filled.
  EXPECT_EQ(t->OSVersion, 0.0);
}

}  // namespace
}  // namespace qwlink
