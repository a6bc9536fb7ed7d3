// Steps, factories, the chain walk and the numbered step machine, run against
// the scripted calculator.
#include <gtest/gtest.h>

#include <functional>

#include "link/common/link_errors.h"
#include "link/protocol/ready_check.h"
#include "link/protocol/tests/scripted_peer.h"
#include "link/protocol/transaction_factory.h"
#include "testsupport/fake_clock.h"

namespace qwlink {
namespace {

using testing::FakeClockScope;
using testing::Hex;
using testing::ScriptedPeer;

TEST(Endpoints, FactoryKinds) {
  struct Row {
    const ModelProfile& profile;
    int32_t kind;
    HRESULT result;
    // Kept apart from result because success does not imply an object: kind 3 of the main model
    // returns S_OK and leaves the pointer null, so callers have to test both.
    bool step;
  };
  // The two profiles refuse differently: an unknown kind is LINK_E_BAD_ENDPOINT for the main model
  // but E_FAIL for the second, which also refuses kind 3.
  const Row rows[] = {
      {MainModel(), 1, S_OK, true},   {MainModel(), 2, S_OK, true},
      {MainModel(), 3, S_OK, false},  {MainModel(), 4, S_OK, true},
      {MainModel(), 0, LINK_E_BAD_ENDPOINT, false},
      {MainModel(), 5, LINK_E_BAD_ENDPOINT, false},
      {MainModel(), -1, LINK_E_BAD_ENDPOINT, false},
      {SecondModel(), 1, S_OK, true}, {SecondModel(), 2, S_OK, true},
      {SecondModel(), 4, S_OK, true}, {SecondModel(), 3, E_FAIL, false},
      {SecondModel(), 5, E_FAIL, false},
  };
  auto peer = ScriptedPeer::Create();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.profile.name);
    SCOPED_TRACE(r.kind);
    std::unique_ptr<CLinkStep> step;
    EXPECT_EQ(CreateEndpoint(r.profile, r.kind, peer.Get(), step), r.result);
    EXPECT_EQ(step != nullptr, r.step);
  }
  std::unique_ptr<CLinkStep> s;
  CreateEndpoint(MainModel(), ENDPOINT_SENDER, peer.Get(), s);
  EXPECT_NE(dynamic_cast<CPacketSender*>(s.get()), nullptr);
  EXPECT_EQ(s->GetStream(), peer.Get());
  // The same pointer is passed again while it still holds the sender; the factory replaces what it
  // held.
  CreateEndpoint(MainModel(), ENDPOINT_RECEIVER, peer.Get(), s);
  EXPECT_NE(dynamic_cast<CPacketReceiver*>(s.get()), nullptr);
  CreateEndpoint(MainModel(), ENDPOINT_TRANSACTION, peer.Get(), s);
  EXPECT_NE(dynamic_cast<CLinkTransaction*>(s.get()), nullptr);
  // A transaction reports no stream even though one was passed in; the steps it walks carry their
  // own.
  EXPECT_EQ(s->GetStream(), nullptr);
}

TEST(Transactions, FactoryRefusals) {
  struct Row {
    const ModelProfile& profile;
    uint8_t machine;
    int32_t kind;
    HRESULT result;
  };
  // Machine and kind are judged against the profile: kind 15 is refused for the main model with
  // 0x73, accepted for the second with 0x74, and refused for the second with 0x73 because the
  // machine is wrong.
  const Row rows[] = {
      {MainModel(), 0x74, 1, LINK_E_BAD_MACHINE},  {MainModel(), 0x23, 16, LINK_E_BAD_MACHINE},
      {MainModel(), 0x73, 0, LINK_E_BAD_KIND},     {MainModel(), 0x73, 9, LINK_E_BAD_KIND},
      {MainModel(), 0x73, 13, LINK_E_BAD_KIND},    {MainModel(), 0x73, 15, LINK_E_BAD_KIND},
      {MainModel(), 0x73, 17, LINK_E_BAD_KIND},    {MainModel(), 0x73, -3, LINK_E_BAD_KIND},
      {MainModel(), 0x73, 1000, LINK_E_BAD_KIND},  {SecondModel(), 0x73, 15, LINK_E_BAD_MACHINE},
      {SecondModel(), 0x74, 12, LINK_E_BAD_KIND},  {SecondModel(), 0x74, 9, LINK_E_BAD_KIND},
      {SecondModel(), 0x74, 15, S_OK},
  };
  auto peer = ScriptedPeer::Create();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.profile.name);
    SCOPED_TRACE(r.kind);
    std::unique_ptr<CLinkTransaction> t;
    EXPECT_EQ(CreateTransaction(r.profile, r.machine, r.kind, peer.Get(), t), r.result);
    EXPECT_EQ(t != nullptr, r.result == S_OK);
  }
}

