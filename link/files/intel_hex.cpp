/*
 * Reads Intel HEX text into a table of flash pages and writes flash application files in the same
 * record format. A read passes from HexText, which strips a flash header if there is one, to
 * HexImageReader, which takes records from RecordScanner and stores data on the page named last.
 * Operating system mode expects a header, a page and a trailer section in that order, each closed
 * by a record that is neither data nor page; application mode reads the page section alone. A
 * failed read leaves the page table and both section buffers empty.
 */
#include "link/files/intel_hex.h"

#include <algorithm>
#include <cstring>

#include "link/files/file_replace.h"
#include "link/common/link_errors.h"
#include "platform/cursor.h"
#include "platform/hex_records.h"

namespace qwlink {

namespace {

// The section loops reuse one Record, so bytes of data beyond count, and all of data for other
// types, may be left over from an earlier record.
struct Record {
  uint8_t count = 0;
  uint16_t address = 0;
  uint8_t type = 0;
  std::array<uint8_t, platform::HexRecordReader::kMaxData> data{};  // types 00 and 02 only
  uint8_t Data(size_t i) const { return data[i]; }
};

// kEnd means no further ':' was found. The sections treat it like kBad, because each must be
// closed by a record of its own before the text runs out.
enum class Next { kRecord, kEnd, kBad };

// Walks the records of the text. Everything before a ':' is passed over.
class RecordScanner {
 public:
  explicit RecordScanner(std::span<const uint8_t> text) : in_(text) {}

  Next Read(Record& r) {
    if (!in_.SeekRecord()) return Next::kEnd;
    platform::HexRecordHead head;
    if (!in_.ReadHead(&head)) return Next::kBad;
    r.count = head.count;
    r.address = head.address;
    r.type = head.type;
    // Only data and page records carry data that is used, so only they are
    // checked; the digits of any other record are passed over with the text
    // before the next ':'.
    if (r.type != 0x00 && r.type != 0x02) return Next::kRecord;
    if (!in_.ReadData(std::span(r.data.data(), r.count)) || !in_.ReadChecksum() || !in_.SumHolds()) return Next::kBad;
    return Next::kRecord;
  }

 private:
  platform::HexRecordReader in_;
};

class HexImageReader {
 public:
  HexImageReader(int mode, HexPageTable& pages, std::vector<uint8_t>* header, std::vector<uint8_t>* trailer,
                 bool skip_stray)
      : mode_(mode), pages_(pages), header_(header), trailer_(trailer), skip_stray_(skip_stray) {}

  bool Read(std::span<const uint8_t> text) {
    RecordScanner scan(text);
    if (mode_ == kHexOperatingSystem && !HeaderSection(scan)) return false;
    bool more = false;
    if (!PageSection(scan, more)) return false;
    return !more || TrailerSection(scan);
  }

 private:
  // A page record needs two data bytes; the second is the page number and the first is ignored.
  static bool PageNumber(const Record& r, int& page) {
    if (r.count < 2) return false;
    page = r.Data(1);
    return page < int(kHexPageCount);
  }

  // Packs the data in order of arrival and ignores the record's address. The fill level is counted
  // in `used` because the vector already has its full size in zeros, so the part never written
  // stays zero. A record that would not fit whole is refused.
  static bool Append(std::vector<uint8_t>* section, size_t& used, const Record& r) {
    if (!section || used + r.count > kHexSectionSize) return false;
    for (size_t i = 0; i < r.count; ++i) (*section)[used++] = r.Data(i);
    return true;
  }

  bool HeaderSection(RecordScanner& scan) {
    bool taken = false;
    for (Record r;;) {
      if (scan.Read(r) != Next::kRecord) return false;
      // Passed over only before the first record that counts. Otherwise its type, being neither
      // data nor page, would close the header section at once.
      if (skip_stray_ && !taken && r.address == 0x003A && r.type == 0x3A) continue;
      taken = true;
      if (r.type == 0x00) {
        if (!Append(header_, header_used_, r)) return false;
      } else if (r.type == 0x02) {
        if (!PageNumber(r, current_)) return false;
      } else {
        return true;
      }
    }
  }

  // Page 0 of an operating system is addressed from 0, the other pages through the window at
  // 0x4000: there address 0x4100 gives offset 0x0100, while on page 0 offset 0x0100 comes from
  // address 0x0100.
  size_t Offset(uint16_t address) const {
    if (mode_ == kHexOperatingSystem && current_ == 0) return address < 0x4000 ? address : 0;
    return address >= 0x4000 && address < 0x8000 ? address - 0x4000u : 0;
  }

