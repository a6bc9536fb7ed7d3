/*
 * Holds at most one error per thread. Setting replaces it whole, source and iid included, and
 * GetErrorInfo moves it out, leaving none behind.
 */
#include "platform/errorinfo.h"

#include <utility>

namespace platform {

namespace {
thread_local std::optional<ErrorInfo> t_error;
}  // namespace

void SetErrorInfo(ErrorInfo info) { t_error = std::move(info); }

void SetErrorDescription(std::string description) {
  ErrorInfo info;
  info.description = std::move(description);
  t_error = std::move(info);
}

std::optional<ErrorInfo> GetErrorInfo() { return std::exchange(t_error, std::nullopt); }

void ClearErrorInfo() { t_error.reset(); }

}  // namespace platform
