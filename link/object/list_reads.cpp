#include "link/object/list_reads.h"

#include "link/protocol/transaction_factory.h"

namespace qwlink {

HRESULT ReadDirectory(const ModelProfile& profile, ISeqStream* stream, CDirectory& directory) {
  std::unique_ptr<CLinkTransaction> t;
  HRESULT hr = CreateTransaction(profile, profile.calc_machine_id, KIND_DIRECTORY, stream, t);
  if (FAILED(hr)) return hr;
  (void)directory;
  return E_NOTIMPL;
}

HRESULT ReadAppList(const ModelProfile& profile, ISeqStream* stream, std::vector<AppRecord>& apps, HRESULT& run) {
  run = E_NOTIMPL;
  std::unique_ptr<CLinkTransaction> t;
  HRESULT hr = CreateTransaction(profile, profile.calc_machine_id, KIND_APP_LIST, stream, t);
  if (FAILED(hr)) return hr;
  (void)apps;
  return E_NOTIMPL;
}

}  // namespace qwlink
