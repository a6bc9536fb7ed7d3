/*
 * Turns a kind number into a transaction that is ready to run. The request is checked against the
 * model's profile first, then a constant table supplies the constructor for the kind, and Setup
 * creates the endpoints before the caller sees the object.
 */
#include "link/protocol/transaction_factory.h"

#include "link/common/link_errors.h"
#include "link/protocol/chain_transactions.h"
#include "link/protocol/everyday_transactions.h"
#include "link/protocol/image_transactions.h"
#include "link/protocol/list_transactions.h"
#include "link/protocol/ready_check.h"
#include "link/protocol/var_transactions.h"

namespace qwlink {

namespace {

using MakeFn = std::unique_ptr<CLinkTransaction> (*)(const ModelProfile&, ISeqStream*);

// One instantiation per class gives every table row the same function type, whatever it
// constructs.
template <class T>
std::unique_ptr<CLinkTransaction> Make(const ModelProfile& profile, ISeqStream* stream) {
  return std::make_unique<T>(profile, stream);
}

// The kinds built so far; each new kind adds its row. Whether a model has a
// kind at all is its profile's business.
constexpr struct {
  int32_t kind;
  MakeFn make;
} kKinds[] = {
    {KIND_SCREEN, &Make<CScreenTransaction>},
    {KIND_SEND_VAR, &Make<CSendVarTransaction>},
    {KIND_GET_VAR, &Make<CGetVarTransaction>},
    {KIND_CALLBACK_RECEIVE, &Make<CCallbackReceiveTransaction>},
    {KIND_KEYS, &Make<CKeyTransaction>},
    {KIND_DIRECTORY, &Make<CDirectoryTransaction>},
    {KIND_RTS_SEND, &Make<CRtsSendTransaction>},
    {KIND_PASSIVE_RECEIVE, &Make<CPassiveReceiveTransaction>},
    {KIND_SEND_FLASH, &Make<CSendFlashTransaction>},
    {KIND_SEND_CERT, &Make<CSendCertTransaction>},
    {KIND_DELETE, &Make<CDeleteTransaction>},
    {KIND_APP_LIST, &Make<CAppListTransaction>},
    {KIND_READY_CHECK, &Make<CReadyCheckTransaction>},
    {KIND_VERSION, &Make<CVersionTransaction>},
};

}  // namespace

HRESULT CreateTransaction(const ModelProfile& profile, uint8_t machine, int32_t kind, ISeqStream* stream,
                          std::unique_ptr<CLinkTransaction>& out) {
  // Cleared first, so every failure below leaves the caller with a null pointer and not an earlier
  // transaction.
  out.reset();
  if (machine != profile.calc_machine_id) return LINK_E_BAD_MACHINE;
  // Bit n of transaction_kinds stands for kind n: KIND_DELETE, 12, needs bit 12. The range test
  // must come first, because a negative or too large shift count is undefined.
  if (kind < 0 || kind > 31 || ((profile.transaction_kinds >> kind) & 1u) == 0) return LINK_E_BAD_KIND;
  for (const auto& k : kKinds) {
    if (k.kind != kind) continue;
    std::unique_ptr<CLinkTransaction> t = k.make(profile, stream);
    // Setup is virtual and so runs on the finished object; a call from the base constructor would
    // not reach the kind's override.
    const HRESULT hr = t->Setup();
    if (FAILED(hr)) return hr;
    out = std::move(t);
    return S_OK;
  }
  return E_NOTIMPL;
}

}  // namespace qwlink
