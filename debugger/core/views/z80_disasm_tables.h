#pragma once
// The decoder's constant text tables (z80_disasm_tables.cpp).
#include <array>
#include <string>

namespace calcdbg::disasm {

inline constexpr const char* kRegNames[8] = {"B", "C", "D", "E", "H", "L", "(HL)", "A"};
// CB prefix, second byte below 0x40: bits 3-5. Index 6 is the undocumented shift.
inline constexpr const char* kRotations[8] = {"RLC  ", "RRC  ", "RL  ", "RR  ", "SLA  ", "SRA  ", "SR?  ", "SRL  "};
// CB prefix, second byte 0x40 and up: bits 6-7 (1, 2, 3); "%01d" is bits 3-5.
inline constexpr const char* kBitOps[4] = {"", "BIT  %01d,", "RES  %01d,", "SET  %01d,"};
// The indexed accumulator forms, bits 3-5 of the opcode.
inline constexpr const char* kIndexedAcc[8] = {"ADD  A,", "ADC  A,", "SUB  ", "SBC  A,",
                                                "AND  ", "XOR  ", "OR  ", "CP  "};
// DD CB / FD CB: the fourth byte shifted right by 3 (index 6 prints "???  ").
inline constexpr const char* kIndexedBitOps[32] = {
    "RLC  ", "RRC  ", "RL  ", "RR  ", "SLA  ", "SRA  ", "???  ", "SRL  ",
    "BIT  0,", "BIT  1,", "BIT  2,", "BIT  3,", "BIT  4,", "BIT  5,", "BIT  6,", "BIT  7,",
    "RES  0,", "RES  1,", "RES  2,", "RES  3,", "RES  4,", "RES  5,", "RES  6,", "RES  7,",
    "SET  0,", "SET  1,", "SET  2,", "SET  3,", "SET  4,", "SET  5,", "SET  6,", "SET  7,"};

// Main table by first byte ("" for the four prefixes and for 0xEF, which have
// handlers of their own); ED table by second byte ("ED ???" where undefined).
const std::array<std::string, 256>& MainTable();
const std::array<std::string, 256>& EdTable();

}  // namespace calcdbg::disasm
