// Files as a host hands them to a link object by name: the sum check, the
// identification (kind, type, comment) and the name inside. Every answer is
// one of the defined ones, whatever the bytes, and counts taken from the file
// never lead a read past its end.
#include <sys/mman.h>
#include <unistd.h>

#include "fuzz/fuzz_check.h"
#include "idl/var.h"
#include "link/common/link_errors.h"
#include "link/object/link_files.h"
#include "platform/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qwlink;
  platform::UniqueFd fd(::memfd_create("link-file", MFD_CLOEXEC));
  if (!fd || !platform::WriteAll(fd.Get(), std::span(data, size), "link-file").ok()) return 0;
  const ModelProfile& profile = MainModel();
  const FileTypeTables types{MainFileTypes(), MainFlashTypes()};

  const HRESULT sum = CheckFileSum(profile, fd.Get());
  FUZZ_CHECK(sum == S_OK || sum == E_ACCESSDENIED || sum == LINK_E_NOT_VAR_FILE);
  FileIdentity id;
  const HRESULT hr = IdentifyFile(profile, types, fd.Get(), id);
  FUZZ_CHECK(hr == S_OK || hr == E_ACCESSDENIED || hr == LINK_E_NOT_VAR_FILE);
  if (FAILED(hr)) return 0;
  FUZZ_CHECK(id.comment.size() <= 42);
  FUZZ_CHECK(id.dataType >= QW_Null && id.dataType <= QW_IDList);
  std::string name;
  if (SUCCEEDED(NameInsideFile(profile, types, id, fd.Get(), "C:\\in\\Group_1.k5g", name))) {
    if (id.dataType == QW_Group) FUZZ_CHECK(name == "Group_1");
    if (id.flash && id.dataType != QW_Group) FUZZ_CHECK(name.size() <= 31);
  }
  return 0;
}
