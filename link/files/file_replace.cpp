#include "link/files/file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "link/common/link_errors.h"
#include "platform/files.h"

namespace qwlink {

HRESULT ReplaceFileWith(const std::string& path, const std::function<HRESULT(VarFileHandle&)>& write) {
  if (path.empty()) return E_INVALIDARG;
  // The writer's own failure value is kept; the platform reports only errno.
  HRESULT written = S_OK;
  const platform::Result st = platform::ReplaceFileWith(path, [&](int fd) {
    FdFile file(fd);
    written = write(file);
    return SUCCEEDED(written) ? platform::Result::Ok() : platform::FileFailure(EIO, "cannot write", path);
  });
  if (FAILED(written)) return written;
  return st.ok() ? S_OK : platform::HresultFromErrno(st.code());
}

HRESULT WriteWholeFile(const std::string& path, std::span<const uint8_t> bytes) {
  return ReplaceFileWith(path, [&](VarFileHandle& f) { return WriteFileChecked(f, bytes.data(), bytes.size()); });
}

HRESULT ReadWholeFile(const std::string& path, platform::UserFile kind, std::vector<uint8_t>& out) {
  out.clear();
  std::unique_ptr<FdFile> file;
  HRESULT hr = FdFile::OpenForRead(path, kind, file);
  if (FAILED(hr)) return hr;
  // One byte beyond the limit tells a file that grew while it was read.
  const size_t max = static_cast<size_t>(platform::FactsOf(kind).limit);
  std::vector<uint8_t> bytes;
  if (FAILED(hr = file->ReadRest(max + 1, bytes))) return hr;
  if (bytes.size() > max) return LINK_E_NOT_VAR_FILE;
  out = std::move(bytes);
  return S_OK;
}

}  // namespace qwlink
