// The Z80 decoder: every opcode of every prefix group against the golden table
// made from the decoder's design tables, the documented corner cases, and the
// operating-system and application names.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>
#include <vector>

#include "debugger/core/views/symbol_table.h"
#include "debugger/core/views/z80_disasm.h"
#include "firmware/firmware_paths.h"

namespace calcdbg {
namespace {

std::vector<uint8_t> Bytes(std::string_view hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  while (out.size() < 5) out.push_back(0);
  return out;
}

struct Decoded {
  std::string text;
  int32_t length;
  std::string bytes;
};

Decoded Decode(CZ80Disasm& d, std::string_view hex, uint16_t address = 0x4000) {
  const std::vector<uint8_t> b = Bytes(hex);
  d.DisassembleOne(b.data(), address);
  return {d.m_strText, d.m_nLength, d.m_strBytes};
}

TEST(Z80Disasm, EveryOpcodeMatchesTheGoldenTable) {
  std::ifstream in(std::string(QW_SOURCE_DIR) + "/debugger/tests/data/z80_disasm_golden.txt");
  ASSERT_TRUE(in) << "golden table missing";
  CZ80Disasm d;
  // The names the table's ":sym" groups are decoded with.
  CZ80Disasm named;
  named.OsSymbols().LoadOsSymbolsFromText(";SYMBOLIC_DEBUG_START\nOsWord equ 8478h\n;SYMBOLIC_DEBUG_END\n");
  named.SetAppSymbols({{0x4080, "AppWord"}});
  std::string line;
  int rows = 0;
  std::map<std::string, int> groups;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    std::string group, hex;
    int32_t length;
    s >> group >> hex >> length;
    const size_t q = line.find('"');
    ASSERT_NE(q, std::string::npos) << line;
    const std::string text = line.substr(q + 1, line.size() - q - 2);
    const Decoded got = Decode(group.ends_with(":sym") ? named : d, hex);
    EXPECT_EQ(got.text, text) << line;
    EXPECT_EQ(got.length, length) << line;
    EXPECT_EQ(got.bytes, hex.substr(0, static_cast<size_t>(length) * 2)) << line;
    ++rows;
    ++groups[group];
  }
  // Each group has every one of its second (or fourth) bytes; main lacks the
  // four prefixes, DD and FD lack CB (their own groups).
  EXPECT_EQ(groups["main"], 252);
  for (const char* g : {"CB", "ED", "DDCB", "FDCB"}) EXPECT_EQ(groups[g], 256) << g;
  EXPECT_EQ(groups["DD"], 255);
  EXPECT_EQ(groups["FD"], 255);
  // Every word form once per name: the 26 three-byte ones, B_CALL and
  // B_JUMP; the eight ED ones; the three of each index register.
  EXPECT_EQ(groups["main:sym"], 2 * 28);
  EXPECT_EQ(groups["ED:sym"], 2 * 8);
  EXPECT_EQ(groups["DD:sym"], 2 * 3);
  EXPECT_EQ(groups["FD:sym"], 2 * 3);
}

TEST(Z80Disasm, DocumentedCases) {
  struct Case {
    const char* hex;
    uint16_t address;
    const char* text;
    int32_t length;
  } cases[] = {
      {"EF3412", 0x4000, "B_CALL 1234", 3},
      {"CD50003412", 0x4000, "B_JUMP 1234", 5},
      {"CD0040", 0x4000, "CALL  4000", 3},
      {"3E05", 0x4000, "LD  A,0005", 2},
      {"0605", 0x4000, "LD  B,05", 2},
      {"18FE", 0x4000, "JR  4000", 2},
      {"1080", 0x0010, "DJNZ  FF92", 2},
      {"C30010", 0x4000, "JP  1000", 3},
      {"CB36", 0x4000, "SR?  (HL)", 2},
      {"CB5E", 0x4000, "BIT  3,(HL)", 2},
      {"CBFF", 0x4000, "SET  7,A", 2},
      {"DD36FF05", 0x4000, "LD  (IX+FF),05", 4},
      {"FDCB0546", 0x4000, "BIT  0,(IY+05)", 4},
      {"FDCB0536", 0x4000, "???  (IY+05)", 4},
      {"DD213412", 0x4000, "LD  IX,1234", 4},
      {"DD29", 0x4000, "ADD  IX,IX", 2},
      {"DD6605", 0x4000, "LD  H,(IX+05)", 3},
      {"FD9605", 0x4000, "SUB  (IY+05)", 3},
      {"ED44", 0x4000, "NEG", 2},
      {"ED00", 0x4000, "ED ???", 2},
      {"ED433412", 0x4000, "LD  (1234),BC", 4},
      {"C9", 0x4000, "RET  ", 1},
      {"00", 0x4000, "NOP", 1},
      {"FF", 0x4000, "RST  38", 1},
      {"D7", 0x4000, "RST  10", 1},
      // A prefix before a byte that is no indexed form: two bytes, no text.
      {"DD00", 0x4000, "", 2},
      {"FDFD", 0x4000, "", 2},
      {"DD76", 0x4000, "", 2},
      // Relative targets wrap in 16 bits.
      {"18FC", 0x0000, "JR  FFFE", 2},
      {"2001", 0xFFFF, "JR  NZ,0002", 2},
  };
  CZ80Disasm d;
  for (const Case& c : cases) {
    const Decoded got = Decode(d, c.hex, c.address);
    EXPECT_EQ(got.text, c.text) << c.hex;
    EXPECT_EQ(got.length, c.length) << c.hex;
  }
  EXPECT_EQ(Decode(d, "CD50003412").bytes, "CD50003412");
}

TEST(Z80Disasm, ReadsAtMostFiveBytes) {
  // Every possible start in a buffer of exactly five bytes, under ASan.
  CZ80Disasm d;
  for (int op = 0; op < 256; ++op)
    for (int second : {0x00, 0x21, 0x36, 0xCB, 0x50}) {
      auto* p = new uint8_t[5]{static_cast<uint8_t>(op), static_cast<uint8_t>(second), 0x50, 0x00, 0xCB};
      d.DisassembleOne(p, 0);
      EXPECT_GE(d.m_nLength, 1);
      EXPECT_LE(d.m_nLength, 5);
      delete[] p;
    }
}

TEST(Z80Disasm, DisassembleAtPadsPastTheEnd) {
  CZ80Disasm d;
  const std::vector<uint8_t> tail = {0x21, 0x34};
  d.DisassembleAt(tail, 0, 0x7FFE);
  EXPECT_EQ(d.m_strText, "LD  HL,FF34");
  EXPECT_EQ(d.m_nLength, 3);
  d.DisassembleAt(tail, 2, 0x8000, 0x00);
  EXPECT_EQ(d.m_strText, "NOP");
}

CZ80Disasm WithSymbols() {
  CZ80Disasm d;
  d.OsSymbols().LoadOsSymbolsFromText(
      ";SYMBOLIC_DEBUG_START\n"
      "Sym1 equ 8478h\n"
      "Low equ 1000h\n"
      "App equ 4000h\n"
      "PutS equ 450Ah\n"
      "Pct%sd equ 9000h\n"
      ";SYMBOLIC_DEBUG_END\n");
  d.SetAppSymbols({{0x4000, "start"}, {0x4080, "main"}, {0x1234, "low"}});
  return d;
}

TEST(Z80Disasm, NamesReplaceThreeByteWordOperandsOnly) {
  CZ80Disasm d = WithSymbols();
  struct Case {
    const char* hex;
    const char* text;
  } cases[] = {
      {"217884", "LD  HL,Sym1"},          // 8000h and up: system names
      {"C30010", "JP  1000"},              // below 4000h: no names at all
      {"C30040", "JP  start"},             // 4000h-7FFFh: application names
      {"CD8040", "CALL  main"},
      {"CD3412", "CALL  1234"},            // an application name below 4000h is not used
      {"EF0A45", "B_CALL PutS"},           // system calls look up the system table for any value
      {"CD50000A45", "B_JUMP PutS"},
      {"EF0010", "B_CALL Low"},
      {"ED537884", "LD  (8478),DE"},       // the 4-byte ED word forms keep their numbers
      {"DD217884", "LD  IX,8478"},         // and so do the DD/FD ones
      {"FD2A0040", "LD  IY,(4000)"},
      {"DD3678", "LD  (IX+78),00"},        // displacements and bytes keep their numbers
      {"3E78", "LD  A,0078"},
      {"1800", "JR  4002"},                // relative targets are never named
      {"C30090", "JP  Pct%sd"},            // a '%' in a name is printed as it stands
      {"220090", "LD  (Pct%sd),HL"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(d, c.hex).text, c.text) << c.hex;
}

TEST(SymbolTable, IncludeFileLines) {
  CSymbolTable t;
  t.LoadOsSymbolsFromText(
      "_Before equ 1111h\r\n"
      ";SYMBOLIC_DEBUG_START\r\n"
      "_Name1 equ 450Ah ;a comment\r\n"
      ";_Commented equ 2222h\r\n"
      "Empty equ ;x\r\n"
      "NoValue equ zz\r\n"
      "Upper EQU 0x4000\r\n"
      "Dec equ 10\r\n"
      "  _ equ 3333h\r\n"
      " equ 4444h\r\n"
      "Mixed Equ 5555h\r\n"
      "Later equ 450Ah\r\n"
      "\r\n"
      ";SYMBOLIC_DEBUG_END\r\n"
      "_After equ 6666h\n");
  EXPECT_EQ(t.LookupAddress(0x450A), "Later");  // a later definition of a value wins
  EXPECT_EQ(t.LookupName("NAME1"), 0x450Au);
  EXPECT_EQ(t.LookupName("name1"), 0x450Au);
  EXPECT_EQ(t.LookupName("upper"), 0x4000u);
  EXPECT_EQ(t.LookupName("dec"), 0x10u);       // read as hex
  for (const char* absent : {"Before", "Commented", "Empty", "NoValue", "Mixed", "After", ""})
    EXPECT_FALSE(t.LookupName(absent)) << absent;
  EXPECT_FALSE(t.LookupAddress(0x3333));       // empty names are skipped
  EXPECT_FALSE(t.LookupAddress(0x4444));
  EXPECT_EQ(t.Size(), 3u);
}

TEST(SymbolTable, LongLinesAreReadInPieces) {
  // A read takes at most 254 characters: the rest of a long line is a line of
  // its own, and may itself be a definition.
  const std::string text = ";SYMBOLIC_DEBUG_START\n" + std::string(254, ' ') + "Tail equ 8123h\n;SYMBOLIC_DEBUG_END\n";
  CSymbolTable t;
  t.LoadOsSymbolsFromText(text);
  EXPECT_EQ(t.LookupName("tail"), 0x8123u);
}

TEST(SymbolTable, FirmwareIncludeFilesByModelKey) {
  EXPECT_EQ(OsIncludeFileName("QWK5Plus"), "QWK5PLUS.INC");
  EXPECT_EQ(OsIncludeFileName("QWK5pg"), "QWK5PLUS.INC");
  EXPECT_EQ(OsIncludeFileName("QWK3"), "QWK3.INC");
  EXPECT_EQ(OsIncludeFileName("qwk3"), "");
  const std::string folder = std::string(firmware::kFirmwareDir) + "/";
  for (const char* key : {"QWK5Plus", "QWK5pg", "QWK3"}) {
    CZ80Disasm d(key, folder);
    EXPECT_EQ(d.OsSymbols().LookupAddress(0x0050), "bjump_vector") << key;
    EXPECT_TRUE(d.OsSymbols().LookupName("BCALL_DISPATCH")) << key;
    EXPECT_EQ(d.OsSymbols().LookupAddress(0x8000).has_value(), true) << key;
  }
  CZ80Disasm none("Other", folder);
  EXPECT_EQ(none.OsSymbols().Size(), 0u);
  CZ80Disasm missing("QWK3", "/nonexistent/");
  EXPECT_EQ(missing.OsSymbols().Size(), 0u);
}

TEST(AppSymbols, SymbolFileLines) {
  const AppSymbolMap m = ParseAppSymbols(
      "main X4080\r\n"
      "loop 4090\n"
      "alone\n"
      "\n"
      " X4100\n"
      "big X14123\n"
      "blank \n"
      "late X4080\n");
  EXPECT_EQ(m.at(0x4080), "late");
  EXPECT_EQ(m.at(0x4090), "loop");
  EXPECT_EQ(m.at(0x4123), "big");  // low 16 bits
  EXPECT_FALSE(m.count(0x4100));   // no name
  EXPECT_EQ(m.size(), 3u);
}

TEST(AppSymbols, SymFileThenSmb) {
  const auto dir = std::filesystem::temp_directory_path() / ("qw_appsym_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string stem = (dir / "prog").string();
  CZ80Disasm d;
  d.LoadAppSymbols(stem);
  EXPECT_EQ(Decode(d, "C30040").text, "JP  4000");
  std::ofstream(stem + ".smb") << "fromsmb X4000\n";
  d.LoadAppSymbols(stem);
  EXPECT_EQ(Decode(d, "C30040").text, "JP  fromsmb");
  std::ofstream(stem + ".sym") << "fromsym X4000\n";
  d.LoadAppSymbols(stem);
  EXPECT_EQ(Decode(d, "C30040").text, "JP  fromsym");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace calcdbg
