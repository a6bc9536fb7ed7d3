// The exchanges the calculator starts: RTS received (kind 7), a variable
// sent in answer (kind 8), and a series received with a worker per variable
// (kind 4, whose workers run on threads of their own).
#include "link/protocol/chain_transactions.h"

#include <gtest/gtest.h>

#include "link/common/link_errors.h"
#include "link/protocol/tests/make_kind.h"
#include "link/protocol/tests/scripted_peer.h"
#include "link/protocol/tests/wire.h"
#include "link/protocol/transaction_factory.h"
#include "link/vars/number_vars.h"
#include "testsupport/fake_clock.h"

namespace qwlink {
namespace {

using namespace qwlink::testing;

// GetReal's result is not looked at. The tests compare with values other than 0, so a call that
// fails and leaves d alone shows up as a mismatch.
double ValueOf(const CCalcVar& v) {
  double d = 0;
  v.GetReal(d);
  return d;
}

// A calculator announces what it sends by itself with 11 data bytes: data
// size, type byte and the 8 name bytes (no version or flag byte).
std::vector<uint8_t> CalculatorRts(uint8_t machine, const CCalcVar& v) {
  // One local copy supplies both iterators below, which must belong to the same vector.
  auto h = HeaderOf(v);
  // Bytes 2 to 12 of the entry header are the 11 announced ones. The two before them are left out,
  // as are the version and flag bytes that follow on the main model; the header must have at least
  // 13 bytes for this range to be valid.
  return Pkt(machine, CMD_RTS, std::vector<uint8_t>(h.begin() + 2, h.begin() + 13));
}

// The calculator speaks first: its RTS gets ACK and CTS, its DATA gets ACK, and its EOT gets a
// last ACK. Execute has to read the RTS itself, as nothing is handed to it beforehand.
TEST(RtsSendTransaction, ReceivesTheAnnouncedVariable) {
  FakeClockScope clock;
  auto b = Real("B", 42);
  auto peer = ScriptedPeer::Create();
  const auto rts = CalculatorRts(kCalc, *b);
  // A packet is 4 header bytes, 11 data bytes and a sum of 2, 17 in all. Checking it first keeps a
  // badly built announcement from looking like a fault of the transaction.
  ASSERT_EQ(rts.size(), 4u + 11u + 2u);
  peer->Reply(rts).Expect(Head(kHost, CMD_ACK)).Expect(Head(kHost, CMD_CTS));
  peer->Reply(Head(kCalc, CMD_ACK)).Reply(Pkt(kCalc, CMD_DATA, DataOf(*b))).Expect(Head(kHost, CMD_ACK));
  peer->Reply(Head(kCalc, CMD_EOT)).Expect(Head(kHost, CMD_ACK));
  auto t = MakeKind<CRtsSendTransaction>(KIND_RTS_SEND, peer.Get());
  ASSERT_EQ(t->Execute(), S_OK) << peer->Report();
  // S_OK alone would not show that the closing ACK went out; the finished script does.
  EXPECT_TRUE(peer->Finished()) << peer->Report();
  auto got = t->GetVariable();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->GetNameText(), "B");
  EXPECT_EQ(ValueOf(*got), 42.0);
  EXPECT_EQ(got->GetHeaderLength(), 15u);  // widened: version and flag 0
}

// The QW-K3's 11 bytes are its whole entry header.
TEST(RtsSendTransaction, ReceivesTheQwK3sAnnouncedVariable) {
  FakeClockScope clock;
  // The variable must be of the second model, because the announcement is cut from its own entry
  // header.
  CRealVar b(SecondModel());
  ASSERT_EQ(b.Init("B", 7.5), S_OK);
  // The machine byte depends on the direction, so one exchange uses both: 0x74 in what the
  // calculator sends, 0x07 in what the computer answers.
  constexpr uint8_t kFromK3 = 0x74, kToK3 = 0x07;
  auto peer = ScriptedPeer::Create();
  peer->Reply(CalculatorRts(kFromK3, b)).Expect(Head(kToK3, CMD_ACK)).Expect(Head(kToK3, CMD_CTS));
  peer->Reply(Head(kFromK3, CMD_ACK)).Reply(Pkt(kFromK3, CMD_DATA, DataOf(b))).Expect(Head(kToK3, CMD_ACK));
  peer->Reply(Head(kFromK3, CMD_EOT)).Expect(Head(kToK3, CMD_ACK));
  auto t = MakeKind<CRtsSendTransaction>(KIND_RTS_SEND, peer.Get(), SecondModel());
  ASSERT_EQ(t->Execute(), S_OK) << peer->Report();
  EXPECT_TRUE(peer->Finished()) << peer->Report();
  auto got = t->GetVariable();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->GetNameText(), "B");
  EXPECT_EQ(ValueOf(*got), 7.5);
}

TEST(RtsSendTransaction, AnythingButAnRtsSendsNothing) {
  FakeClockScope clock;
  auto peer = ScriptedPeer::Create();
  peer->Reply(Head(kCalc, CMD_CTS));
  auto t = MakeKind<CRtsSendTransaction>(KIND_RTS_SEND, peer.Get());
  EXPECT_EQ(t->Execute(), LINK_E_UNEXPECTED);
  // Not even an ERR goes out: the stray CTS is reported to the caller and the line stays silent.
  EXPECT_TRUE(peer->Writes().empty());
}

