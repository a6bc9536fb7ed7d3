/*
 * Each read makes a transaction for the profile's own machine id, runs it once on the caller's
 * stream and destroys it on return.
 */
#include "link/object/list_reads.h"

#include "link/protocol/list_transactions.h"
#include "link/protocol/transaction_factory.h"

namespace qwlink {

HRESULT ReadDirectory(const ModelProfile& profile, ISeqStream* stream, CDirectory& directory) {
  std::unique_ptr<CLinkTransaction> t;
  HRESULT hr = CreateTransaction(profile, profile.calc_machine_id, KIND_DIRECTORY, stream, t);
  if (FAILED(hr)) return hr;
  auto& listing = static_cast<CDirectoryTransaction&>(*t);
  listing.SetDirectory(&directory);
  hr = listing.Execute();
  // Detached after a failed run too, so the transaction never outlives its use of the caller's
  // directory.
  listing.SetDirectory(nullptr);
  return hr;
}

HRESULT ReadAppList(const ModelProfile& profile, ISeqStream* stream, std::vector<AppRecord>& apps, HRESULT& run) {
  run = S_OK;
  std::unique_ptr<CLinkTransaction> t;
  HRESULT hr = CreateTransaction(profile, profile.calc_machine_id, KIND_APP_LIST, stream, t);
  if (FAILED(hr)) return hr;
  run = t->Execute();
  // Replaces the old contents; after a failed run the caller's records stay as passed in.
  if (SUCCEEDED(run)) apps = static_cast<const CAppListTransaction&>(*t).Entries();
  return S_OK;
}

}  // namespace qwlink
