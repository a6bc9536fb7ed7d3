#pragma once
// Test images for the module loader, written with the loader's own format
// rules: a debug-record file ("sld") and an Intel HEX application with and
// without the flash-file header, both of one small application.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cursor.h"

namespace calcdbg::testing_fixtures {

// Writes debug records: tag byte, then the body, little-endian.
class SldWriter {
 public:
  SldWriter& Pad() { return Tag(0x00); }
  SldWriter& Entry(uint16_t a, uint32_t b) { Tag(0xDF).w.u16(a).u32(b); return *this; }
  SldWriter& Code(uint32_t address, const std::vector<uint8_t>& code) {
    Tag(0xE0).w.u16(static_cast<uint16_t>(code.size())).u32(address).bytes(code);
    return *this;
  }
  struct Line {
    uint8_t a;
    uint16_t b;
    uint32_t c;
  };
  SldWriter& Lines(const std::vector<Line>& lines) {
    Tag(0xE3).w.u16(static_cast<uint16_t>(lines.size()));
    for (const Line& l : lines) w.u8(l.a).u16(l.b).u32(l.c);
    return *this;
  }
  struct Symbol {
    uint8_t a, b;
    uint16_t v16;
    uint32_t v32;
    std::string name;
  };
  SldWriter& Symbols(const std::vector<Symbol>& symbols) {
    Tag(0xEB).w.u16(static_cast<uint16_t>(symbols.size()));
    for (const Symbol& s : symbols) w.u8(s.a).u8(s.b).u16(s.v16).u32(s.v32).text(s.name).u8(0);
    return *this;
  }
  SldWriter& NamesHeader(uint16_t count, uint32_t size) { Tag(0xF0).w.u16(count).u32(size); return *this; }
  SldWriter& Names(std::string_view block) { Tag(0xF1).w.text(block); return *this; }
  SldWriter& LineTable(uint16_t value, uint32_t size) { Tag(0xF2).w.u16(value).u32(size); return *this; }
  SldWriter& GlobalHeader(uint16_t value, uint32_t size) { Tag(0xF4).w.u16(value).u32(size); return *this; }
  SldWriter& Global(const std::vector<uint8_t>& block) { Tag(0xF5).w.bytes(block); return *this; }
  SldWriter& SymbolTable(uint16_t count, uint32_t value) { Tag(0xFA).w.u16(count).u32(value); return *this; }
  SldWriter& End() { return Tag(0xFF); }
  SldWriter& Raw(const std::vector<uint8_t>& b) { w.bytes(b); return *this; }
  std::vector<uint8_t> Bytes() const { return w.data(); }

 private:
  SldWriter& Tag(uint8_t t) {
    w.u8(t);
    return *this;
  }
  platform::ByteWriter w;
};

// The application: its header names it "HELLOAPP" and gives 1 page; main
// loops over a system call that prints the string at 9000h.
inline std::vector<uint8_t> AppHeader() {
  std::vector<uint8_t> h = {0x80, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x80, 0x48};
  for (char c : std::string_view("HELLOAPP")) h.push_back(static_cast<uint8_t>(c));
  for (uint8_t b : {0x80, 0x81, 0x01, 0x80, 0x70, 0x00, 0x00, 0x00, 0x00}) h.push_back(b);
  return h;
}
inline std::vector<uint8_t> AppCode(uint16_t putString) {
  return {0x21, 0x00, 0x90,                                                          // 4080 LD HL,9000h
          0xEF, static_cast<uint8_t>(putString), static_cast<uint8_t>(putString >> 8),  // 4083 B_CALL
          0x18, 0xF8};                                                                  // 4086 JR 4080
}

inline std::vector<uint8_t> AppSld(uint16_t putString = 0x0200) {
  SldWriter w;
  w.Entry(0x4080, 0)
      .Code(0x4000, AppHeader())
      .Code(0x4080, AppCode(putString))
      .NamesHeader(2, 19)
      .Names(std::string_view("hello.asm\0incl.inc\0", 19))
      .LineTable(1, 3)
      .Lines({{1, 10, 0x4080}, {1, 11, 0x4083}, {1, 12, 0x4086}})
      .SymbolTable(2, 0)
      .Symbols({{1, 0, 0x4080, 0, "main"}, {1, 0, 0x4086, 0, "again"}})
      .GlobalHeader(7, 4)
      .Global({1, 2, 3, 4})
      .Pad()
      .End();
  return w.Bytes();
}

inline std::string HexRecord(uint8_t type, uint16_t address, const std::vector<uint8_t>& data) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s = ":";
  uint8_t sum = 0;
  auto put = [&](uint8_t b) {
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
    sum = static_cast<uint8_t>(sum + b);
  };
  put(static_cast<uint8_t>(data.size()));
  put(static_cast<uint8_t>(address >> 8));
  put(static_cast<uint8_t>(address));
  put(type);
  for (uint8_t b : data) put(b);
  put(static_cast<uint8_t>(0x100 - sum));
  return s + "\r\n";
}

// The application as Intel HEX on page 0x15, 16 bytes a record.
inline std::string AppHexText(uint16_t putString = 0x0200) {
  std::string t = HexRecord(0x02, 0, {0x00, 0x15});
  std::vector<uint8_t> image = AppHeader();
  image.resize(0x80, 0xFF);
  const std::vector<uint8_t> code = AppCode(putString);
  image.insert(image.end(), code.begin(), code.end());
  for (size_t at = 0; at < image.size(); at += 16) {
    const size_t n = std::min<size_t>(16, image.size() - at);
    t += HexRecord(0x00, static_cast<uint16_t>(0x4000 + at),
                   std::vector<uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(at),
                                        image.begin() + static_cast<std::ptrdiff_t>(at + n)));
  }
  return t + ":00000001FF\r\n";
}

// The 78-byte flash-file header in front of the HEX text.
inline std::string WithFlashHeader(const std::string& hex) {
  std::string h = "**QWFL**";
  h.resize(78, '\x01');
  return h + hex;
}

}  // namespace calcdbg::testing_fixtures
