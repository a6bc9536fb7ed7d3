#pragma once
// Shared helpers for the machine tests: building a machine with our own
// firmware, the firmware's symbols, booting it to its idle loop, and reading
// text cells back off the LCD with the firmware's own font.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "firmware/firmware_paths.h"
#include "sim/machine/simulator.h"

namespace simtest {

// The "name equ 1234h" lines of a firmware include file.
inline std::map<std::string, uint32_t> ReadSymbols(std::string_view path) {
  std::map<std::string, uint32_t> out;
  std::ifstream in{std::string(path)};
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string name, equ, value;
    if (!(words >> name >> equ >> value) || equ != "equ" || value.empty() || value.back() != 'h') continue;
    out[name] = static_cast<uint32_t>(std::stoul(value.substr(0, value.size() - 1), nullptr, 16));
  }
  return out;
}

struct Firmware {
  const firmware::DefaultFirmware* files = nullptr;
  std::map<std::string, uint32_t> symbols;
  uint32_t operator[](const std::string& name) const {
    auto it = symbols.find(name);
    if (it == symbols.end()) ADD_FAILURE() << "firmware symbol " << name << " is missing";
    return it == symbols.end() ? 0 : it->second;
  }
};

inline Firmware FirmwareFor(std::string_view modelKey) {
  Firmware fw;
  fw.files = firmware::FindDefaultFirmware(modelKey);
  if (fw.files) fw.symbols = ReadSymbols(fw.files->incPath);
  return fw;
}

// A machine of the model with our firmware loaded (not yet run).
inline std::unique_ptr<sim::Simulator> MachineWithFirmware(std::string_view modelKey) {
  auto sim = sim::Simulator::Create(modelKey);
  const auto* files = firmware::FindDefaultFirmware(modelKey);
  if (!sim || !files) return nullptr;
  if (const platform::Result loaded = sim->LoadOperatingSystemFile(std::string(files->hexPath)); !loaded.ok()) {
    ADD_FAILURE() << loaded.message();
    return nullptr;
  }
  return sim;
}

// Steps until the CPU sleeps in the idle loop's HALT; false after maxSteps.
inline bool RunToIdle(sim::Simulator& sim, const Firmware& fw, uint32_t maxSteps = 3000000) {
  // The idle loop sleeps in the HALT at idle_halt between interrupts.
  const uint16_t idle = static_cast<uint16_t>(fw["idle_halt"]);
  for (uint32_t i = 0; i < maxSteps; ++i) {
    if (sim.m_cpu.m_bHalted && sim.m_cpu.m_PC == idle) return true;
    if (sim.Step() == 0) {
      ADD_FAILURE() << sim.m_cpu.InvalidInstructionMessage();
      return false;
    }
  }
  return false;
}

// A machine of the model with our firmware, run to its idle loop with fast
// HALTs (so the tests step through idle time without sleeping); null, with a
// failure recorded, when it does not get there.
inline std::unique_ptr<sim::Simulator> BootedMachine(std::string_view modelKey, const Firmware& fw) {
  auto sim = MachineWithFirmware(modelKey);
  if (!sim) return nullptr;
  sim->m_cpu.m_bHaltFast = 1;
  if (!RunToIdle(*sim, fw)) {
    ADD_FAILURE() << "the firmware does not reach its idle loop";
    return nullptr;
  }
  return sim;
}

// Steps n times (the machine must stay valid).
inline void Run(sim::Simulator& sim, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) ASSERT_NE(sim.Step(), 0) << sim.m_cpu.InvalidInstructionMessage();
}

// A key press as key playback makes it: the press steps the machine on this
// thread until the firmware has read the key; then `after` more steps, as
// between a person's key presses (the firmware takes the ON key again only
// after a tick saw it released).
inline void PlayKey(sim::Simulator& sim, int32_t code, uint32_t after = 30000) {
  sim.SetPlayMode(1);
  sim.SetPlaying(true);
  sim.PressKey(code);
  sim.SetPlaying(false);
  Run(sim, after);
}

// RAM byte at a Z80 address of the firmware's map (RAM page 1 at 8000h,
// page 0 at C000h).
inline uint8_t Ram(sim::Simulator& sim, uint32_t address) {
  const uint32_t offset = address >= 0xC000 ? address - 0xC000 : address - 0x8000 + 0x4000;
  return sim.m_ram.Peek(offset);
}
inline uint32_t Ram32(sim::Simulator& sim, uint32_t address) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | Ram(sim, address + static_cast<uint32_t>(i));
  return v;
}

// The 6x8 dots of a text cell, one 6-bit row value per dot row.
inline std::array<uint8_t, 8> Cell(const sim::CLcdDriver& lcd, int line, int column) {
  std::array<uint8_t, 8> rows{};
  for (int y = 0; y < 8; ++y) {
    uint8_t v = 0;
    for (int x = column * 6; x < column * 6 + 6; ++x) {
      const int dotY = line * 8 + y;
      const uint8_t byte = lcd.PictureByte(dotY * sim::CLcdDriver::kStride + x / 8);
      v = static_cast<uint8_t>(v << 1 | ((byte >> (7 - x % 8)) & 1));
    }
    rows[static_cast<size_t>(y)] = v;
  }
  return rows;
}

// The firmware's glyph of a character, read from its image in flash page 0.
inline std::array<uint8_t, 8> Glyph(sim::Simulator& sim, const Firmware& fw, char c) {
  std::array<uint8_t, 8> rows{};
  const uint32_t base = fw["font_glyphs"] + 8 * static_cast<uint32_t>(static_cast<uint8_t>(c) - 0x20);
  for (uint32_t i = 0; i < 8; ++i) rows[i] = sim.m_flash.Peek(base + i);
  return rows;
}

// The text of a line, read with the firmware's font ('#' for an unknown cell;
// inverse cells read as their plain character).
inline std::string LineText(sim::Simulator& sim, const Firmware& fw, int line) {
  std::map<std::array<uint8_t, 8>, char> font;
  const uint32_t count = fw["FONT_COUNT"];
  for (uint32_t i = 0; i < count && i < 0x5F; ++i) {
    const char c = static_cast<char>(0x20 + i);
    font.emplace(Glyph(sim, fw, c), c);
  }
  std::string text;
  for (int col = 0; col < 16; ++col) {
    auto rows = Cell(sim.m_lcd, line, col);
    auto it = font.find(rows);
    if (it == font.end()) {
      for (auto& r : rows) r ^= 0x3F;
      it = font.find(rows);
    }
    text += it == font.end() ? '#' : it->second;
  }
  return text;
}

}  // namespace simtest
