/*
 * Keeps the folder list in its file rather than in memory. Queries read and normalise the file
 * afresh; Add and Remove edit such a copy and hand the whole list to Save, so a failed save leaves
 * nothing in the object to undo.
 */
#include "tools/sealdesk/server/search_dirs.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/files.h"
#include "tools/sealdesk/sign_api.h"

namespace fs = std::filesystem;

namespace sealdesk {

std::string SearchDirs::DefaultStorePath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  // A variable that is set but empty counts as unset, here and for HOME below.
  if (xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : ".") + "/.config";
  }
  return base + "/quellwyn/sealdesk_dirs";
}

std::vector<std::string> SearchDirs::List() const {
  std::string text;
  std::vector<std::string> dirs;
  // A store that cannot be read, such as one not yet created, counts as an empty list.
  if (!platform::ReadWholeText(store_, platform::UserFile::kSearchDirs, &text).ok()) return dirs;
  size_t at = 0;
  // Reading stops at the limit, so any further lines are ignored and would be gone after the next
  // Save.
  while (at < text.size() && dirs.size() < size_t(kMaxSearchDirs)) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string dir = NormaliseFolder(std::string_view(text).substr(at, end - at));
    // Repeats are looked for after normalising, so "/keys/" and "/keys" in the store give one
    // entry.
    if (!dir.empty() && std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
    at = end + 1;
  }
  return dirs;
}

std::string SearchDirs::At(int index) const {
  const std::vector<std::string> dirs = List();
  // The sign is tested first, because a negative index cast to size_t would become a huge number.
  if (index < 0 || size_t(index) >= dirs.size()) return {};
  return dirs[size_t(index)];
}

bool SearchDirs::Add(std::string_view folder) {
  const std::string dir = NormaliseFolder(folder);
  // A line end would split the entry in the store.
  if (dir.empty() || dir.find_first_of("\r\n") != std::string::npos) return false;
  std::error_code ec;
  // With ec given, a failed lookup returns false instead of throwing.
  if (!fs::is_directory(dir, ec)) return false;
  std::vector<std::string> dirs = List();
  if (dirs.size() >= size_t(kMaxSearchDirs)) return false;
  if (std::find(dirs.begin(), dirs.end(), dir) != dirs.end()) return false;
  dirs.push_back(dir);
  return Save(dirs);
}

bool SearchDirs::Remove(std::string_view folder) {
  const std::string dir = NormaliseFolder(folder);
  // Existence is not checked here, so a folder deleted from disk can still be taken off the list.
  std::vector<std::string> dirs = List();
  const auto it = std::find(dirs.begin(), dirs.end(), dir);
  if (dir.empty() || it == dirs.end()) return false;
  dirs.erase(it);
  return Save(dirs);
}

bool SearchDirs::Save(const std::vector<std::string>& dirs) const {
  std::string text;
  for (const std::string& d : dirs) text += d + "\n";
  const std::string parent = fs::path(store_).parent_path().string();
  // An empty parent means the store path is a bare file name, with no folder to create.
  if (!parent.empty() && !platform::MakeDirectories(parent).ok()) return false;
  return platform::ReplaceFile(store_, std::string_view(text)).ok();
}

}  // namespace sealdesk
