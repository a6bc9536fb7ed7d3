/*
 * Turns the bytes of an image file into load records and, for a debug-record file, also into name,
 * line and symbol tables. Load reads the file that SetFile named and hands its bytes to
 * LoadFromBytes, which picks one of two parsers by extension and then looks for an application
 * header in the data gathered. Results and parsing state are members shared by the parsers, so one
 * object handles one load at a time. Failures reach the host as a message and the caller as false;
 * records may be left behind, so the result must be checked before they are used.
 */
#include "debugger/core/loading/module_loader.h"

#include <algorithm>
#include <cctype>

#include "platform/cursor.h"
#include "platform/files.h"
#include "platform/hex_records.h"
#include "sim/machine/simulator.h"

namespace calcdbg {

class CLoadMod::Reader : public platform::ByteReader {
 public:
  using ByteReader::ByteReader;
};

namespace {

constexpr size_t kLineRecordBytes = 7;       // u8 u16 u32
// A count is multiplied by this minimum before its records are read: 100 symbols need at least 900
// bytes, so a count the file cannot hold is refused at once.
constexpr size_t kSymbolRecordMinBytes = 9;  // u8 u8 u16 u32 and the name's zero byte
constexpr size_t kFlashHeaderBytes = 78;

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char matters: std::tolower is undefined for a negative value, which a
  // plain char above 7F can be.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// Opens nothing, so a wrong path shows only in Load; the result is true for any input.
bool CLoadMod::SetFile(const std::string& path, const std::string& ext) {
  m_strPathName = path;
  m_strExt = ext;
  m_nSymbolIndex = 0;
  m_nLineIndex = 0;
  m_nGlobalBlockSize = 0;
  return true;
}

// Leaves the host, path and extension alone, since Load calls this before it uses the last two.
void CLoadMod::Reset() {
  m_nEntry16 = 0;
  m_nEntry32 = 0;
  m_nNamesBlockSize = 0;
  m_nLineTableValue = 0;
  m_nGlobalValue = 0;
  m_nGlobalBlockSize = 0;
  m_nSymbolCount = 0;
  m_nSymbolIndex = 0;
  m_nSymbolTableValue = 0;
  m_nLineCount = 0;
  m_nLineIndex = 0;
  m_lineTable.clear();
  m_globalBlock.clear();
  m_symbolTable.clear();
  m_records.clear();
  m_sourceNames.clear();
  m_nNamesCount = 0;
  m_strAppName.clear();
  m_bApplication = false;
  m_nRecords = 0;
  m_nAppPages = 1;
  m_bTableFullReported = false;
}

void CLoadMod::Say(std::string_view text) {
  if (m_pHost) m_pHost->Message(text);
}

bool CLoadMod::Load(platform::UserFile kind) {
  // Done before the file is read, so that a failed read cannot leave the previous image's records
  // in place.
  Reset();
  std::vector<uint8_t> bytes;
  const platform::Result st = platform::ReadWholeFile(m_strPathName, kind, &bytes);
  if (!st.ok()) {
    Say(st.message());
    return false;
  }
  return LoadFromBytes(bytes, m_strExt);
}

std::string FlashImageFilter() {
  std::string names, patterns;
  auto add = [&](std::string_view ext) {
    names += std::string(names.empty() ? "." : ";.") + std::string(ext);
    patterns += std::string(patterns.empty() ? "*." : " *.") + std::string(ext);
  };
  for (std::string_view ext : kHexImageExtensions) add(ext);
  add(kDebugRecordExtension);
  return "Flash Application (" + names + ") (" + patterns + ")";
}

bool CLoadMod::LoadFromBytes(std::span<const uint8_t> file, std::string_view ext) {
  Reset();
  // Load passes m_strExt itself as ext; Lower builds a separate string first, so the assignment
  // does not overwrite the text it is still reading.
  m_strExt = Lower(ext);
  bool ok;
  if (m_strExt == kDebugRecordExtension) {
    Reader in(file);
    ok = ReadDebugRecords(in);
  } else if (std::find(kHexImageExtensions.begin(), kHexImageExtensions.end(), m_strExt) !=
             kHexImageExtensions.end()) {
    const std::optional<size_t> start = SkipFlashHeader(file);
    ok = start ? ReadHexImage(file, *start) : Truncated();
  } else {
    Say(kInvalidExtension);
    return false;
  }
  // Also runs after a failed parse, over whatever records are left, but the value returned stays
  // the parser's.
  ReadAppHeader();
  return ok;
}

bool CLoadMod::Truncated() {
  Say(kUnexpectedEnd);
  return false;
}

// Offset of the HEX text: 0 without a header; 78 behind "*?QWFL" and the
// rest of the 78-byte flash-file header; 6 behind any other "*" and 5 bytes.
std::optional<size_t> CLoadMod::SkipFlashHeader(std::span<const uint8_t> file) {
  if (file.empty() || file[0] != '*') return 0;
  if (file.size() < 6) return std::nullopt;
  // The size check above keeps bytes 2 to 5 inside the file; byte 1 is not compared.
  const bool flash = std::equal(file.begin() + 2, file.begin() + 6, "QWFL");
  if (!flash) return 6;
  if (file.size() < kFlashHeaderBytes) return std::nullopt;
  return kFlashHeaderBytes;
}

bool CLoadMod::ReadHexImage(std::span<const uint8_t> file, size_t start) {
  // Records follow one another directly, with line ends between them or
  // none; a character other than ':' where a record would begin ends the
  // image quietly. Digits are read as the original loader read them: any
  // other character as its own code, so such a record fails its checksum.
  using platform::HexRecordReader;
  HexRecordReader in(file.subspan(start), HexRecordReader::Digits::kCharCode);
  m_nRecords = 0;
  // Holds for every data record until the next type 02 record changes it; data before the first
  // one lands on page 0.
  uint32_t page = 0;
  // An image without a single record therefore loads as true with an empty list.
  if (!in.TakeColon()) return true;
  for (;;) {
    platform::HexRecordHead head;
    if (!in.ReadHead(&head)) return Truncated();
    LoadRecord record;
    switch (head.type) {
      case 0x00:
        record.page = page;
        record.length = head.count;
        record.address = head.address;
        record.line = in.RecordLine();
        record.data.resize(head.count);
        if (!in.ReadData(record.data)) return Truncated();
        break;
      case 0x01:
        return true;
      case 0x02: {
        // Always two bytes, whatever the byte count says.
        uint8_t number[2];
        if (!in.ReadData(number)) return Truncated();
        // High byte first: 01 02 gives page 258.
        page = static_cast<uint32_t>(number[0] << 8 | number[1]);
        break;
      }
      case 0x03: {
        // Nothing here is kept, but the bytes must be read so that the checksum comes next.
        uint8_t skipped[HexRecordReader::kMaxData];
        if (!in.ReadData(std::span(skipped, head.count))) return Truncated();
        break;
      }
      default:
        // An image with a record of unknown type is not loaded in part.
        Say(kInvalidRecordType);
        m_records.clear();
        return false;
    }
    if (!in.ReadChecksum()) return Truncated();
    // On a mismatch the records before this one stay in the list, unlike for an unknown type,
    // which clears it.
    if (!in.SumHolds()) {
      Say(kIncorrectChecksum);
      return false;
    }
    if (head.type == 0x00) m_records.push_back(std::move(record));
    // The line end: CR LF, LF alone, or none on the last line.
    in.SkipLineEnds();
    // Page and type 03 records count too, so this can be larger than the list.
    ++m_nRecords;
    const size_t pos = start + in.Pos();
    if (m_pHost && pos > 0) {
      // Pos counts from behind the flash header, so start was added back to compare with the whole
      // file. With 1000 bytes, position 10 gives quotient 100 and shows 0, position 300 gives 3
      // and shows 16, and anything past 500 gives 1 and shows 50.
      const size_t quotient = file.size() / pos;
      m_pHost->SetProgressPos(quotient > 50 ? 0 : static_cast<int32_t>(50 / quotient));
    }
    if (!in.TakeColon()) return true;
  }
}

bool CLoadMod::ReadName(Reader& in, std::string& name) {
  name.clear();
  for (;;) {
    if (!in.need(1)) return false;
    const uint8_t c = in.u8();
    if (c == 0) return true;
    // Characters past the limit are dropped but still read up to the zero byte, so the next record
    // starts at the right place.
    if (name.size() < kMaxName) name.push_back(static_cast<char>(c));
  }
}

void CLoadMod::ReportTableFull() {
  // One message per load, however many records find no room; Reset arms it again.
  if (m_bTableFullReported) return;
  m_bTableFullReported = true;
  Say(kTableFull);
}

bool CLoadMod::ReadLineRecords(Reader& in) {
  for (; m_nLineCount > 0; --m_nLineCount) {
    if (!in.need(kLineRecordBytes)) return false;
    LineEntry e;
    e.first = in.u8();
    e.second = in.u16();
    e.third = in.u32();
    // The index carries on from one block to the next, so a later block fills in behind an earlier
    // one. The table has no room until tag F2 has sized it; a record without a slot is still read
    // to keep the stream in step.
    if (m_nLineIndex < m_lineTable.size()) m_lineTable[m_nLineIndex++] = e;
    else ReportTableFull();
  }
  return true;
}

bool CLoadMod::ReadSymbolRecords(Reader& in) {
  for (; m_nSymbolCount > 0; --m_nSymbolCount) {
    if (!in.need(kSymbolRecordMinBytes)) return false;
    SymbolEntry e;
    e.first = in.u8();
    e.second = in.u8();
    e.value16 = in.u16();
    e.value32 = in.u32();
    if (!ReadName(in, e.name)) return false;
    // The table is sized from a 16-bit count, so the 16-bit index stops at 65535 at most and
    // cannot wrap.
    if (m_nSymbolIndex < m_symbolTable.size()) m_symbolTable[m_nSymbolIndex++] = std::move(e);
    else ReportTableFull();
  }
  return true;
}

// Walks the stream tag by tag. Header tags set the sizes that later blocks rely on: F0 for F1, F4
// for F5 and E5, F2 and FA for the line and symbol tables. After Reset these sizes are zero, so a
// block that comes before its header is taken as empty.
bool CLoadMod::ReadDebugRecords(Reader& in) {
  m_nRecords = 0;
  while (!in.at_end()) {
    const uint8_t tag = in.u8();
    switch (tag) {
      case 0x00:
        break;
      case 0xDF:
        Say("Untested tag ENTRY_REC");
        if (!in.need(6)) return Truncated();
        m_nEntry16 = in.u16();
        m_nEntry32 = in.u32();
        break;
      case 0xE0: {
        if (!in.need(6)) return Truncated();
        // Page and line keep their zeros, as a debug record carries neither.
        LoadRecord r;
        r.length = in.u16();
        r.address = in.u32();
        const std::span<const uint8_t> code = in.bytes(r.length);
        if (!in.ok()) return Truncated();
        r.data.assign(code.begin(), code.end());
        m_records.push_back(std::move(r));
        ++m_nRecords;
        break;
      }
      case 0xE3:
        if (!in.need(2)) return Truncated();
        m_nLineCount = in.u16();
        if (size_t(m_nLineCount) * kLineRecordBytes > in.remaining() || !ReadLineRecords(in)) return Truncated();
        break;
      case 0xE5:
        Say("Untested tag PART_GLOBAL_REC");
        if (!in.need(2)) return Truncated();
        m_nGlobalValue = in.u16();
        if (!ReadBlock(in, m_nGlobalBlockSize, m_globalBlock)) return Truncated();
        break;
      case 0xEB:
        if (!in.need(2)) return Truncated();
        m_nSymbolCount = in.u16();
        // Nine bytes is only the least a symbol takes, so ReadSymbolRecords still checks each
        // record and name as it goes.
        if (size_t(m_nSymbolCount) * kSymbolRecordMinBytes > in.remaining() || !ReadSymbolRecords(in))
          return Truncated();
        break;
      case 0xF0:
        if (!in.need(6)) return Truncated();
        m_nNamesCount = in.u16();
        m_nNamesBlockSize = in.u32();
        break;
      case 0xF1: {
        std::vector<uint8_t> block;
        if (!ReadBlock(in, m_nNamesBlockSize, block)) return Truncated();
        SplitNames(block);
        break;
      }
      case 0xF2:
        if (!in.need(6)) return Truncated();
        m_nLineTableValue = in.u16();
        // No more entries than line records could still follow.
        m_lineTable.assign(std::min<size_t>(in.u32(), in.remaining() / kLineRecordBytes), LineEntry{});
        break;
      case 0xF3:
        Say("Untested tag LINE_REC");
        if (!ReadLineRecords(in)) return Truncated();
        break;
      case 0xF4:
        if (!in.need(6)) return Truncated();
        m_nGlobalValue = in.u16();
        m_nGlobalBlockSize = in.u32();
        break;
      case 0xF5:
        if (!ReadBlock(in, m_nGlobalBlockSize, m_globalBlock)) return Truncated();
        break;
      case 0xFA: {
        if (!in.need(6)) return Truncated();
        const uint16_t count = in.u16();
        m_nSymbolTableValue = in.u32();
        // Both header fields are read by now, so the cap counts only what follows: a count of 1000
        // with 90 bytes left makes 10 entries.
        m_symbolTable.assign(std::min<size_t>(count, in.remaining() / kSymbolRecordMinBytes), SymbolEntry{});
        break;
      }
      case 0xFB:
        Say("Untested tag FSCOPE_REC");
        if (!ReadSymbolRecords(in)) return Truncated();
        break;
      case 0xFF:
        Say("Untested tag END_REC");
        break;
      default:
        // Without a known tag there is no length to skip by, so reading stops here; what came
        // before is kept and the load still succeeds.
        Say(kInvalidTag);
        in.rest();
        return true;
    }
  }
  return true;
}

bool CLoadMod::ReadBlock(Reader& in, uint32_t size, std::vector<uint8_t>& out) {
  // Checked before anything is copied, so a refused block leaves out as it was.
  if (size > in.remaining()) return false;
  const std::span<const uint8_t> b = in.bytes(size);
  out.assign(b.begin(), b.end());
  return true;
}

// Up to the names count of zero-terminated names from the block; a name that
// runs to the block's end without its zero byte ends there.
void CLoadMod::SplitNames(std::span<const uint8_t> block) {
  m_sourceNames.clear();
  size_t pos = 0;
  for (uint32_t i = 0; i < m_nNamesCount && pos < block.size(); ++i) {
    const auto zero = std::find(block.begin() + static_cast<std::ptrdiff_t>(pos), block.end(), uint8_t{0});
    const size_t end = static_cast<size_t>(zero - block.begin());
    const size_t n = std::min(end - pos, kMaxName);
    m_sourceNames.emplace_back(reinterpret_cast<const char*>(block.data() + pos), n);
    // Steps from the name's real end, not from its cut length. With a count of 3, the block "ab",
    // zero, "c" gives "ab", moves to 3, gives "c", moves to 5 and stops with two names.
    pos = end + 1;
  }
}

void CLoadMod::ReadAppHeader() {
  std::vector<uint8_t> head;
  for (const LoadRecord& r : m_records) {
    if (head.size() >= kHeaderBytes) break;
    // The header may be spread over several records, four of them at 32 bytes each; they are
    // joined in list order, without regard to their addresses.
    head.insert(head.end(), r.data.begin(), r.data.end());
  }
  // A short image reads as erased flash behind its end.
  if (head.size() < kHeaderBytes) head.resize(kHeaderBytes, 0xFF);
  int32_t pages = 1;
  m_bApplication = sim::Simulator::ParseAppHeader(head, m_strAppName, pages);
  // A refused header may still have carried a page-count field: only an
  // application's count means anything, so anything else keeps one page.
  m_nAppPages = m_bApplication ? static_cast<uint32_t>(pages) : 1;
}

void CLoadMod::RelocatePages(uint32_t base, bool add) {
  // With base 21, pages 0, 1 and 2 become 21, 22 and 23 when adding, or 21, 20 and 19 when
  // subtracting. The numbers are unsigned, so for subtraction base must not be below the highest
  // page. A second call works on the pages already moved.
  for (LoadRecord& r : m_records) r.page = add ? base + r.page : base - r.page;
}

}  // namespace calcdbg