  // `more` tells whether a trailer section follows.
  bool PageSection(RecordScanner& scan, bool& more) {
    for (Record r;;) {
      if (scan.Read(r) != Next::kRecord) return false;
      // An empty data record at address 0 may stand before the first page record, where the page
      // check below would fail it.
      if (r.type == 0x00 && r.count == 0 && r.address == 0) continue;
      if (r.type == 0x02) {
        if (!PageNumber(r, current_)) return false;
        // A page announced twice keeps what it already holds.
        if (!pages_.pages[current_]) pages_.pages[current_] = std::make_unique<HexPage>();
      } else if (r.type == 0x00) {
        // Data needs a page record from this section: a page number left over from the header
        // section has no page in the table yet.
        if (current_ < 0 || !pages_.pages[current_]) return false;
        size_t offset = Offset(r.address);
        if (offset + r.count > kHexPageSize) return false;
        HexPage& page = *pages_.pages[current_];
        for (size_t i = 0; i < r.count; ++i) page[offset + i] = r.Data(i);
      } else {
        more = mode_ == kHexOperatingSystem;
        return true;
      }
    }
  }

  bool TrailerSection(RecordScanner& scan) {
    for (Record r;;) {
      if (scan.Read(r) != Next::kRecord) return false;
      // The page number is only checked for range and then dropped, since trailer data goes to its
      // own buffer and not to a page.
      int page = 0;
      if (r.type == 0x00) {
        if (!Append(trailer_, trailer_used_, r)) return false;
      } else if (r.type == 0x02) {
        if (!PageNumber(r, page)) return false;
      } else {
        return true;
      }
    }
  }

