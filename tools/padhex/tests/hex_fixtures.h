#pragma once
// Small Intel HEX texts for the tests, built record by record, and a scratch
// folder that removes itself.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace padhex_test {

inline std::string Hex2(unsigned v) {
  static const char* d = "0123456789ABCDEF";
  return {d[(v >> 4) & 0xF], d[v & 0xF]};
}

// One record with a correct checksum (or `checksum_delta` off it).
inline std::string Record(uint8_t type, uint16_t address, const std::vector<uint8_t>& data,
                          const std::string& eol = "\n", int checksum_delta = 0) {
  unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
  std::string r = ":" + Hex2(static_cast<unsigned>(data.size())) + Hex2(address >> 8) +
                  Hex2(address & 0xFF) + Hex2(type);
  for (uint8_t b : data) {
    r += Hex2(b);
    sum += b;
  }
  return r + Hex2((0x100 - (sum & 0xFF) + checksum_delta) & 0xFF) + eol;
}

inline std::string PageRecord(unsigned page) { return Record(0x02, 0, {0, static_cast<uint8_t>(page)}); }
inline std::string EndRecord() { return ":00000001FF\n"; }

// The byte a fixture application holds at a page and offset; offsets 0-1 are
// the header tag and 2-5 the length field before Padhex fills it.
inline uint8_t AppByte(unsigned page, uint32_t offset) {
  if (page == 0 && offset < 2) return offset == 0 ? 0x80 : 0x0F;
  if (page == 0 && offset < 6) return 0x00;
  return static_cast<uint8_t>((page * 31 + offset * 7 + 1) & 0xFF);
}

// Records (16 bytes each) of an application filling every page up to `last_page`
// and that page up to `end_offset`, in address order.
inline std::vector<std::string> AppRecords(unsigned last_page, uint32_t end_offset) {
  std::vector<std::string> records;
  for (unsigned page = 0; page <= last_page; ++page) {
    records.push_back(PageRecord(page));
    const uint32_t end = page == last_page ? end_offset : 0x3FFF;
    for (uint32_t at = 0; at <= end; at += 16) {
      std::vector<uint8_t> data;
      for (uint32_t o = at; o <= end && o < at + 16; ++o) data.push_back(AppByte(page, o));
      records.push_back(Record(0x00, static_cast<uint16_t>(0x4000 + at), data));
    }
  }
  return records;
}

inline std::string Join(const std::vector<std::string>& records, bool with_end = true) {
  std::string text;
  for (const auto& r : records) text += r;
  return with_end ? text + EndRecord() : text;
}

inline std::string AppText(unsigned last_page, uint32_t end_offset) {
  return Join(AppRecords(last_page, end_offset));
}

inline std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Splits text at CR LF; a bare LF or a missing final line end shows up as a
// line holding it.
inline std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "padhex-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::string> FolderEntries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace padhex_test