TEST(Steps, SenderWithoutAPacketFailsCleanly) {
  auto peer = ScriptedPeer::Create();
  CPacketSender sender(MainModel(), peer.Get());
  EXPECT_EQ(sender.Execute(), E_INVALIDARG);
  // On a sender, SetNext also builds the packet to send. The main model refuses command 0x68, so
  // no packet is stored and the next Execute fails just as it did before the call.
  EXPECT_EQ(sender.SetNext(0x73, 0x68, nullptr), LINK_E_UNEXPECTED);
  EXPECT_EQ(sender.GetPacket(), nullptr);
  EXPECT_EQ(sender.Execute(), E_INVALIDARG);
  EXPECT_EQ(sender.OnHeader(0), E_NOTIMPL);
  EXPECT_TRUE(peer->Writes().empty());
}

TEST(Steps, ReceiverBranchesOnWhatItGot) {
  FakeClockScope clock;
  auto peer = ScriptedPeer::Create();
  CPacketReceiver receiver(MainModel(), peer.Get());
  CPacketSender after_ack(MainModel(), peer.Get());
  CLinkStep* next = &receiver;
  EXPECT_EQ(receiver.GetNext(&next), E_INVALIDARG);  // nothing received yet
  receiver.SetNext(0x73, CMD_ACK, &after_ack);
  receiver.SetNext(0x73, CMD_EOT, nullptr);

  // Three bare headers arrive as one run of bytes: ACK (56), EOT (92) and CTS (09). Each Execute
  // must take exactly four bytes, or the following one would start in the middle of a packet.
  peer->Reply(Hex("73 56 00 00 73 92 00 00 73 09 00 00"));
  ASSERT_EQ(receiver.Execute(), S_OK);
  EXPECT_EQ(receiver.GetNext(&next), S_OK);
  EXPECT_EQ(next, &after_ack);
  ASSERT_EQ(receiver.Execute(), S_OK);
  EXPECT_EQ(receiver.GetNext(&next), S_OK);
  // A null step registered for EOT is a valid end of the chain and gives S_OK. A command with no
  // branch, like the CTS below, gives a null step too but with LINK_E_UNEXPECTED, so the result
  // has to be looked at before the pointer.
  EXPECT_EQ(next, nullptr);
  ASSERT_EQ(receiver.Execute(), S_OK);  // a CTS is received all the same
  EXPECT_EQ(receiver.GetNext(&next), LINK_E_UNEXPECTED);
  EXPECT_EQ(next, nullptr);
}

// A bare transaction chaining ACK -> (expect CTS) -> EOT.
struct Chain {
  // Owns the transaction, which in turn owns the adopted steps; t is a borrowed view of the same
  // object and is valid as long as owner is.
  std::unique_ptr<CLinkStep> owner;
  CLinkTransaction* t = nullptr;

  explicit Chain(ISeqStream* stream) {
    // The transaction itself needs no stream here, since the three steps do the reading and
    // writing.
    EXPECT_EQ(CreateEndpoint(MainModel(), ENDPOINT_TRANSACTION, nullptr, owner), S_OK);
    t = static_cast<CLinkTransaction*>(owner.get());
    std::unique_ptr<CLinkStep> a, r, e;
    CreateEndpoint(MainModel(), ENDPOINT_SENDER, stream, a);
    CreateEndpoint(MainModel(), ENDPOINT_RECEIVER, stream, r);
    CreateEndpoint(MainModel(), ENDPOINT_SENDER, stream, e);
    // Adopt takes the ownership and returns a plain pointer, which is what the links between steps
    // are made of. The local unique_ptr is empty afterwards.
    CLinkStep* ack = t->Adopt(std::move(a));
    CLinkStep* receive = t->Adopt(std::move(r));
    CLinkStep* eot = t->Adopt(std::move(e));
    // SetNext means something different for each receiver of the call: a sender takes the packet
    // to send and the step after it, a receiver takes a reply to accept and the step that reply
    // leads to, and the transaction takes the first step, with machine and command left 0.
    ack->SetNext(0x73, CMD_ACK, receive);
    receive->SetNext(0x73, CMD_CTS, eot);
    eot->SetNext(0x73, CMD_EOT, nullptr);
    t->SetNext(0, 0, ack);
  }
};

