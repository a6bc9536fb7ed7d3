#pragma once
// The signing server's list of key-file search folders, kept per user in a
// text file (one folder per line), so every server object and every run sees
// the same list. Folders are compared in their normalised form
// (NormaliseFolder).
//
// The file: $XDG_CONFIG_HOME/quellwyn/sealdesk_dirs, else
// ~/.config/quellwyn/sealdesk_dirs. It is re-read on every call and replaced
// through platform::ReplaceFile on every change; a change that cannot be saved
// is not made.
#include <string>
#include <string_view>
#include <vector>

#include "tools/sealdesk/folder_name.h"

namespace sealdesk {

class SearchDirs {
 public:
  explicit SearchDirs(std::string storePath) : store_(std::move(storePath)) {}
  static std::string DefaultStorePath();
  const std::string& StorePath() const { return store_; }

  // At most kMaxSearchDirs folders, normalised, no repeats, in the order added.
  std::vector<std::string> List() const;
  // "" past the end (and for a negative index).
  std::string At(int index) const;
  // False for an empty text, a folder that does not exist, one already listed,
  // a full list, or when the list cannot be saved.
  bool Add(std::string_view folder);
  // False when the folder is not listed or the list cannot be saved.
  bool Remove(std::string_view folder);

 private:
  bool Save(const std::vector<std::string>& dirs) const;
  std::string store_;
};

}  // namespace sealdesk
