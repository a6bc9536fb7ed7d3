// Files as a host hands them to a link object by name: the sum check, the
// identification (kind, type, comment), the name inside and whether another
// model reads the file, by the rules of each link module. Every answer is one
// of the defined ones, whatever the bytes, and counts taken from the file
// never lead a read past its end.
#include <sys/mman.h>
#include <unistd.h>

#include "fuzz/fuzz_check.h"
#include "idl/var.h"
#include "link/common/link_errors.h"
#include "link/k3/k3_link_model.h"
#include "link/object/link_files.h"
#include "link/object/link_model.h"
#include "platform/files.h"

namespace {

using namespace qwlink;

bool InTable(std::span<const FileTypeRow> rows, int32_t type) {
  for (const FileTypeRow& r : rows)
    if (r.dataType == type) return true;
  return false;
}

void CheckModel(const LinkModel& model, int fd) {
  const ModelProfile& profile = *model.profile;
  const FileTypeTables& types = model.fileTypes;
  const HRESULT sum = CheckFileSum(profile, fd);
  FUZZ_CHECK(sum == S_OK || sum == E_ACCESSDENIED || sum == LINK_E_NOT_VAR_FILE);
  FileIdentity id;
  const HRESULT hr = IdentifyFile(profile, types, fd, id);
  FUZZ_CHECK(hr == S_OK || hr == E_ACCESSDENIED || hr == LINK_E_NOT_VAR_FILE);
  // Another model's variable file is never taken for one of this model's.
  if (FileOfOtherModel(profile, fd) == OtherModelFile::kVariables) FUZZ_CHECK(FAILED(hr));
  if (FAILED(hr)) return;
  FUZZ_CHECK(id.comment.size() <= 42);
  // Only what the model's tables give, a group, or a constant.
  FUZZ_CHECK(id.dataType == QW_Null || id.dataType == QW_Group ||
             (id.dataType == QW_Constant && profile.has_equation_constants) ||
             InTable(id.flash ? types.flash : types.vars, id.dataType));
  std::string name;
  if (SUCCEEDED(NameInsideFile(profile, types, id, fd, "C:\\in\\Group_1.k5g", name))) {
    if (id.dataType == QW_Group && (id.flash || !types.rules.severalNamedByFirstEntry))
      FUZZ_CHECK(name == "Group_1");
    if (id.flash && id.dataType != QW_Group) FUZZ_CHECK(name.size() <= 31);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::UniqueFd fd(::memfd_create("link-file", MFD_CLOEXEC));
  if (!fd || !platform::WriteAll(fd.Get(), std::span(data, size), "link-file").ok()) return 0;
  CheckModel(K5LinkModel(), fd.Get());
  CheckModel(K3LinkModel(), fd.Get());
  return 0;
}