TEST(ChainWalk, FollowsBranchesToTheEnd) {
  FakeClockScope clock;
  auto peer = ScriptedPeer::Create();
  // The chain is set up with machine 0x73, yet its packets go out under 0x23, the computer's side
  // of the same link.
  peer->Expect(Hex("23 56 00 00")).Reply(Hex("73 09 00 00")).Expect(Hex("23 92 00 00"));
  Chain c(peer.Get());
  EXPECT_EQ(c.t->Execute(), S_OK);
  EXPECT_TRUE(peer->Finished()) << peer->Report();
}

TEST(ChainWalk, MissingBranchEndsTheWalk) {
  FakeClockScope clock;
  auto peer = ScriptedPeer::Create();
  // The receiver reads this ACK without error; the walk stops when it asks for the next step,
  // because only CTS has a branch.
  peer->Expect(Hex("23 56 00 00")).Reply(Hex("73 56 00 00"));
  Chain c(peer.Get());
  EXPECT_EQ(c.t->Execute(), LINK_E_UNEXPECTED);
  EXPECT_TRUE(peer->Finished()) << peer->Report();  // no EOT went out
}

TEST(ChainWalk, FailureOfAStepEndsTheWalk) {
  FakeClockScope clock;
  auto peer = ScriptedPeer::Create();
  peer->Expect(Hex("23 56 00 00"));  // and then silence
  Chain c(peer.Get());
  EXPECT_EQ(c.t->Execute(), LINK_E_READ_TIMEOUT);
  EXPECT_TRUE(peer->Finished()) << peer->Report();
}

TEST(ChainWalk, EmptyTransactionSucceeds) {
  // Without a first step the walk ends before it begins, so the null stream is not used.
  CLinkTransaction t(MainModel(), nullptr);
  EXPECT_EQ(t.Execute(), S_OK);
  EXPECT_EQ(t.OnHeader(0), E_NOTIMPL);
  EXPECT_EQ(t.GetPacket(), nullptr);
  EXPECT_EQ(t.GetVariable(), nullptr);
}

// A screen-like kind: SCR, the calculator's ACK and DATA, then ACK, or ERR
// when the DATA did not come intact.
class TestScreen final : public CStepMachineTransaction {
 public:
  using CStepMachineTransaction::CStepMachineTransaction;
  // Must succeed before Execute, because RunStep uses the step pointers filled in here and they
  // start out null. The first failure skips the remaining additions and is returned.
  HRESULT Setup() override {
    HRESULT hr = AddSender(CMD_SCR, &scr_);
    if (SUCCEEDED(hr)) hr = AddReceiver(CMD_ACK, &ack_in_);
    if (SUCCEEDED(hr)) hr = AddReceiver(CMD_DATA, &data_in_);
    if (SUCCEEDED(hr)) hr = AddSender(CMD_ACK, &ack_);
    if (SUCCEEDED(hr)) hr = AddSender(CMD_ERR, &err_);
    return hr;
  }
  HRESULT Execute() override { return MapOutcome(RunSteps()); }
  std::vector<uint8_t> data;
  int jump_to = 0;  // a state the switch does not have

