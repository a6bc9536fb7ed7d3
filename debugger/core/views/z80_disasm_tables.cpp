// The decoder's constant texts: the main table by first byte, the table after
// the ED prefix, and the name lists the CB, DD and FD forms are built from.
#include "debugger/core/views/z80_disasm_tables.h"

#include <array>
#include <string>

namespace calcdbg::disasm {

namespace {

// First bytes 0x00-0x3F and 0xC0-0xFF; 0x40-0xBF are built from the register
// names below; the prefixes have handlers of their own ("").
constexpr const char* kMainLow[64] = {
    "NOP", "LD  BC,%04X", "LD  (BC),A", "INC  BC", "INC  B", "DEC  B", "LD  B,%02X", "RLCA  ",
    "EX  AF,AF'", "ADD  HL,BC", "LD  A,(BC)", "DEC  BC", "INC  C", "DEC  C", "LD  C,%02X", "RRCA  ",
    "DJNZ  %04X", "LD  DE,%04X", "LD  (DE),A", "INC  DE", "INC  D", "DEC  D", "LD  D,%02X", "RLA  ",
    "JR  %04X", "ADD  HL,DE", "LD  A,(DE)", "DEC  DE", "INC  E", "DEC  E", "LD  E,%02X", "RRA  ",
    "JR  NZ,%04X", "LD  HL,%04X", "LD  (%04X),HL", "INC  HL", "INC  H", "DEC  H", "LD  H,%02X", "DAA  ",
    "JR  Z,%04X", "ADD  HL,HL", "LD  HL,(%04X)", "DEC  HL", "INC  L", "DEC  L", "LD  L,%02X", "CPL  ",
    "JR  NC,%04X", "LD  SP,%04X", "LD  (%04X),A", "INC  SP", "INC  (HL)", "DEC  (HL)", "LD  (HL),%02X", "SCF  ",
    "JR  C,%04X", "ADD  HL,SP", "LD  A,(%04X)", "DEC  SP", "INC  A", "DEC  A", "LD  A,%04X", "CCF  ",
};
// Indexed by opcode minus 0xC0: CDh is entry 13, "CALL  %04X". The RST operands are hexadecimal,
// so FFh reads "RST  38".
constexpr const char* kMainHigh[64] = {
    "RET  NZ", "POP  BC", "JP  NZ,%04X", "JP  %04X", "CALL  NZ,%04X", "PUSH  BC", "ADD  A,%02X", "RST  0",
    "RET  Z", "RET  ", "JP  Z,%04X", "", "CALL  Z,%04X", "CALL  %04X", "ADC  A,%02X", "RST  8",
    "RET  NC", "POP  DE", "JP  NC,%04X", "OUT  (%02X),A", "CALL  NC,%04X", "PUSH  DE", "SUB  %02X", "RST  10",
    "RET  C", "EXX  ", "JP  C,%04X", "IN  A,(%02X)", "CALL  C,%04X", "", "SBC  A,%02X", "RST  18",
    "RET  PO", "POP  HL", "JP  PO,%04X", "EX  (SP),HL", "CALL  PO,%04X", "PUSH  HL", "AND  %02X", "RST  20",
    "RET  PE", "JP  (HL)", "JP  PE,%04X", "EX  DE,HL", "CALL  PE,%04X", "", "XOR  %02X", "",
    "RET  P", "POP  AF", "JP  P,%04X", "DI  ", "CALL  P,%04X", "PUSH  AF", "OR  %02X", "RST  30",
    "RET  M", "LD  SP,HL", "JP  M,%04X", "EI  ", "CALL  M,%04X", "", "CP  %02X", "RST  38",
};

// ED second bytes 0x40-0x7F and 0xA0-0xBF; "" is "ED ???".
constexpr const char* kEdMiddle[64] = {
    "IN  B,(C)", "OUT  (C),B", "SBC  HL,BC", "LD  (%04X),BC", "NEG", "RETN", "IM  0", "LD  I,A",
    "IN  C,(C)", "OUT  (C),C", "ADC  HL,BC", "LD  BC,(%04X)", "", "RETI", "", "LD  R,A",
    "IN  D,(C)", "OUT  (C),D", "SBC  HL,DE", "LD  (%04X),DE", "", "", "IM  1", "LD  A,I",
    "IN  E,(C)", "OUT  (C),E", "ADC  HL,DE", "LD  DE,(%04X)", "", "", "IM  2", "LD  A,R",
    "IN  H,(C)", "OUT  (C),H", "SBC  HL,HL", "LD  (%04X),HL", "", "", "", "RRD",
    "IN  L,(C)", "OUT  (C),L", "ADC  HL,HL", "LD  HL,(%04X)", "", "", "", "RLD",
    "IN  ?,(C)", "", "SBC  HL,SP", "LD  (%04X),SP", "", "", "", "",
    "IN  A,(C)", "OUT  (C),A", "ADC  HL,SP", "LD  SP,(%04X)", "", "", "", "",
};
// Indexed by second byte minus 0xA0, so ED B0 is entry 16, "LDIR".
constexpr const char* kEdBlock[32] = {
    "LDI", "CPI", "INI", "OUTI", "", "", "", "",
    "LDD", "CPD", "IND", "OUTD", "", "", "", "",
    "LDIR", "CPIR", "INIR", "OTIR", "", "", "", "",
    "LDDR", "CPDR", "INDR", "OTDR", "", "", "", "",
};

// Indexed by bits 3-5 of opcodes 0x80-0xBF. These forms leave out the accumulator, so 80h prints
// "ADD  B" while the immediate form C6h prints "ADD  A,".
constexpr const char* kAccOps[8] = {"ADD  ", "ADC  ", "SUB  ", "SBC  ", "AND  ", "XOR  ", "OR  ", "CP  "};

// The quarters 0x00-0x3F and 0xC0-0xFF are copied with their placeholders intact for Format; the
// half between them is regular enough to compute.
std::array<std::string, 256> BuildMain() {
  std::array<std::string, 256> t;
  for (int i = 0; i < 64; ++i) {
    t[i] = kMainLow[i];
    t[0xC0 + i] = kMainHigh[i];
  }
  // Bits 3-5 are the target and bits 0-2 the source: 78h gives 7 and 0, "LD  A,B". 76h would come
  // out as a load from (HL) to (HL), but that code is HALT.
  for (int op = 0x40; op < 0x80; ++op)
    t[op] = op == 0x76 ? "HALT  " : "LD  " + std::string(kRegNames[(op >> 3) & 7]) + "," + kRegNames[op & 7];
  // For BEh, bits 3-5 are 7 and the low bits 6, which gives "CP  (HL)".
  for (int op = 0x80; op < 0xC0; ++op) t[op] = std::string(kAccOps[(op >> 3) & 7]) + kRegNames[op & 7];
  return t;
}

std::array<std::string, 256> BuildEd() {
  std::array<std::string, 256> t;
  // Every entry gets the undefined text first; the loops below then overwrite only those with a
  // mnemonic, so gaps in the lists and the ranges they don't cover keep it.
  for (auto& s : t) s = "ED ???";
  for (int i = 0; i < 64; ++i)
    if (*kEdMiddle[i]) t[0x40 + i] = kEdMiddle[i];
  for (int i = 0; i < 32; ++i)
    if (*kEdBlock[i]) t[0xA0 + i] = kEdBlock[i];
  return t;
}

}  // namespace

// Built on the first call and kept until the program ends, so views into its strings stay valid.
// The language makes this first initialisation safe when several threads arrive together.
const std::array<std::string, 256>& MainTable() {
  static const std::array<std::string, 256> t = BuildMain();
  return t;
}

// DecodeED looks for a '%' in these entries to decide whether a word follows, so adding or
// removing a placeholder also changes the decoded length.
const std::array<std::string, 256>& EdTable() {
  static const std::array<std::string, 256> t = BuildEd();
  return t;
}

}  // namespace calcdbg::disasm
