#pragma once
// A transaction of one kind for a model's calculator (the main model's unless
// told), as its own class.
#include <gtest/gtest.h>

#include <memory>

#include "link/protocol/transaction_factory.h"

namespace qwlink::testing {

template <class T>
std::unique_ptr<T> MakeKind(int32_t kind, ISeqStream* stream, const ModelProfile& profile = MainModel()) {
  std::unique_ptr<CLinkTransaction> t;
  EXPECT_EQ(CreateTransaction(profile, profile.calc_machine_id, kind, stream, t), S_OK);
  return std::unique_ptr<T>(static_cast<T*>(t.release()));
}

}  // namespace qwlink::testing