 protected:
  // Does the work of one numbered state. The numbers have to agree with the rows of StateTable,
  // which decide where each result leads.
  HRESULT RunStep(int state) override {
    switch (state) {
      case 1: return SendStep(scr_);
      case 2: return ExpectStep(ack_in_, CMD_ACK);
      case 3: {
        std::span<const uint8_t> d;
        const HRESULT hr = ReceiveDataStep(data_in_, &d);
        // The span does not own its bytes, so they are copied out for the test to read later. It
        // starts empty, and the copy is made on failure too, which leaves data empty when the
        // receive step sets nothing.
        data.assign(d.begin(), d.end());
        return hr;
      }
      case 4: return SendStep(ack_);
      case 5: return SendStep(err_);
      default: return LINK_E_BAD_STEP;
    }
  }
  // Overrides the table after state 1 alone, so that a test can send the machine to a number
  // RunStep does not know.
  int NextState(int state, HRESULT result) const override {
    if (state == 1 && jump_to) return jump_to;
    return CStepMachineTransaction::NextState(state, result);
  }
  // Each row gives a state, its usual successor and, where needed, results that lead elsewhere; 0
  // ends the run. After state 3 a good DATA goes on to 4 (ACK), while a time-out or wrong sum goes
  // to 5 (ERR). The array is static because the returned span only points at it.
  std::span<const StateRow> StateTable() const override {
    static constexpr StateRow rows[] = {
        {1, 2},
        {2, 3},
        {3, 4, {{{LINK_E_READ_TIMEOUT, 5}, {LINK_E_CHECKSUM, 5}}}},
        {4, 0},
        {5, 0},
    };
    return rows;
  }

 private:
  CPacketSender *scr_ = nullptr, *ack_ = nullptr, *err_ = nullptr;
  CPacketReceiver *ack_in_ = nullptr, *data_in_ = nullptr;
};

// The result is that of the first step to fail, even when the machine then goes on to send ERR.
// Each script also fixes what may be written, so Finished shows whether ERR went out in the cases
// that call for it.
TEST(StepMachine, RunsAndReportsTheFirstFailure) {
  struct Row {
    const char* what;
    std::function<void(ScriptedPeer&)> script;
    HRESULT result;
  };
  const auto scr = Hex("23 6D 00 00");
  const auto ack = Hex("73 56 00 00");
  const Row rows[] = {
      {"complete", [&](ScriptedPeer& p) {
         // The DATA header announces two bytes, 0F F0; their sum is 0x00FF, sent low byte first as
         // FF 00.
         p.Expect(scr).Reply(ack).Reply(Hex("73 15 02 00 0F F0 FF 00")).Expect(Hex("23 56 00 00"));
       }, S_OK},
      {"ERR where ACK is due", [&](ScriptedPeer& p) { p.Expect(scr).Reply(Hex("73 5A 00 00")); }, LINK_E_CALC_ERR},
      {"CTS where ACK is due", [&](ScriptedPeer& p) { p.Expect(scr).Reply(Hex("73 09 00 00")); }, LINK_E_UNEXPECTED},
      {"ACK where DATA is due", [&](ScriptedPeer& p) { p.Expect(scr).Reply(ack).Reply(ack); }, LINK_E_UNEXPECTED},
      {"EOT where DATA is due", [&](ScriptedPeer& p) { p.Expect(scr).Reply(ack).Reply(Hex("73 92 00 00")); },
       LINK_E_UNEXPECTED},
      {"ERR where DATA is due", [&](ScriptedPeer& p) { p.Expect(scr).Reply(ack).Reply(Hex("73 5A 00 00")); },
       LINK_E_CALC_ERR},
      {"DATA times out, ERR sent", [&](ScriptedPeer& p) {
         p.Expect(scr).Reply(ack).Expect(Hex("23 5A 00 00"));
       }, LINK_E_READ_TIMEOUT},
      {"DATA sum wrong, ERR sent", [&](ScriptedPeer& p) {
         // One data byte, 01, followed by the sum 0x0002 instead of 0x0001.
         p.Expect(scr).Reply(ack).Reply(Hex("73 15 01 00 01 02 00")).Expect(Hex("23 5A 00 00"));
       }, LINK_E_CHECKSUM},
      {"DATA cut short, ERR sent", [&](ScriptedPeer& p) {
         // The header promises four bytes and the read ends with success after two. Timed reading
         // turns that into a time-out, which the table answers with ERR.
         p.Expect(scr).Reply(ack).Reply(Hex("73 15 04 00")).ShortRead(Hex("01 02")).Expect(Hex("23 5A 00 00"));
       }, LINK_E_READ_TIMEOUT},
      {"DATA times out and ERR fails too", [&](ScriptedPeer& p) {
         // Sending ERR runs into a time-out of its own, but the read time-out that came first is
         // still the one reported.
         p.Expect(scr).Reply(ack).StallWrites();
       }, LINK_E_READ_TIMEOUT},
      {"refusal where DATA is due", [&](ScriptedPeer& p) {
         // The single data byte, 3, is the reason and selects the error code. This result is not
         // among the exceptions of state 3, so no ERR is expected.
         p.Expect(scr).Reply(ack).Reply(Hex("73 36 01 00 03 03 00"));
       }, LINK_E_SKIP_REASON_3},
      {"foreign packet", [&](ScriptedPeer& p) { p.Expect(scr).Reply(Hex("74 56 00 00")); }, LINK_E_BAD_MACHINE},
      {"first write fails", [&](ScriptedPeer& p) { p.FailWrite(E_ACCESSDENIED); }, E_ACCESSDENIED},
      {"first write stalls", [&](ScriptedPeer& p) { p.StallWrites(); }, LINK_E_WRITE_TIMEOUT},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    FakeClockScope clock;
    auto peer = ScriptedPeer::Create();
    r.script(*peer.Get());
    TestScreen t(MainModel(), peer.Get());
    ASSERT_EQ(t.Setup(), S_OK);
    EXPECT_EQ(t.Execute(), r.result);
    EXPECT_TRUE(peer->Finished()) << peer->Report();
    // Data only from an intact DATA packet, never from another packet's bytes.
    EXPECT_EQ(t.data, r.result == S_OK ? Hex("0F F0") : std::vector<uint8_t>{});
  }
}

