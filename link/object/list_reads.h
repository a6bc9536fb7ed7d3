#pragma once
// Runs the list-carrying transactions (the directory, kind 6, and the
// application list, kind 14) and moves their results into the connection's
// records.
#include <vector>

#include "link/object/calc_connection.h"

namespace qwlink {

HRESULT ReadDirectory(const ModelProfile& profile, ISeqStream* stream, CDirectory& directory);
// Returns the failure to make the transaction; the run's own outcome goes to
// `run` (a failed run leaves `apps` empty).
HRESULT ReadAppList(const ModelProfile& profile, ISeqStream* stream, std::vector<AppRecord>& apps, HRESULT& run);

}  // namespace qwlink