  int mode_;
  HexPageTable& pages_;
  std::vector<uint8_t>* header_;
  std::vector<uint8_t>* trailer_;
  bool skip_stray_;
  // -1 until the first page record, so it must be tested before it is used as an index.
  int current_ = -1;
  size_t header_used_ = 0;
  size_t trailer_used_ = 0;
};

// The text of a file: behind a flash header it is exactly the length the
// header gives (a header byte may equal ':'); otherwise the whole file.
bool HexText(std::span<const uint8_t> file, std::span<const uint8_t>& text) {
  if (file.size() < kFlashSignature.size() ||
      std::memcmp(file.data(), kFlashSignature.data(), kFlashSignature.size()) != 0) {
    text = file;
    return true;
  }
  FlashHeaderInfo info;
  if (FAILED(ParseFlashHeader(file, info))) return false;
  text = file.subspan(kFlashHeaderSize, info.text_length);
  return true;
}

const char kUpperDigits[] = "0123456789ABCDEF";

void PutHexByte(std::string& s, uint8_t b) {
  s += kUpperDigits[b >> 4];
  s += kUpperDigits[b & 15];
}

}  // namespace

size_t HexPageTable::Count() const {
  return size_t(std::count_if(pages.begin(), pages.end(), [](const auto& p) { return p != nullptr; }));
}

// Returns 0 on success and 1 on failure. Operating system mode needs both section buffers and
// fills them to kHexSectionSize; application mode accepts null and leaves given buffers alone
// unless the read fails.
int ReadHexImageBytes(std::span<const uint8_t> file, int mode, std::vector<uint8_t>* header,
                      HexPageTable& pages, std::vector<uint8_t>* trailer, const ModelProfile& profile) {
  // The table describes this image alone; pages of an earlier read would mix in.
  pages.Clear();
  bool ok = (mode == kHexApplication || mode == kHexOperatingSystem) &&
            (mode == kHexApplication || (header && trailer));
  if (ok && mode == kHexOperatingSystem) {
    header->assign(kHexSectionSize, 0);
    trailer->assign(kHexSectionSize, 0);
  }
  std::span<const uint8_t> text;
  ok = ok && HexText(file, text);
  if (ok) {
    HexImageReader reader(mode, pages, mode == kHexOperatingSystem ? header : nullptr,
                          mode == kHexOperatingSystem ? trailer : nullptr, profile.hex_skips_stray_record);
    ok = reader.Read(text);
  }
  if (ok) return 0;
  pages.Clear();
  if (header) header->clear();
  if (trailer) trailer->clear();
  return 1;
}

int ReadHexImage(const std::string& path, int mode, std::vector<uint8_t>* header, HexPageTable& pages,
                 std::vector<uint8_t>* trailer, const ModelProfile& profile) {
  std::vector<uint8_t> bytes;
  if (FAILED(ReadWholeFile(path, platform::UserFile::kFlashFile, bytes))) {
    pages.Clear();
    if (header) header->clear();
    if (trailer) trailer->clear();
    return 1;
  }
  return ReadHexImageBytes(bytes, mode, header, pages, trailer, profile);
}

// The data must be at most 255 bytes, as the count is one byte. The checksum makes all bytes add
// up to 0 modulo 256: type 2, address 0 and data 00 01 sum to 2 + 2 + 1 = 5, so it is FB and the
// record reads :020000020001FB.
std::string HexRecord(uint8_t type, uint16_t address, std::span<const uint8_t> data) {
  std::string s = ":";
  uint8_t count = static_cast<uint8_t>(data.size());
  unsigned sum = count + (address >> 8) + (address & 0xFF) + type;
  PutHexByte(s, count);
  PutHexByte(s, uint8_t(address >> 8));
  PutHexByte(s, uint8_t(address));
  PutHexByte(s, type);
  for (size_t i = 0; i < count; ++i) {
    PutHexByte(s, data[i]);
    sum += data[i];
  }
  PutHexByte(s, uint8_t(0u - sum));
  return s;
}

std::vector<uint8_t> MakeFlashHeader(std::string_view name, const platform::LocalTime& date,
                                     uint8_t device, uint32_t text_length) {
  std::vector<uint8_t> h;
  platform::ByteWriter w(h);
  w.text(kFlashSignature).u16(0).u8(1).u8(0x88);
  w.u8(uint8_t(date.month)).u8(uint8_t(date.day)).u8(0x14).u8(uint8_t(date.year));
  w.u8(8);
  // 31 bytes of name, always ended by a 0 byte.
  std::string_view n = name.substr(0, 30);
  w.text(n).fill(0, 31 - n.size());
  // One device and type pair, then zeros for the other 12 of the 13 pairs that ParseFlashHeader
  // reads.
  w.u8(device).u8(0x24).fill(0, 24);
  w.u32(text_length);
  return h;
}

HRESULT ParseFlashHeader(std::span<const uint8_t> file, FlashHeaderInfo& info) {
  platform::ByteReader in(file);
  std::string sig = in.text(8);
  if (!in.ok() || sig != kFlashSignature) return LINK_E_NOT_VAR_FILE;
  FlashHeaderInfo out;
  in.skip(2);
  out.form = in.u8();
  out.text_form = in.u8();
  in.skip(4);
  // Capped at the field's 31 bytes so that taking the shown part below stays inside it; the name
  // also ends at its first 0 byte.
  size_t name_len = std::min<size_t>(in.u8(), 31);
  auto name = in.bytes(31);
  for (int i = 0; i < 13 && in.ok(); ++i) {
    uint8_t device = in.u8(), type = in.u8();
    if (device == 0) {
      // Skips the unread pairs so that the length is read from its fixed place: a zero device at i
      // = 1 has used 4 bytes and skips 22, 26 in all.
      in.skip(size_t(12 - i) * 2);
      break;
    }
    out.devices.push_back({device, type});
  }
  out.text_length = in.u32();
  // HexText cuts the text by this length, so it must not reach past the end of the file.
  if (!in.ok() || out.text_length > in.remaining()) return LINK_E_NOT_VAR_FILE;
  auto shown = name.first(name_len);
  out.name.assign(shown.begin(), std::find(shown.begin(), shown.end(), uint8_t(0)));
  info = std::move(out);
  return S_OK;
}

HRESULT BuildFlashAppFile(std::string_view name, const platform::LocalTime& date, uint8_t device,
                          std::span<const FlashPageEntry> pages, std::vector<uint8_t>& file) {
  constexpr uint32_t kWindowStart = 0x4000, kWindowEnd = 0x8000;
  std::string text;
  for (const FlashPageEntry& p : pages) {
    // The low 16 bits are the address in the window and the next 8 the page: 0x154000 is page 0x15
    // at 0x4000.
    const uint32_t start = p.block_address & 0xFFFF;
    const size_t count = std::min<size_t>(p.byte_count, p.buffer.size());
    // The end may touch 0x8000 but not pass it. Failing here leaves `file` as it was, because the
    // result is built in locals.
    if (p.block_address >> 24 != 0 || start < kWindowStart || start + count > kWindowEnd) return LINK_E_RANGE;
    const uint8_t page_record[2] = {0, uint8_t(p.block_address >> 16)};
    text += HexRecord(0x02, 0, page_record) + "\r\n";
    // 70 bytes from 0x4000 become records of 32, 32 and 6 bytes at 0x4000, 0x4020 and 0x4040.
    for (size_t off = 0, i = 0; off < count; off += 32, ++i) {
      auto chunk = std::span(p.buffer).subspan(off, std::min<size_t>(32, count - off));
      text += HexRecord(0x00, uint16_t(p.block_address + 32 * i), chunk) + "\r\n";
    }
  }
  text += ":00000001FF";
  // The header comes after the text is complete because it stores the text's length, end record
  // included.
  std::vector<uint8_t> out = MakeFlashHeader(name, date, device, uint32_t(text.size()));
  out.insert(out.end(), text.begin(), text.end());
  file = std::move(out);
  return S_OK;
}

}  // namespace qwlink