TEST(StepMachine, UnknownStepNumber) {
  FakeClockScope clock;
  auto peer = ScriptedPeer::Create();
  peer->Expect(Hex("23 6D 00 00"));
  TestScreen t(MainModel(), peer.Get());
  ASSERT_EQ(t.Setup(), S_OK);
  // State 1 still runs and sends SCR; the number 9 then reaches the default case of RunStep.
  t.jump_to = 9;
  EXPECT_EQ(t.Execute(), LINK_E_BAD_STEP);
}

TEST(StepMachine, OutcomeMapping) {
  EXPECT_EQ(CStepMachineTransaction::MapOutcome(S_OK), S_OK);
  // S_FALSE and 0x0C040000 have the top bit clear, so SUCCEEDED would accept them. MapOutcome lets
  // S_OK alone through as success and turns these into a failure, while real failure codes keep
  // their value.
  EXPECT_EQ(CStepMachineTransaction::MapOutcome(S_FALSE), LINK_E_FILE_WRITE);
  EXPECT_EQ(CStepMachineTransaction::MapOutcome(0x0C040000), LINK_E_FILE_WRITE);
  EXPECT_EQ(CStepMachineTransaction::MapOutcome(LINK_E_CALC_ERR), LINK_E_CALC_ERR);
}

TEST(ReadyCheck, SecondModelRdyAnsweredByAck) {
  struct Row {
    const char* reply;
    HRESULT result;
  };
  const Row rows[] = {
      {"74 56 00 00", S_OK},
      {"74 5A 00 00", LINK_E_CALC_ERR},
      {"74 09 00 00", LINK_E_UNEXPECTED},
      {"", LINK_E_READ_TIMEOUT},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.reply);
    FakeClockScope clock;
    auto peer = ScriptedPeer::Create();
    peer->Expect(Hex("07 68 00 00"));
    // A row without reply text scripts nothing, so the peer stays silent and the check has to end
    // by its read time-out.
    if (*r.reply) peer->Reply(Hex(r.reply));
    std::unique_ptr<CLinkTransaction> t;
    // The transaction is made for machine 0x74, which is what the replies carry, while the request
    // itself goes out under 0x07.
    ASSERT_EQ(CreateTransaction(SecondModel(), 0x74, KIND_READY_CHECK, peer.Get(), t), S_OK);
    EXPECT_NE(dynamic_cast<CReadyCheckTransaction*>(t.get()), nullptr);
    EXPECT_EQ(t->Execute(), r.result);
    EXPECT_TRUE(peer->Finished()) << peer->Report();
  }
}

}  // namespace
}  // namespace qwlink
