#pragma once
// Files at the link object: what a variable or flash file holds (its kind,
// type and name), loading a variable file into a variable object, the output
// file of a save, and the free-space check before writing it.
//
// Every read goes through one open descriptor that the caller owns; offsets
// and counts that come from the file are checked against its size first.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "idl/var.h"
#include "link/common/model_profile.h"
#include "link/vars/calc_var.h"
#include "platform/hresult.h"

namespace qwlink {

// One row of a model's table from a file's type byte to the host's data type.
struct FileTypeRow {
  uint8_t typeByte;
  int32_t dataType;
};
// The main model's rows: variable-file type bytes and flash type bytes.
std::span<const FileTypeRow> MainFileTypes();
std::span<const FileTypeRow> MainFlashTypes();

struct FileIdentity {
  int32_t dataType = 0;  // qw_data_types; 0 when a flash type byte has no row
  // Machine id << 16 + type byte; several variables: 0x730017 (a group),
  // 0x740099 (the QW-K3's several entries); a flash file: its type byte as it
  // stands, or 0x730017 for several applications (in both models).
  uint32_t typeId = 0;
  bool flash = false;
  std::string comment;  // variable files only
};

// Where the models read their files differently, as data. The defaults are
// the main model's; the QW-K3 has no group files, and its GetInfoInsideFile
// takes a file as it is, without the sum.
struct FileRules {
  // GetInfoInsideFile checks the entries' sum before it identifies the file.
  bool infoChecksSum = true;
  // GetInfoInsideFile identifies the file even when neither its type nor its
  // name is asked for; otherwise such a call only opens the file.
  bool infoIdentifiesUnasked = true;
  // A variable file of several entries is named after the file (a group), or
  // after its first entry.
  bool severalNamedByFirstEntry = false;
  // A flash file's type byte is that of its first {device, type} pair,
  // whatever the device; otherwise the pairs are searched for the model's
  // device, and a file without one is not the model's.
  bool flashTypeOfFirstPair = false;
  // After a file load a host variable without a name takes the variable's.
  bool loadNamesUnnamedHost = false;
};

struct FileTypeTables {
  std::span<const FileTypeRow> vars;
  std::span<const FileTypeRow> flash;
  FileRules rules = {};
};

// Reads from the start of `fd`. A read that fails or ends early:
// E_ACCESSDENIED; an unknown start or type: LINK_E_NOT_VAR_FILE.
HRESULT IdentifyFile(const ModelProfile& profile, const FileTypeTables& types, int fd, FileIdentity& out);

// What a file is when another model of the family reads it: that model's
// variable file (by its signature) or flash file (by the device byte of its
// first pair). kNone for every other file, this model's own included. Says
// why the model refused a file; it accepts nothing itself.
enum class OtherModelFile { kNone, kVariables, kFlash };
OtherModelFile FileOfOtherModel(const ModelProfile& profile, int fd);

// A variable file's entries must be followed by their 16-bit sum; flash files
// pass. A mismatch: LINK_E_NOT_VAR_FILE; a short read: E_ACCESSDENIED.
HRESULT CheckFileSum(const ModelProfile& profile, int fd);

// The name inside a file for GetInfoInsideFile.
HRESULT NameInsideFile(const ModelProfile& profile, const FileTypeTables& types, const FileIdentity& id, int fd,
                       std::string_view path, std::string& name);

// The file's name without folder and extension, in its own case. Folders end
// at '/' or '\'.
std::string FileStem(std::string_view path);
// A group's name from a path: the stem upper-cased, underscores removed, cut
// to 8 characters, trailing blanks removed.
std::string BaseName(std::string_view path);

// Loads the file named by pVar into a new variable object (and sets pVar's
// tag, type, and for a group, or by the rules an unnamed pVar, its name).
HRESULT LoadFileIntoVariable(const ModelProfile& profile, const FileTypeTables& types, IVar* pVar,
                             std::unique_ptr<CCalcVar>& out);

// Free bytes on the file system that holds `fd`. Tests replace it.
using FreeSpaceFn = std::function<uint64_t(int fd)>;
void SetFreeSpaceHook(FreeSpaceFn hook);  // nullptr: the file system's own answer
// S_OK when the variable's data, its entry header and 80 bytes fit strictly
// below the free bytes of `fd`'s file system; else LINK_E_DISK_SPACE.
HRESULT CheckFreeSpace(int fd, const CCalcVar& var);

// Whether `path` can take a new file: its folder exists and is writable and
// nothing but a regular file is in the way. Else STG_E_NOTFILEBASEDSTORAGE.
HRESULT CheckOutputPath(const std::string& path);

// Writes `var` to `path` through a temporary file beside it, renamed over the
// path only when the free-space check and the whole save succeeded; after a
// failure no file is left and an existing one is untouched.
HRESULT WriteOutputFile(const std::string& path, CCalcVar& var);

}  // namespace qwlink
