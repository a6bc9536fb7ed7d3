/*
 * Works out what a calculator file holds from its bytes, loads it into a variable and writes
 * variables back. LoadFileIntoVariable first calls IdentifyFile, then lets the type byte found
 * there choose the class that reads the file. NameInsideFile needs the identity that IdentifyFile
 * gave for the same file. The header reads take a descriptor and an explicit offset, so they do
 * not depend on the file position. On the way out, WriteOutputFile tests free space inside the
 * replacement step, before saving; the free-space hook is shared between calls and guarded by a
 * lock.
 */
#include "link/object/link_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <mutex>
#include <vector>

#include "link/common/link_errors.h"
#include "link/files/file_replace.h"
#include "link/files/var_file_format.h"
#include "link/common/byte_sum.h"
#include "link/text/tokens.h"
#include "link/vars/file_var.h"
#include "link/vars/var_factory.h"
#include "platform/cursor.h"
#include "platform/files.h"

namespace qwlink {

namespace {

// Looked up by the first column, so two bytes may share a data type: 0x03 and 0x0B are both
// equations, 0x05 and 0x06 both programs.
constexpr FileTypeRow kMainFileTypes[] = {
    {0x00, QW_RealNum},  {0x01, QW_RealList},    {0x02, QW_RealMatrix},   {0x03, QW_Equation},
    {0x0B, QW_Equation}, {0x04, QW_String},      {0x05, QW_Program},      {0x06, QW_Program},
    {0x07, QW_Picture},  {0x08, QW_Gdb},         {0x0C, QW_ComplexNum},   {0x0D, QW_ComplexList},
    {0x0F, QW_WindowRange}, {0x10, QW_UserZoomWin}, {0x11, QW_TableSetup}, {0x15, QW_AppVariable},
    {0x26, QW_IDList},
};
constexpr FileTypeRow kMainFlashTypes[] = {
    {0x24, QW_FlashApp}, {0x25, QW_FlashCertificate}, {0x23, QW_BaseCode}};

constexpr std::string_view kFlashSignature = "**QWFL**";
// A file of several applications: the main model's group id, which both
// modules report and their callers compare with.
constexpr uint32_t kSeveralAppsTypeId = 0x730000 | kGroupTypeByte;
// The type byte a file of several variables is reported with where the model
// has no group files.
constexpr uint8_t kSeveralVariablesTypeByte = 0x99;
// Second name bytes of the equations that are constants.
constexpr uint8_t kFirstConstantIndex = 0x80;
constexpr uint8_t kLastConstantIndex = 0x83;
// Variable-file layout.
constexpr size_t kEntryHeaderLengthAt = 55;
constexpr size_t kEntryDataSizeAt = 57;
constexpr size_t kEntryTypeAt = 59;
constexpr size_t kEntryNameAt = 60;
// The fields follow one another: 55 plus two 2-byte numbers gives the type at 59 and the name at
// 60, so 60 bytes are enough to identify a file but stop short of its name.
constexpr size_t kIdentifyBytes = 60;
// Flash-file layout.
constexpr size_t kFlashNameLengthAt = 16;
constexpr size_t kFlashNameAt = 17;
constexpr size_t kFlashMaxName = 31;
constexpr size_t kFlashPairsAt = 48;
constexpr size_t kFlashPairs = 13;
// The 13 pairs take 26 bytes from 48, which puts the 4-byte data size at 74 and the data at 78.
constexpr size_t kFlashDataSizeAt = 74;
constexpr size_t kFlashDataAt = 78;

// Reads exactly bytes.size() bytes at `offset`; false on a failure or an early end.
bool ReadAt(int fd, uint64_t offset, std::span<uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool FileSize(int fd, uint64_t* size) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return false;
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

enum class FileForm { kOther, kVariables, kFlash };

FileForm FormOf(const ModelProfile& profile, std::span<const uint8_t> head) {
  if (head.size() < 8) return FileForm::kOther;
  // Flash files are recognised without the profile, so one made for another model also gets kFlash
  // here.
  if (std::string_view(reinterpret_cast<const char*>(head.data()), 8) == kFlashSignature) return FileForm::kFlash;
  // "**QWK5F*", "**QWK5**", "**QWK2**" (or the model's own starts).
  if (IsReadableSignature(profile, head) && head[7] == '*') return FileForm::kVariables;
  return FileForm::kOther;
}

const FileTypeRow* FindRow(std::span<const FileTypeRow> rows, uint8_t type) {
  for (const FileTypeRow& r : rows)
    if (r.typeByte == type) return &r;
  return nullptr;
}

std::mutex g_hookLock;
FreeSpaceFn g_freeSpaceHook;

uint64_t FileSystemFreeSpace(int fd) {
  uint64_t bytes = 0;
  // A free space that cannot be read counts as 0, which makes CheckFreeSpace refuse the write.
  return platform::FreeSpace(fd, &bytes).ok() ? bytes : 0;
}

}  // namespace

std::span<const FileTypeRow> MainFileTypes() { return kMainFileTypes; }
std::span<const FileTypeRow> MainFlashTypes() { return kMainFlashTypes; }

HRESULT IdentifyFile(const ModelProfile& profile, const FileTypeTables& types, int fd, FileIdentity& out) {
  out = FileIdentity{};
  uint8_t head[kFlashDataAt] = {};
  // A file shorter than 60 bytes ends here with E_ACCESSDENIED, not as a wrong file type.
  if (!ReadAt(fd, 0, std::span(head, kIdentifyBytes))) return E_ACCESSDENIED;
  const uint32_t machine = uint32_t(profile.calc_machine_id) << 16;
  switch (FormOf(profile, head)) {
    case FileForm::kVariables: {
      const char* c = reinterpret_cast<const char*>(head + kVarFileCommentOffset);
      out.comment.assign(c, strnlen(c, kVarFileCommentSize));
      platform::ByteReader r(head, kIdentifyBytes);
      r.skip(kVarFileEntriesLengthOffset);
      const uint32_t entries = r.u16();
      const uint32_t header_length = r.u16();
      const uint32_t data_size = r.u16();
      const uint8_t type = r.u8();
      // A single entry takes its header, its data and 4 more bytes. With header 13 and data 20
      // that is 37: an entries length of 37 means one variable, 74 means more follow.
      if (header_length + data_size + 4 >= entries) {
        const FileTypeRow* row = FindRow(types.vars, type);
        if (!row) return LINK_E_NOT_VAR_FILE;
        out.typeId = machine | type;
        out.dataType = row->dataType;
        // The QW-K3 keeps its constants C1-C4 as equations named 5E 80-83.
        uint8_t index = 0;
        // A failed read leaves index at 0, outside the range, and the file stays an equation.
        if (profile.has_equation_constants && row->dataType == QW_Equation && ReadAt(fd, kEntryNameAt + 1, {&index, 1}) &&
            index >= kFirstConstantIndex && index <= kLastConstantIndex)
          out.dataType = QW_Constant;
      } else {
        // Several entries: the main model's group. A model without group
        // files marks them with a type byte no class has, so they are never
        // loaded as the variable whose byte a group would otherwise borrow
        // (0x17 is a fraction on the QW-K3).
        out.typeId = machine | (profile.has_group_files ? kGroupTypeByte : kSeveralVariablesTypeByte);
        out.dataType = QW_Group;
      }
      return S_OK;
    }
    case FileForm::kFlash: {
      out.flash = true;
      uint64_t size = 0;
      if (!FileSize(fd, &size) || !ReadAt(fd, 0, std::span(head, kFlashDataAt))) return E_ACCESSDENIED;
      platform::ByteReader r(head, kFlashDataAt);
      r.skip(kFlashDataSizeAt);
      // Held in 64 bits so that adding 78 cannot wrap even for a size of 0xFFFFFFFF.
      const uint64_t data_size = r.u32();
      // The count comes from the file: it must stay within it.
      const uint64_t after = kFlashDataAt + data_size;
      if (after > size) return E_ACCESSDENIED;
      uint8_t next[8] = {};
      if (after + sizeof next <= size && ReadAt(fd, after, next) &&
          std::string_view(reinterpret_cast<const char*>(next), 8) == kFlashSignature) {
        out.typeId = kSeveralAppsTypeId;
        out.dataType = QW_Group;
        return S_OK;
      }
      if (types.rules.flashTypeOfFirstPair) {
        const uint8_t type = head[kFlashPairsAt + 1];
        out.typeId = type;  // the flash type byte as it stands
        if (const FileTypeRow* row = FindRow(types.flash, type)) out.dataType = row->dataType;
        return S_OK;
      }
      // Pairs are device then type, and device 0 ends the list. For machine 0x73 the pairs 01 24,
      // 73 25, 00 00 give type 0x25.
      for (size_t i = 0; i < kFlashPairs; ++i) {
        const uint8_t device = head[kFlashPairsAt + 2 * i];
        const uint8_t type = head[kFlashPairsAt + 2 * i + 1];
        if (device == 0) break;
        if (device != profile.calc_machine_id) continue;
        out.typeId = type;  // the flash type byte as it stands
        if (const FileTypeRow* row = FindRow(types.flash, type)) out.dataType = row->dataType;
        return S_OK;
      }
      return LINK_E_NOT_VAR_FILE;
    }
    case FileForm::kOther:
      break;
  }
  return LINK_E_NOT_VAR_FILE;
}

OtherModelFile FileOfOtherModel(const ModelProfile& profile, int fd) {
  uint8_t head[kFlashPairsAt + 1] = {};
  if (!ReadAt(fd, 0, std::span(head, 8))) return OtherModelFile::kNone;
  const FileForm own = FormOf(profile, head);
  // The device byte sits beyond the 8 bytes read so far and is fetched just for flash files; a
  // failed read drops the flash comparison.
  const bool device_read = own == FileForm::kFlash && ReadAt(fd, kFlashPairsAt, std::span(head + kFlashPairsAt, 1));
  for (const ModelProfile* other : {&MainModel(), &SecondModel()}) {
    if (other->calc_machine_id == profile.calc_machine_id) continue;
    // A signature this model accepts itself is not put down to the other, even if both can read
    // it.
    if (own == FileForm::kOther && FormOf(*other, head) == FileForm::kVariables) return OtherModelFile::kVariables;
    if (device_read && head[kFlashPairsAt] == other->calc_machine_id) return OtherModelFile::kFlash;
  }
  return OtherModelFile::kNone;
}

HRESULT CheckFileSum(const ModelProfile& profile, int fd) {
  uint8_t head[kVarFileHeaderSize];
  if (!ReadAt(fd, 0, head)) return E_ACCESSDENIED;
  // Files of another form pass without a check, since the sum computed here belongs to the
  // variable form.
  if (FormOf(profile, head) != FileForm::kVariables) return S_OK;
  const size_t entries = size_t(head[kVarFileEntriesLengthOffset]) | size_t(head[kVarFileEntriesLengthOffset + 1]) << 8;
  // The 2 extra bytes hold the stored sum, low byte first: 34 12 is 0x1234.
  std::vector<uint8_t> body(entries + 2);
  if (!ReadAt(fd, kVarFileHeaderSize, body)) return E_ACCESSDENIED;
  const uint16_t stored = uint16_t(body[entries] | body[entries + 1] << 8);
  return ByteSum(std::span<const uint8_t>(body.data(), entries)) == stored ? S_OK : LINK_E_NOT_VAR_FILE;
}

std::string FileStem(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  // Searched after the directory is gone, so a dot in a directory name cuts nothing: "d.x/a.b.c"
  // gives "a.b".
  const size_t dot = path.rfind('.');
  if (dot != std::string_view::npos) path = path.substr(0, dot);
  return std::string(path);
}

std::string BaseName(std::string_view path) {
  std::string out;
  for (char c : FileStem(path))
    if (c != '_') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Cutting comes before trimming, because the cut can expose a space: "abcdefg hi" becomes
  // "ABCDEFG " and then "ABCDEFG".
  if (out.size() > 8) out.resize(8);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

HRESULT NameInsideFile(const ModelProfile& profile, const FileTypeTables& types, const FileIdentity& id, int fd,
                       std::string_view path, std::string& name) {
  name.clear();
  const bool several_entries = id.dataType == QW_Group && !id.flash;
  // A group takes the name of its file unless the rule asks for the first entry's name; a file of
  // several applications takes the file name either way.
  if (id.dataType == QW_Group && !(several_entries && types.rules.severalNamedByFirstEntry)) {
    name = FileStem(path);
    return S_OK;
  }
  if (id.flash) {
    uint8_t head[kFlashNameAt + kFlashMaxName];
    if (!ReadAt(fd, 0, std::span(head, kFlashNameAt))) return E_ACCESSDENIED;
    // The length byte comes from the file; the limit of 31 keeps the read inside the 48-byte
    // buffer.
    const size_t n = std::min<size_t>(head[kFlashNameLengthAt], kFlashMaxName);
    if (!ReadAt(fd, kFlashNameAt, std::span(head + kFlashNameAt, n))) return E_ACCESSDENIED;
    name.assign(reinterpret_cast<const char*>(head + kFlashNameAt), n);
    return S_OK;
  }
  uint8_t field[2 + 8] = {};
  if (!ReadAt(fd, kEntryNameAt, std::span(field + 2, 8))) return E_ACCESSDENIED;
  if ((id.typeId & 0xFF) == profile.app_variable_type) {
    name.assign(reinterpret_cast<const char*>(field + 2), 8);
    return S_OK;
  }
  // The name field is zero-padded; a two-byte system name keeps its second
  // byte even when it is zero (the first picture is 0x60 0x00).
  size_t n = 8;
  while (n > 0 && field[2 + n - 1] == 0) --n;
  // For the first picture the loop stops at n = 1 with 0x60 left, and the prefix test restores the
  // second byte.
  if (n == 1 && IsTokenPrefix(field[2])) n = 2;
  return Detokenize(TokensFor(profile), std::span<const uint8_t>(field, 2 + n), name);
}

HRESULT LoadFileIntoVariable(const ModelProfile& profile, const FileTypeTables& types, IVar* pVar,
                             std::unique_ptr<CCalcVar>& out) {
  out.reset();
  if (!pVar) return E_POINTER;
  FileIdentity id;
  {
    int32_t raw = -1;
    HRESULT hr = pVar->GetHandle(&raw);
    if (FAILED(hr)) return hr;
    // This handle is closed at the end of the block; loading asks for its own further down.
    platform::UniqueFd fd(raw);
    (void)IdentifyFile(profile, types, fd.Get(), id);  // a failure leaves type id 0
  }
  // From here on the host object shows the file's comment and type, even if loading is refused
  // below.
  pVar->SetTag(platform::Bstr(id.comment));
  pVar->SetType(id.dataType);
  platform::Bstr path;
  HRESULT hr = pVar->GetFile(&path);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = pVar->SetFile(path))) return hr;

