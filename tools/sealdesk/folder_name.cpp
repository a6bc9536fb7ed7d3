/*
 * Makes one comparable spelling of a folder from its text; the folder itself need not exist.
 */
#include "tools/sealdesk/folder_name.h"

#include <filesystem>
#include <system_error>

namespace sealdesk {

std::string NormaliseFolder(std::string_view folder) {
  if (folder.empty()) return {};
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(folder), ec);
  if (ec) p = std::filesystem::path(folder);
  // "/a/b/../c/" becomes "/a/c/" here; the loop then drops the slash but leaves a bare "/" whole.
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace sealdesk
