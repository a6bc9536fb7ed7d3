#pragma once
// A transaction of one kind for the main model's calculator, as its own class.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "link/protocol/tests/wire.h"
#include "link/protocol/transaction_factory.h"
#include "link/vars/number_vars.h"

namespace qwlink::testing {

template <class T>
std::unique_ptr<T> MakeKind(int32_t kind, ISeqStream* stream) {
  std::unique_ptr<CLinkTransaction> t;
  EXPECT_EQ(CreateTransaction(MainModel(), 0x73, kind, stream, t), S_OK);
  return std::unique_ptr<T>(static_cast<T*>(t.release()));
}

// A real variable of the main model with a name and a value.
inline std::shared_ptr<CRealVar> Real(const char* name, double value) {
  auto v = std::make_shared<CRealVar>(MainModel());
  EXPECT_EQ(v->Init(name, value), S_OK);
  return v;
}

inline std::vector<uint8_t> HeaderOf(const CCalcVar& v) {
  auto h = v.GetEntryHeader();
  return {h.begin(), h.end()};
}
inline std::vector<uint8_t> DataOf(const CCalcVar& v) {
  auto d = v.GetEntryData();
  return {d.begin(), d.end()};
}
// The RTS or VAR of a variable: its entry header from the data-size field on.
inline std::vector<uint8_t> Announce(uint8_t machine, uint8_t command, const CCalcVar& v) {
  auto h = HeaderOf(v);
  return Pkt(machine, command, std::vector<uint8_t>(h.begin() + 2, h.end()));
}

}  // namespace qwlink::testing