// This kind is entered through OnHeader, for a request whose first four bytes have already been
// taken off the line. The single call then runs the whole exchange: it reads the rest of the REQ,
// acknowledges it, announces A, waits for CTS and sends the data.
TEST(PassiveReceiveTransaction, AnswersWithTheVariable) {
  FakeClockScope clock;
  auto a = Real("A", 3);
  // The calculator asks for A; its header was read elsewhere, the body follows.
  const auto request = Pkt(kCalc, CMD_REQ, Hex("00 00 00 41 00 00 00 00 00 00 00"));
  auto peer = ScriptedPeer::Create();
  // Of the 17 request bytes only the 13 after the header are queued; queuing all would make the
  // header be read as data.
  peer->Reply(std::vector<uint8_t>(request.begin() + 4, request.end()));
  peer->Expect(Head(kHost, CMD_ACK)).Expect(Announce(kHost, CMD_VAR, *a)).Reply(Head(kCalc, CMD_ACK));
  peer->Reply(Head(kCalc, CMD_CTS)).Expect(Head(kHost, CMD_ACK)).Expect(Pkt(kHost, CMD_DATA, DataOf(*a)));
  peer->Reply(Head(kCalc, CMD_ACK));
  auto t = MakeKind<CPassiveReceiveTransaction>(KIND_PASSIVE_RECEIVE, peer.Get());
  // The test keeps owning a, which is declared before t and therefore destroyed after it.
  t->SetVariable(CLinkTransaction::Lend(*a));
  EXPECT_EQ(t->OnHeader(PackHeader(kCalc, CMD_REQ, 11)), S_OK) << peer->Report();
  EXPECT_TRUE(peer->Finished()) << peer->Report();
}

TEST(PassiveReceiveTransaction, NeedsAVariable) {
  auto peer = ScriptedPeer::Create();
  EXPECT_EQ(MakeKind<CPassiveReceiveTransaction>(KIND_PASSIVE_RECEIVE, peer.Get())->Execute(), LINK_E_NO_HEADER);
}

// With first false the caller has already queued the VAR announcement, and queuing it here again
// would send it twice. What follows is the same for every variable of a series.
void ScriptOneVariable(ScriptedPeer& peer, const CCalcVar& v, bool first) {
  if (first) peer.Reply(Announce(kCalc, CMD_VAR, v));
  peer.Expect(Head(kHost, CMD_ACK)).Expect(Head(kHost, CMD_CTS)).Reply(Head(kCalc, CMD_ACK));
  peer.Reply(Pkt(kCalc, CMD_DATA, DataOf(v))).Expect(Head(kHost, CMD_ACK));
}

// After the ACK for one variable's data, the next packet decides how the series goes on: another
// VAR starts the next variable, an EOT ends the run with S_OK.
TEST(CallbackReceiveTransaction, TwoVariablesEachStoredByItsWorker) {
  FakeClockScope clock;
  auto a = Real("A", 1.5), b = Real("B", -2);
  auto peer = ScriptedPeer::Create();
  ScriptOneVariable(*peer, *a, true);
  peer->Reply(Announce(kCalc, CMD_VAR, *b));
  ScriptOneVariable(*peer, *b, false);
  peer->Reply(Head(kCalc, CMD_EOT)).Expect(Head(kHost, CMD_ACK));
  ReceivedVariables list;
  auto t = MakeKind<CCallbackReceiveTransaction>(KIND_CALLBACK_RECEIVE, peer.Get());
  // The transaction is given a pointer, so the list has to outlive it; here it is declared first.
  t->SetReceivedList(&list);
  ASSERT_EQ(t->Execute(), S_OK) << peer->Report();
  EXPECT_TRUE(peer->Finished()) << peer->Report();
  // The run returned: both workers have ended and their data are in place.
  ASSERT_EQ(list.vars.size(), 2u);
  // The list keeps the order of the announcements, whichever worker ends first.
  EXPECT_EQ(list.vars[0]->GetNameText(), "A");
  EXPECT_EQ(ValueOf(*list.vars[0]), 1.5);
  EXPECT_EQ(ValueOf(*list.vars[1]), -2.0);
}

TEST(CallbackReceiveTransaction, AFailureWithTheSecondVariableIsTheResult) {
  FakeClockScope clock;
  auto a = Real("A", 1.5), b = Real("B", -2);
  auto peer = ScriptedPeer::Create();
  ScriptOneVariable(*peer, *a, true);
  peer->Reply(Announce(kCalc, CMD_VAR, *b)).Expect(Head(kHost, CMD_ACK)).Expect(Head(kHost, CMD_CTS));
  // The ERR arrives where the ACK for the CTS is due, so it counts as an unexpected packet. In the
  // key tests an ERR that answers a key gives LINK_E_CALC_ERR instead.
  peer->Reply(Head(kCalc, CMD_ERR));
  ReceivedVariables list;
  auto t = MakeKind<CCallbackReceiveTransaction>(KIND_CALLBACK_RECEIVE, peer.Get());
  t->SetReceivedList(&list);
  EXPECT_EQ(t->Execute(), LINK_E_UNEXPECTED);
  // The first variable's worker was joined all the same.
  ASSERT_EQ(list.vars.size(), 1u);
  // The second variable, announced but never received, is not left in the list, and the first
  // keeps its value although the run failed.
  EXPECT_EQ(ValueOf(*list.vars[0]), 1.5);
}

TEST(CallbackReceiveTransaction, RefusesToRunWithoutAList) {
  auto peer = ScriptedPeer::Create();
  auto t = MakeKind<CCallbackReceiveTransaction>(KIND_CALLBACK_RECEIVE, peer.Get());
  EXPECT_EQ(t->Execute(), LINK_E_NOT_READY);
  // Both entries check for the list, so the result is the same even with 0 for a header.
  EXPECT_EQ(t->OnHeader(0), LINK_E_NOT_READY);
}

}  // namespace
}  // namespace qwlink
