#pragma once
// What the signing server does, without the dispatch layer: pads an Intel HEX
// application through the Padhex core, checks its header, signs it through the
// Appseal core and writes the signature beside it; finds the key file an
// application asks for in the search folders.
//
// A signing run (mode without kModeFillOnly):
//   1. the application and the key are checked (an empty key path means: detect it);
//   2. the application is padded in memory (kModeFill; a file that is already
//      padded stays as it is);
//   3. the padded image must begin with an application header (tag and name);
//   4. the output must be writable and must not be one of the inputs;
//   5. the MD5 of the data records (as Appseal hashes a ".hex" input) is signed;
//   6. the padded application replaces the old file, then the signature file
//      (Appseal's format) is written.
// Nothing is written before every check has passed, and every file is
// replaced by write-then-rename. A fill-only run is steps 1 (application only)
// and 2, and writes the padded application.
//
// Key detection: the header's key id (field 0x10) names the key file "<ID>.key"
// (upper-case hex, see KeyFileName); the search folders are tried in list
// order, and in each the file of exactly that name wins over one that differs
// only in letter case (the first such name in byte order).
#include <cstdint>
#include <string>

#include "tools/sealdesk/server/search_dirs.h"
#include "tools/sealdesk/sign_api.h"

namespace sealdesk {

class Signer {
 public:
  explicit Signer(SearchDirs dirs) : dirs_(std::move(dirs)) {}

  void SetMode(int32_t mode) { mode_ = mode; }
  int32_t Mode() const { return mode_; }
  bool FillOnly() const { return (mode_ & kModeFillOnly) != 0; }

  // 0 or one code of tools/sealdesk/sign_codes.h. An empty output path means
  // GetOutputFile(app).
  uint32_t SignApp(const std::string& app, const std::string& key, const std::string& output);
  // "" when the application names no key or no search folder holds it.
  std::string DetectKeyFile(const std::string& app) const;
  // Fill-only: the application itself. Signing: the application's path with
  // the extension ".sig" in place of its own. "" for an empty path.
  std::string GetOutputFile(const std::string& app) const;

  SearchDirs& Dirs() { return dirs_; }

 private:
  int32_t mode_ = kModeFill;
  SearchDirs dirs_;
};

}  // namespace sealdesk
