#pragma once
// The one place transactions are made, by kind.
#include <cstdint>
#include <memory>

#include "link/protocol/transaction.h"

namespace qwlink {

enum TransactionKind : int32_t {
  KIND_SCREEN = 1,
  KIND_SEND_VAR = 2,
  KIND_GET_VAR = 3,
  KIND_CALLBACK_RECEIVE = 4,
  KIND_KEYS = 5,
  KIND_DIRECTORY = 6,
  KIND_RTS_SEND = 7,
  KIND_PASSIVE_RECEIVE = 8,
  KIND_SEND_FLASH = 10,
  KIND_SEND_CERT = 11,
  KIND_DELETE = 12,
  KIND_APP_LIST = 14,
  KIND_READY_CHECK = 15,
  KIND_VERSION = 16,
};

// Makes and sets up a transaction of `kind` for `machine` on `stream`.
// A machine other than the profile's calculator: LINK_E_BAD_MACHINE; a kind the
// profile does not have: LINK_E_BAD_KIND; a kind not built into this library
// yet: E_NOTIMPL. A failed setup discards the transaction and is returned.
HRESULT CreateTransaction(const ModelProfile& profile, uint8_t machine, int32_t kind, ISeqStream* stream,
                          std::unique_ptr<CLinkTransaction>& out);

}  // namespace qwlink