  const uint32_t machine = uint32_t(profile.calc_machine_id) << 16;
  const uint8_t type = static_cast<uint8_t>(id.typeId);
  // Flash files are refused here, and so is a failed identification, whose id 0 lacks the machine.
  // The group byte is let through by itself because the main file table has no row for it.
  const bool known = !id.flash && (id.typeId & 0xFFFF0000u) == machine &&
                     (type == kGroupTypeByte || FindRow(types.vars, type) != nullptr);
  const VarClassInfo& row = VarClassesFor(profile).Row(type);
  if (!known || !row.create) return LINK_E_NOT_VAR_FILE;
  std::unique_ptr<CCalcVar> var = row.create(profile);
  if (!var) return E_OUTOFMEMORY;
  if (row.lock_on_create) {
    var->Lock();
    pVar->LockVar();
  }
  // 0x17 is a group only where the model has group files (a fraction on the QW-K3).
  const bool group = profile.has_group_files && type == kGroupTypeByte;
  if (group) var->SetNameText(BaseName(path.View()));

  {
    int32_t raw = -1;
    if (FAILED(hr = pVar->GetHandle(&raw))) return hr;
    FdFile file(raw, /*owns=*/true);
    if (FAILED(hr = var->Load(file))) return hr;
  }
  platform::Bstr name;
  // A name the host already has replaces the one loaded from the file, so this must follow Load.
  if (SUCCEEDED(pVar->GetName(&name)) && !name.IsNull() && name.View() != kIVarEmptyText) {
    if (group) {
      const std::string base = BaseName(name.View());
      hr = var->SetNameText(base);
      pVar->SetName(platform::Bstr(base));
    } else {
      hr = var->SetNameText(name.View());
    }
    if (FAILED(hr)) return hr;
  } else if (types.rules.loadNamesUnnamedHost) {
    if (FAILED(hr = pVar->SetName(platform::Bstr(var->GetNameText())))) return hr;
  }
  out = std::move(var);
  return S_OK;
}

void SetFreeSpaceHook(FreeSpaceFn hook) {
  std::lock_guard lock(g_hookLock);
  g_freeSpaceHook = std::move(hook);
}

HRESULT CheckFreeSpace(int fd, const CCalcVar& var) {
  FreeSpaceFn hook;
  {
    std::lock_guard lock(g_hookLock);
    // Copied so that the hook runs outside the lock and may itself call SetFreeSpaceHook.
    hook = g_freeSpaceHook;
  }
  const uint64_t free_bytes = hook ? hook(fd) : FileSystemFreeSpace(fd);
  // Data of 100 bytes with a 13-byte entry header needs 193; the comparison is strict, so 193 free
  // bytes are refused and 194 are enough.
  const uint64_t need = uint64_t(var.GetDataLength()) + var.GetEntryHeaderLength() + 80;
  return need < free_bytes ? S_OK : LINK_E_DISK_SPACE;
}

HRESULT CheckOutputPath(const std::string& path) {
  if (path.empty() || path.back() == '/') return STG_E_NOTFILEBASEDSTORAGE;
  const size_t slash = path.rfind('/');
  // The path "a" gives ".", "/a" gives "/" and "/tmp/a" gives "/tmp".
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  if (platform::KindOfPath(dir) != platform::FileKind::Directory || ::access(dir.c_str(), W_OK) != 0)
    return STG_E_NOTFILEBASEDSTORAGE;
  const platform::FileKind kind = platform::KindOfPath(path);
  if (kind != platform::FileKind::Missing && kind != platform::FileKind::Disk) return STG_E_NOTFILEBASEDSTORAGE;
  return S_OK;
}

HRESULT WriteOutputFile(const std::string& path, CCalcVar& var) {
  return ReplaceFileWith(path, [&](VarFileHandle& f) {
    auto* file = dynamic_cast<FdFile*>(&f);
    // Returning the failure from here skips Save. A handle that is not an FdFile has no descriptor
    // to measure and gives E_UNEXPECTED.
    HRESULT hr = file ? CheckFreeSpace(file->fd(), var) : E_UNEXPECTED;
    if (SUCCEEDED(hr)) hr = var.Save(f);
    return hr;
  });
}

}  // namespace qwlink
