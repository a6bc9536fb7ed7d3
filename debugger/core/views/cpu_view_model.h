#pragma once
// The CPU register view's engine: its fields (labels, widths, where each
// value lives), the texts they show, the checks an edited text passes, the
// flag bits and the stack list. The widget lays the fields out and forwards
// edits; the machine is changed through ViewMachine.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "debugger/core/views/view_machine.h"

namespace calcdbg {

enum class CpuField : uint8_t {
  kA, kF, kB, kC, kD, kE, kH, kL,
  kA2, kF2, kB2, kC2, kD2, kE2, kH2, kL2,
  kIX, kIY, kSP, kPC, kTStates,
};
inline constexpr int kCpuFieldCount = 21;

struct CpuFieldInfo {
  CpuField field;
  std::string_view label;
  int digits;  // 2, 4, or 0 for the decimal T-state count
};
const std::vector<CpuFieldInfo>& CpuFields();

inline constexpr std::string_view kByteFieldMessage = "Please enter an two-digit hexidecimal quantity.";
inline constexpr std::string_view kWordFieldMessage = "Please enter an Four-digit hexidecimal quantity.";
inline constexpr std::string_view kTStatesMessage = "Please enter a positive integer.";
inline constexpr std::string_view kResetQuestion = "Are you sure you want to reset?";
inline constexpr std::string_view kResetButton = "Reset Z80 registers and gatearray's output ports";

struct FlagBox {
  std::string_view label;
  uint8_t bit;
};
// Sign, Zero, Half-Carry, Parity/Overflow, Add/Sub, Carry.
const std::vector<FlagBox>& FlagBoxes();

uint32_t GetField(const CpuRegisters& r, CpuField f);
void SetField(CpuRegisters& r, CpuField f, uint32_t value);
// "%2.2lX", "%4.4lX" or "%lu".
std::string FieldText(const CpuRegisters& r, CpuField f);

struct FieldParse {
  std::optional<uint32_t> value;  // none: invalid, show `message`
  std::string_view message;
};
// An edited text: empty is 0; up to 2 (4) hex digits in either case; the
// T-state count a decimal number that fits 32 bits.
FieldParse ParseField(CpuField f, std::string_view text);

// "%04X : 0x%04X" from SP up to 0xFFFF in steps of 2 (none when SP is 0);
// the word at 0xFFFF (odd SP) takes its high byte from 0x0000, as a POP
// there would.
std::vector<std::string> StackLines(const MachineSnapshot& snap);

}  // namespace calcdbg
