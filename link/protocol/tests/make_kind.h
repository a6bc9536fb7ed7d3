#pragma once
// A transaction of one kind for the main model's calculator, as its own class.
#include <gtest/gtest.h>

#include <memory>

#include "link/protocol/transaction_factory.h"

namespace qwlink::testing {

template <class T>
std::unique_ptr<T> MakeKind(int32_t kind, ISeqStream* stream) {
  std::unique_ptr<CLinkTransaction> t;
  EXPECT_EQ(CreateTransaction(MainModel(), 0x73, kind, stream, t), S_OK);
  return std::unique_ptr<T>(static_cast<T*>(t.release()));
}

}  // namespace qwlink::testing
