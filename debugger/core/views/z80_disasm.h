#pragma once
// The Z80 decoder every code listing uses (disassembly view, trace log,
// analysis of unaccessed memory): one instruction's bytes become a mnemonic
// text, a length and the bytes as hex. Numbers become names where a table
// knows them: the operating system's (read from the model's include file when
// the decoder is made) and the loaded application's (LoadAppSymbols).
//
// Texts keep the house layout exactly, quirks included ("LD  A,0005" for
// 3E 05, "RET  " with two trailing blanks, "ED ???"): other tools and saved
// trace files compare them byte for byte. The two system-call forms are
// decoded as the program sees them: RST 28h + word is "B_CALL" (3 bytes) and
// CALL 0050h + word is "B_JUMP" (5 bytes); the CPU itself advances 1 and 3.
//
// Names replace the word operand of the three-byte instructions only (and
// the entry of B_CALL and B_JUMP), never displacements, byte operands,
// relative-jump targets or the word of a four-byte ED, DD or FD form ("LD
// IX,8478" stays a number): a word of 8000h or more is looked up in the
// operating system's table, 4000h-7FFFh in the application's, below 4000h
// nowhere; B_CALL and B_JUMP look up the operating system's table always.
//
// One decoder belongs to one thread; the tables are constant.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "debugger/core/views/symbol_table.h"

namespace calcdbg {

class CZ80Disasm {
 public:
  static constexpr int32_t kMaxLength = 5;

  // No operating-system names.
  CZ80Disasm();
  // Reads the include file of `modelKey` from `programFolder` (ending in '/').
  CZ80Disasm(std::string_view modelKey, const std::string& programFolder);

  // The application's labels from `pathWithoutExtension` + ".sym" or ".smb".
  void LoadAppSymbols(const std::string& pathWithoutExtension);
  void SetAppSymbols(AppSymbolMap symbols) { m_appSymbols = std::move(symbols); }
  CSymbolTable& OsSymbols() { return m_osSymbols; }

  // Decodes the instruction at `p`, which must have kMaxLength readable bytes.
  void DisassembleOne(const uint8_t* p, uint16_t address);
  // Decodes the instruction at `offset` of `bytes`; bytes past the end of
  // `bytes` read as `pad` (erased flash), so nothing outside is touched.
  void DisassembleAt(std::span<const uint8_t> bytes, size_t offset, uint16_t address, uint8_t pad = 0xFF);

  // Results of the last decode.
  std::string m_strText;
  int32_t m_nLength = 0;
  std::string m_strBytes;

 private:
  using Handler = void (CZ80Disasm::*)();
  void DecodePlain();
  void DecodeByteOperand();
  void DecodeWordOperand();
  void DecodeCB();
  void DecodeDD() { DecodeIndexed("IX"); }
  void DecodeED();
  void DecodeFD() { DecodeIndexed("IY"); }
  void DecodeIndexed(std::string_view indexName);

  uint8_t ReadByte() { return *m_pCursor++; }
  uint16_t ReadWord();
  // The name standing for a word operand, or empty.
  std::string WordName(uint16_t w) const;
  std::string OsName(uint16_t w) const;

  const uint8_t* m_pCursor = nullptr;
  uint16_t m_wAddress = 0;
  std::array<Handler, 256> m_handlers;
  CSymbolTable m_osSymbols;
  AppSymbolMap m_appSymbols;
};

// The decoder's text tables, for the golden-table test and the views.
std::string_view MainTableText(uint8_t opcode);
std::string_view EdTableText(uint8_t second);

}  // namespace calcdbg
