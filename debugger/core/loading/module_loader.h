#pragma once
// CLoadMod: reads one code image into load records that the document writes
// into the simulated flash. Two kinds of file, chosen by extension
// (kHexImageExtensions, kDebugRecordExtension below):
// - "app", "hex", "q5k", "k3k": Intel HEX with type-02 page records,
//   optionally behind the 78-byte "**QWFL**" flash-file header;
// - "sld": a debug-record file, a stream of tagged records (below).
// After either it looks for an application header in the first 128 bytes, so
// the caller knows whether to place an application or write system code where
// it stands.
//
// Every count, size and name length taken from a file is checked against the
// bytes left before it is used: a record cut short ends the load with
// "Unexpected end of file" and Load false, and no table is written past its
// end. The state of the previous load is dropped at the start of every Load.
//
// Debug-record file: tag byte, then the body; little-endian; no header.
//   00 padding | DF ENTRY u16 u32 | E0 CODE u16 len, u32 address, len bytes |
//   E3 LINES u16 n, n x (u8 u16 u32) | E5 PART_GLOBAL u16, block |
//   EB SYMBOLS u16 n, n x (u8 u8 u16 u32 name\0) | F0 NAMES_HEADER u16 n, u32 size |
//   F1 NAMES block of size: n zero-terminated names | F2 LINE_TABLE u16, u32 entries |
//   F3 LINE more line records | F4 GLOBAL_HEADER u16, u32 block size |
//   F5 GLOBAL block | FA SYMBOL_TABLE u16 entries, u32 | FB FSCOPE more symbol
//   records | FF END | any other tag: "Invalid Tag", the rest is skipped.
// Names are at most 255 bytes before their zero byte; longer ones are cut.
//
// Used on the user-interface thread while the machine is stopped.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/user_files.h"

namespace calcdbg {

// Where the loader's messages and progress go; tests record them.
class ILoadModHost {
 public:
  virtual ~ILoadModHost() = default;
  virtual void Message(std::string_view text) = 0;
  // 0 to 50 while an Intel HEX file is read.
  virtual void SetProgressPos(int32_t pos) = 0;
};

struct LoadRecord {
  uint32_t page = 0;     // 16 KB flash page
  uint16_t length = 0;   // data bytes
  uint32_t address = 0;  // Z80 address as read; the flash writer uses the low 14 bits
  std::vector<uint8_t> data;
  int line = 0;          // an Intel HEX record's line in the text, for messages; 0 for a debug record
  friend bool operator==(const LoadRecord&, const LoadRecord&) = default;
};

struct LineEntry {
  uint8_t first = 0;
  uint16_t second = 0;
  uint32_t third = 0;
};

struct SymbolEntry {
  uint8_t first = 0, second = 0;
  uint16_t value16 = 0;
  uint32_t value32 = 0;
  std::string name;
};

class CLoadMod {
 public:
  static constexpr size_t kMaxName = 255;
  static constexpr size_t kHeaderBytes = 128;

  explicit CLoadMod(ILoadModHost* host = nullptr) : m_pHost(host) {}
  void SetHost(ILoadModHost* host) { m_pHost = host; }

  bool SetFile(const std::string& path, const std::string& ext);
  // Reads the file SetFile named as a `kind` (an operating system or an
  // application, which bounds its size). False (with a message) when the file
  // cannot be opened, is no disk file or too large, has another extension,
  // fails a checksum or is cut short; the caller then writes nothing.
  bool Load(platform::UserFile kind);
  // The same over bytes already in memory (what a fuzz target calls).
  bool LoadFromBytes(std::span<const uint8_t> file, std::string_view ext);

  const std::vector<LoadRecord>& GetRecords() const { return m_records; }
  void RelocatePages(uint32_t base, bool add);
  void ClearRecords() { m_records.clear(); }
  // The records, leaving the list empty as ClearRecords does.
  std::vector<LoadRecord> TakeRecords() { return std::exchange(m_records, {}); }
  std::string GetAppName() const { return m_strAppName; }

  // Debug-record tables (kept, not interpreted).
  const std::vector<std::string>& SourceNames() const { return m_sourceNames; }
  const std::vector<LineEntry>& LineTable() const { return m_lineTable; }
  const std::vector<SymbolEntry>& SymbolTable() const { return m_symbolTable; }
  uint32_t LineIndex() const { return m_nLineIndex; }
  uint16_t SymbolIndex() const { return m_nSymbolIndex; }
  const std::vector<uint8_t>& GlobalBlock() const { return m_globalBlock; }
  uint16_t EntryValue16() const { return m_nEntry16; }
  uint32_t EntryValue32() const { return m_nEntry32; }

  bool m_bApplication = false;
  int32_t m_nRecords = 0;
  uint32_t m_nAppPages = 1;

 private:
  class Reader;
  void Reset();
  void Say(std::string_view text);
  bool Truncated();
  static std::optional<size_t> SkipFlashHeader(std::span<const uint8_t> file);
  bool ReadHexImage(std::span<const uint8_t> file, size_t start);
  bool ReadDebugRecords(Reader& in);
  bool ReadBlock(Reader& in, uint32_t size, std::vector<uint8_t>& out);
  void SplitNames(std::span<const uint8_t> block);
  void ReportTableFull();
  bool ReadLineRecords(Reader& in);
  bool ReadSymbolRecords(Reader& in);
  bool ReadName(Reader& in, std::string& name);
  void ReadAppHeader();

  ILoadModHost* m_pHost;
  std::string m_strPathName;
  std::string m_strExt;
  uint16_t m_nEntry16 = 0;
  uint32_t m_nEntry32 = 0;
  uint32_t m_nNamesBlockSize = 0;
  uint16_t m_nLineTableValue = 0;
  uint16_t m_nGlobalValue = 0;
  uint32_t m_nGlobalBlockSize = 0;
  uint16_t m_nSymbolCount = 0;
  uint16_t m_nSymbolIndex = 0;
  uint32_t m_nSymbolTableValue = 0;
  uint16_t m_nLineCount = 0;
  uint32_t m_nLineIndex = 0;
  std::vector<LineEntry> m_lineTable;
  std::vector<uint8_t> m_globalBlock;
  std::vector<SymbolEntry> m_symbolTable;
  std::vector<LoadRecord> m_records;
  std::vector<std::string> m_sourceNames;
  uint16_t m_nNamesCount = 0;
  std::string m_strAppName;
  bool m_bTableFullReported = false;
};

// The files the loader reads, by extension (lower case, no dot): the Intel
// HEX images first, then the debug-record file. The one list of what Load
// Application takes: its dialog's filter is made from it, and the READMEs
// name the same.
inline constexpr std::array<std::string_view, 4> kHexImageExtensions = {"app", "hex", "q5k", "k3k"};
inline constexpr std::string_view kDebugRecordExtension = "sld";
// Load Application's filter: "Flash Application (.app;...;.sld) (*.app ... *.sld)".
std::string FlashImageFilter();

// Message texts.
inline constexpr std::string_view kInvalidExtension = "Invalid file extension";
inline constexpr std::string_view kIncorrectChecksum = " Incorrect Checksum!!";
inline constexpr std::string_view kInvalidRecordType = "Invalid Record Type!";
inline constexpr std::string_view kInvalidTag = "Invalid Tag";
inline constexpr std::string_view kUnexpectedEnd = "Unexpected end of file";
inline constexpr std::string_view kTableFull = "More records than the debug tables hold; the rest are skipped";

}  // namespace calcdbg
