#include "link/files/file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "link/vars/calc_var.h"
#include "link/common/link_errors.h"

namespace qwlink {

HRESULT ReplaceFileWith(const std::string& path, const std::function<HRESULT(VarFileHandle&)>& write) {
  if (path.empty()) return E_INVALIDARG;
  // O_EXCL on a fresh name; mode 0666 lets the umask decide, as for any new file.
  static std::atomic<unsigned> serial{0};
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    tmp = path + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(serial.fetch_add(1));
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return HResultFromErrno(errno);
  HRESULT hr;
  {
    FdFile file(fd);
    hr = write(file);
  }
  if (SUCCEEDED(hr) && ::fsync(fd) != 0) hr = HResultFromErrno(errno);
  if (::close(fd) != 0 && SUCCEEDED(hr)) hr = HResultFromErrno(errno);
  if (SUCCEEDED(hr) && ::rename(tmp.c_str(), path.c_str()) != 0) hr = HResultFromErrno(errno);
  if (FAILED(hr)) ::unlink(tmp.c_str());
  return hr;
}

HRESULT WriteWholeFile(const std::string& path, std::span<const uint8_t> bytes) {
  return ReplaceFileWith(path, [&](VarFileHandle& f) { return WriteFileChecked(f, bytes.data(), bytes.size()); });
}

HRESULT ReadWholeFile(const std::string& path, size_t max, std::vector<uint8_t>& out) {
  out.clear();
  std::unique_ptr<FdFile> file;
  HRESULT hr = FdFile::OpenForRead(path, file);
  if (FAILED(hr)) return hr;
  std::vector<uint8_t> bytes;
  if (FAILED(hr = file->ReadRest(max == SIZE_MAX ? max : max + 1, bytes))) return hr;
  if (bytes.size() > max) return LINK_E_NOT_VAR_FILE;
  out = std::move(bytes);
  return S_OK;
}

HRESULT SaveVariableFile(const std::string& path, CCalcVar& var) {
  return ReplaceFileWith(path, [&](VarFileHandle& f) { return var.Save(f); });
}

HRESULT LoadVariableFile(const std::string& path, CCalcVar& var) {
  std::unique_ptr<FdFile> file;
  HRESULT hr = FdFile::OpenForRead(path, file);
  if (FAILED(hr)) return hr;
  return var.Load(*file);
}

}  // namespace qwlink
