#pragma once
// Padhex: lays a flash application's Intel HEX text into 16 KB page images, pads
// the image length off the two residues the calculator cannot take, writes that
// length into the application header and renders the text again in one fixed
// record layout. Every step returns a platform::Result; only the command-line
// front end (RunPadhex) turns failures into messages and exit codes, so the
// signing tools can pad an application without going through a process. A
// failure that belongs to a record carries the record's number (from 1) as its
// code; any other failure has code 0.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace padhex {

inline constexpr unsigned kPageCount = 10;
inline constexpr uint32_t kPageSize = 0x4000;
inline constexpr uint32_t kWindowBase = 0x4000;  // data records address 0x4000-0x7FFF
inline constexpr uint32_t kHeaderLengthEnd = 5;  // last byte of the header's length field

inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 1;
inline constexpr int kExitFatal = 2;

namespace msg {
inline constexpr char kUsage[] = "Padhex V2.1 (K5+)\nusage: Padhex file.hex\n";
inline constexpr char kNoMemory[] = "Could not allocate memory for a ROM image page.";
inline constexpr char kCannotOpenInput[] = "cannot open input file.";
inline constexpr char kInputNotAFile[] = "input is not a regular file.";
inline constexpr char kInputTooLarge[] = "input is too large for an application.";
inline constexpr char kBadLrc[] = "Bad LRC";
inline constexpr char kPageOutOfRange[] = "extended address page number out of range";
inline constexpr char kUnknownRecordType[] = "Unknown record type";
inline constexpr char kNoFileName[] = "must specify a file name";
inline constexpr char kUnrecognizedOption[] = "unrecognized option: ";
// Input that is not an application's Intel HEX text.
inline constexpr char kBadHexDigit[] = "bad hex digit in record";
inline constexpr char kEndOfFileInRecord[] = "unexpected end of file in record";
inline constexpr char kAddressOutOfRange[] = "data address out of range";
inline constexpr char kNoData[] = "no data records";
inline constexpr char kTooShort[] = "application too short to hold its header";
// Finding and replacing the file.
inline constexpr char kAmbiguousName[] = "more than one file matches the name.";
inline constexpr char kCannotOpenOutput[] = "cannot open output file.";
inline constexpr char kCannotWriteOutput[] = "cannot write output file.";
}  // namespace msg

// Writes the failure as the program reports it and gives the exit code for it.
int FatalError(const platform::Result& failure, std::ostream& err);
std::string FormatError(const platform::Result& failure);

// The 10 page images, 0xFF where no data record wrote.
class PageImages {
 public:
  bool AllocatePages();  // false when memory runs out
  void ClearPages();
  uint8_t& at(unsigned page, uint32_t offset) { return bytes_[page * kPageSize + offset]; }
  uint8_t at(unsigned page, uint32_t offset) const { return bytes_[page * kPageSize + offset]; }

 private:
  std::vector<uint8_t> bytes_;
};

struct HexImage {
  PageImages pages;
  bool has_data = false;
  // Page and offset of the highest image byte (not the last one read: a file
  // whose records are out of address order ends at the same place).
  uint16_t highest_page = 0;
  uint16_t end_offset = 0;
  uint32_t end() const { return highest_page * kPageSize + end_offset; }
};

// Value to upper-case digit, low 4 bits.
char HexDigit(unsigned value);

// Reads the records of `text` into `image` (pages allocated and cleared). Bytes
// between records are passed over; an end record or the end of the text ends it.
platform::Result ReadHexFile(std::span<const uint8_t> text, HexImage& image);

// Number of image bytes behind the header's tag and length field.
uint32_t HeaderLength(const HexImage& image);
// True for an image length the calculator cannot take.
bool IsForbiddenLength(uint32_t header_length);
// Adds one 0x00 byte behind the end when the length is forbidden; true if it did.
bool ApplyLengthRule(HexImage& image);
// Stores the header length big-endian at page 0, offsets 2-5.
void PatchHeader(HexImage& image, uint32_t header_length);

// Renders every page up to the highest as page records and 32-byte data records,
// lines ending in CR LF, closed by the end record.
std::string WriteHexFile(const HexImage& image);

struct PadResult {
  std::string text;         // the rewritten Intel HEX text
  uint32_t length = 0;      // header length written at page 0, offsets 2-5
  bool padded = false;      // a 0x00 byte was added
};

// The whole transformation in memory.
platform::Result PadHexText(std::span<const uint8_t> input, PadResult& result);

// Reads, pads and replaces `file` (write a temporary file, then rename it); a
// file whose text comes out unchanged is not touched.
platform::Result PadHexFile(const std::filesystem::path& file, PadResult* result = nullptr);

// The command-line file name: upper-cased name of up to 8 characters and
// extension of up to 3. `whole` is false when the split cut or dropped part of
// the argument or met a second dot: the rebuilt name then names another file
// than the argument does, and the program opens nothing.
struct FileName {
  std::string name;
  std::string ext;
  bool whole = true;
  std::string Joined() const { return name + "." + ext; }  // "APP." without extension
};
FileName SplitFileName(std::string_view arg);

// Finds `name` below `base` (the current folder when empty): the exact name
// first, then a match that differs only in letter case, one path component at
// a time. A name ending in a lone dot also finds the name without it.
platform::Result FindFile(const std::string& name, const std::filesystem::path& base,
                          std::filesystem::path& found);

// The program: arguments without the program name; messages go to `err`.
int RunPadhex(std::span<const std::string_view> args, std::ostream& err,
              const std::filesystem::path& base = {});

}  // namespace padhex
