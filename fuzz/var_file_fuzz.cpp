// Variable files as a user's disk holds them: the first byte picks the model
// and the class (by type byte, or the application class for an application
// file) that loads the rest. A load either succeeds, and
// then the variable saves and loads again unchanged, or fails and leaves the
// variable exactly as it was. The group packing is run both ways on the same
// bytes: once a group has been through one round, further rounds change nothing.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "link/files/var_file_format.h"
#include "link/files/var_file_handle.h"
#include "link/vars/file_var.h"
#include "link/vars/var_factory.h"
#include "platform/clock.h"
#include "testsupport/fake_clock.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Copy(std::span<const uint8_t> s) { return Bytes(s.begin(), s.end()); }

// The group variable as the file layer sees it: name bytes as text.
class GroupProbe final : public qwlink::CFileVar {
 public:
  explicit GroupProbe(const qwlink::ModelProfile& p) : CFileVar(p) {
    m_typeId = qwlink::MakeTypeId(p.calc_machine_id, qwlink::kGroupTypeByte);
    m_header[qwlink::kEntryTypeOffset] = qwlink::kGroupTypeByte;
    m_header[qwlink::kEntryNameOffset] = 'G';
    m_name.push_back('G');  // (assigning a literal trips a GCC 12 false -Wrestrict)
  }
  HRESULT SetNameText(qwlink::OptText) override { return E_NOTIMPL; }
};

void CheckLoad(qwlink::CCalcVar& var, const Bytes& file) {
  const std::string name = var.GetNameText();
  const Bytes header = Copy(var.GetHeader()), data = Copy(var.GetData());
  qwlink::MemoryFile in(file);
  if (FAILED(var.Load(in))) {
    FUZZ_CHECK(var.GetNameText() == name);
    FUZZ_CHECK(Copy(var.GetHeader()) == header);
    FUZZ_CHECK(Copy(var.GetData()) == data);
    return;
  }
  qwlink::MemoryFile first;
  if (FAILED(var.Save(first))) return;  // a class may hold what it cannot write
  qwlink::MemoryFile again_in(first.bytes());
  FUZZ_CHECK(SUCCEEDED(var.Load(again_in)));
  qwlink::MemoryFile second;
  FUZZ_CHECK(SUCCEEDED(var.Save(second)));
  FUZZ_CHECK(second.bytes() == first.bytes());
}

void CheckGroupRounds(std::span<const uint8_t> entries) {
  for (size_t form : {qwlink::kFullEntryHeaderSize, qwlink::kOldEntryHeaderSize}) {
    Bytes group;
    if (FAILED(qwlink::EntriesToGroupData(entries, form, group))) continue;
    Bytes back;
    if (FAILED(qwlink::GroupDataToEntries(std::span(group).subspan(2), back))) continue;
    // Both directions read a member's type the same way.
    if (group.size() > 2 && back.size() > 4) FUZZ_CHECK(back[4] == group[2]);
    Bytes group2;
    FUZZ_CHECK(SUCCEEDED(qwlink::EntriesToGroupData(back, qwlink::kFullEntryHeaderSize, group2)));
    Bytes back2;
    FUZZ_CHECK(SUCCEEDED(qwlink::GroupDataToEntries(std::span(group2).subspan(2), back2)));
    FUZZ_CHECK(back2 == back);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // Saving without a comment writes the date: one fixed clock keeps two
  // saves of the same variable equal.
  static platform::FakeClock clock({2026, 12, 15, 1, 21, 0});
  static platform::ScopedClock scoped(clock);
  const qwlink::ModelProfile& model = data[0] & 0x80 ? qwlink::SecondModel() : qwlink::MainModel();
  const Bytes file(data + 1, data + size);
  // The class is the one a file with this entry type would get; an
  // application file goes to the application class, which saves its file
  // image and the sum and must read that back.
  const bool flash = file.size() >= 8 && std::equal(file.begin(), file.begin() + 8, "**QWFL**");
  const uint8_t type = flash ? 0x24 : file.size() > 55 + 4 ? file[55 + 4] : data[0] & 0x1F;
  std::unique_ptr<qwlink::CCalcVar> var;
  if (SUCCEEDED(qwlink::CreateVarForType(model, model.calc_machine_id, type, var)) && var) {
    CheckLoad(*var, file);     // fresh
    CheckLoad(*var, file);     // holding what the first load left
  }
  if (model.has_group_files) {
    GroupProbe group(model);
    CheckLoad(group, file);
  }
  // The entries as the file header's N counts them.
  if (file.size() >= 55) {
    const size_t n = std::min<size_t>(file[53] | file[54] << 8, file.size() - 55);
    CheckGroupRounds(std::span(file).subspan(55, n));
  }
  return 0;
}
