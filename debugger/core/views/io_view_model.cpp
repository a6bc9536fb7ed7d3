/*
 * Keeps one fixed list of port fields, inputs before outputs, and builds the texts by walking it,
 * so the text at an index belongs to the field at that index. Parsing an edit does not touch the
 * machine; the write is a separate step that picks an OUT or an input value by the field's
 * direction.
 */
#include "debugger/core/views/io_view_model.h"

#include <cctype>
#include <cstdio>

namespace calcdbg {

std::string IoField::Label() const {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", port);
  return text;
}

const std::vector<IoField>& IoFields() {
  static const std::vector<IoField> kFields = [] {
    std::vector<IoField> f;
    for (uint8_t p : kInputPorts) f.push_back({p, false});
    for (uint8_t p : kOutputPorts) f.push_back({p, true});
    return f;
  }();
  return kFields;
}

std::vector<std::string> IoFieldTexts(const MachineSnapshot& snap) {
  std::vector<std::string> out;
  for (const IoField& f : IoFields()) {
    uint8_t v = 0;
    // A port outside the snapshot's arrays shows as 00 instead of being read.
    if (f.port < kViewPorts) v = f.output ? snap.portOut[f.port] : snap.portIn[f.port];
    char text[4];
    std::snprintf(text, sizeof text, "%02x", v);
    out.emplace_back(text);
  }
  return out;
}

IoCommit ParseIoField(std::string_view text) {
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {IoCommit::kInvalid, 0};
  if (text.empty()) return {};
  uint32_t v = 0;
  // Later digits were checked above but are dropped: "1F3" gives 0x1F, and "7" gives 0x07.
  for (size_t i = 0; i < text.size() && i < 2; ++i) {
    const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    v = v << 4 | static_cast<uint32_t>(u <= '9' ? u - '0' : u - 'A' + 10);
  }
  return {IoCommit::kWrite, static_cast<uint8_t>(v)};
}

bool ApplyIoField(ViewMachine& machine, const IoField& field, uint8_t value) {
  return field.output ? machine.OutPort(field.port, value) : machine.SetInputValue(field.port, value);
}

}  // namespace calcdbg
