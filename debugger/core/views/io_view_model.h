#pragma once
// The I/O ports view's engine: the 29 input and 23 output fields (the Gilt
// Edition's port list; the other chips read their missing ports as 0 and
// ignore writes), their texts from a snapshot (input values peeked, so a
// refresh changes nothing) and the check an edited field passes when it is
// committed. The widget applies a field on Enter or when it loses the focus,
// never per keystroke, so typing "01" sends one OUT of 0x01.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "debugger/core/views/view_machine.h"

namespace calcdbg {

struct IoField {
  uint8_t port;
  bool output;  // false: an input field (SetInputValue); true: an OUT
  std::string Label() const;  // "0x" and two lower-case digits
};

inline constexpr std::array<uint8_t, 29> kInputPorts = {
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15,
    0x1C, 0x1D, 0x1E, 0x1F, 0x2F, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38};
inline constexpr std::array<uint8_t, 23> kOutputPorts = {
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x0E, 0x0F, 0x10, 0x11, 0x12,
    0x13, 0x14, 0x15, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};
inline constexpr int kInputColumn = 15;   // fields in the first column of each group
inline constexpr std::string_view kInputGroup = "Input Ports or Input/Output Ports";
inline constexpr std::string_view kOutputGroup = "Output Ports";
inline constexpr std::string_view kInvalidInput = "Input invalid.";

// The 52 fields: inputs, then outputs, each first column top to bottom.
const std::vector<IoField>& IoFields();

// "%02x" of each field's value in `snap`.
std::vector<std::string> IoFieldTexts(const MachineSnapshot& snap);

struct IoCommit {
  enum Kind : uint8_t { kNothing, kInvalid, kWrite } kind = kNothing;
  uint8_t value = 0;
};
// Only hex digits, any number of them; the value of at most the first two.
// An empty field writes nothing.
IoCommit ParseIoField(std::string_view text);

// Applies a committed field: SetInputValue or OutPort, once.
bool ApplyIoField(ViewMachine& machine, const IoField& field, uint8_t value);

}  // namespace calcdbg
