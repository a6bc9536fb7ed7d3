// Whole exchanges against the behavioural calculator: what goes in comes
// back byte for byte.
#include <gtest/gtest.h>

#include "link/common/link_errors.h"
#include "link/protocol/everyday_transactions.h"
#include "link/protocol/tests/fake_calculator.h"
#include "link/protocol/tests/scripted_peer.h"
#include "link/protocol/transaction_factory.h"
#include "link/vars/number_vars.h"
#include "link/vars/text_vars.h"
#include "testsupport/fake_clock.h"

namespace qwlink {
namespace {

using namespace qwlink::testing;

// Creates a transaction of one kind, lends it the caller's variable, runs it and returns its
// result. `lend` may be null for kinds that need no variable. With `keep` the caller gets the
// transaction afterwards, even when Execute failed, but not when creation did.
HRESULT RunKind(int32_t kind, ISeqStream* stream, CCalcVar* lend, std::unique_ptr<CLinkTransaction>* keep = nullptr) {
  std::unique_ptr<CLinkTransaction> t;
  HRESULT hr = CreateTransaction(MainModel(), 0x73, kind, stream, t);
  if (FAILED(hr)) return hr;
  if (lend) t->SetVariable(CLinkTransaction::Lend(*lend));
  hr = t->Execute();
  // Drops the lent variable on success and failure alike. A kept transaction can outlive the
  // caller's variable and must not go on referring to it.
  t->SetVariable(nullptr);
  if (keep) *keep = std::move(t);
  return hr;
}

// std::span has no operator==, so the bytes are copied into vectors that EXPECT_EQ can compare and
// print.
std::vector<uint8_t> Bytes(std::span<const uint8_t> s) { return {s.begin(), s.end()}; }

// A fresh variable of the same class and name, as a host asks for one.
template <class T>
std::unique_ptr<T> Named(const char* name) {
  // Only the name is set. Whatever value the variable has after a get must have come from the
  // calculator.
  auto v = std::make_unique<T>(MainModel());
  EXPECT_EQ(v->SetNameText(name), S_OK);
  return v;
}

// All three are stored before the first is asked for, so each get has to pick the right one and
// cannot pass by returning the last one sent.
TEST(RoundTrip, RealListAndProgramComeBackByteIdentical) {
  FakeClockScope clock;
  auto calc = FakeCalculator::Create();
  CRealVar real(MainModel());
  ASSERT_EQ(real.Init("A", 3.14159265358979), S_OK);
  CRealListVar list(MainModel());
  ASSERT_EQ(list.Init("L1", std::vector<double>{1, -2.5, 1e50}), S_OK);
  CProgramVar program(MainModel());
  ASSERT_EQ(program.InitText("PRG", "Disp 1"), S_OK);

  // The list type is spelled out because pointers to three different classes do not give a braced
  // list a common type.
  for (CCalcVar* v : std::initializer_list<CCalcVar*>{&real, &list, &program})
    ASSERT_EQ(RunKind(KIND_SEND_VAR, calc.Get(), v), S_OK) << v->GetNameText();
  EXPECT_EQ(calc->vars.size(), 3u);

  auto real_back = Named<CRealVar>("A");
  auto list_back = Named<CRealListVar>("L1");
  auto program_back = Named<CProgramVar>("PRG");
  const std::pair<CCalcVar*, CCalcVar*> pairs[] = {
      {&real, real_back.get()}, {&list, list_back.get()}, {&program, program_back.get()}};
  for (auto [sent, back] : pairs) {
    ASSERT_EQ(RunKind(KIND_GET_VAR, calc.Get(), back), S_OK) << sent->GetNameText();
    EXPECT_EQ(Bytes(back->GetEntryHeader()), Bytes(sent->GetEntryHeader())) << sent->GetNameText();
    EXPECT_EQ(Bytes(back->GetEntryData()), Bytes(sent->GetEntryData())) << sent->GetNameText();
  }
}

TEST(RoundTrip, DeletedIsGone) {
  FakeClockScope clock;
  auto calc = FakeCalculator::Create();
  CRealVar a(MainModel());
  ASSERT_EQ(a.Init("A", 1), S_OK);
  ASSERT_EQ(RunKind(KIND_SEND_VAR, calc.Get(), &a), S_OK);
  // Taken after the send, so the later comparison shows that the delete gave memory back.
  const uint32_t free_with = calc->free_bytes;
  ASSERT_EQ(RunKind(KIND_DELETE, calc.Get(), &a), S_OK);
  EXPECT_TRUE(calc->vars.empty());
  EXPECT_GT(calc->free_bytes, free_with);
  auto back = Named<CRealVar>("A");
  EXPECT_TRUE(FAILED(RunKind(KIND_GET_VAR, calc.Get(), back.get())));
}

TEST(RoundTrip, NoRoomIsTheCalculatorsMemoryRefusal) {
  FakeClockScope clock;
  auto calc = FakeCalculator::Create();
  // Too little for the real, so the calculator refuses it. The refusal must arrive as its own
  // error code, and nothing may be stored.
  calc->free_bytes = 4;
  CRealVar a(MainModel());
  ASSERT_EQ(a.Init("A", 1), S_OK);
  EXPECT_EQ(RunKind(KIND_SEND_VAR, calc.Get(), &a), LINK_E_SKIP_REASON_3);
  EXPECT_TRUE(calc->vars.empty());
}

TEST(RoundTrip, VersionAndKeys) {
  FakeClockScope clock;
  auto calc = FakeCalculator::Create();
  std::unique_ptr<CLinkTransaction> t;
  ASSERT_EQ(RunKind(KIND_VERSION, calc.Get(), nullptr, &t), S_OK);
  EXPECT_DOUBLE_EQ(static_cast<CVersionTransaction*>(t.get())->OSVersion, 1.14);
  // RunKind runs a transaction at once and leaves no chance to set the keys first, so this one is
  // made and executed by hand.
  ASSERT_EQ(CreateTransaction(MainModel(), 0x73, KIND_KEYS, calc.Get(), t), S_OK);
  static_cast<CKeyTransaction*>(t.get())->SetKeys("2+3_enter");
  ASSERT_EQ(t->Execute(), S_OK);
  // Four codes for nine characters: 2, + and 3 give one each, and _enter is a single key, 0x05.
  EXPECT_EQ(calc->keys, (std::vector<uint16_t>{0x90, 0x80, 0x91, 0x05}));
}

}  // namespace
}  // namespace qwlink
