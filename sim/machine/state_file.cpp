// The calculator state file: flash, RAM, CPU, LCD and gate array, one after
// the other, little-endian, no header. A file fits only the model whose sizes
// it was written with, so a load checks the exact size first and then loads
// everything or nothing.
#include <cstdio>

#include "platform/files.h"
#include "sim/machine/simulator.h"

namespace sim {

void Simulator::Serialize(platform::Archive& ar) {
  m_flash.Serialize(ar);
  m_ram.Serialize(ar);
  m_cpu.Serialize(ar);
  m_lcd.Serialize(ar);
  m_pGateArray->Serialize(ar);
}

uint32_t Simulator::StateFileSize() {
  return m_flash.GetSize() + m_ram.GetSize() + kCpuSectionBytes + CLcdDriver::kSerializedBytes +
         static_cast<uint32_t>(m_pModel->gateArrayBytes);
}

std::vector<uint8_t> Simulator::SaveState() {
  platform::Archive ar;
  Serialize(ar);
  return ar.Bytes();
}

platform::Result Simulator::LoadState(std::span<const uint8_t> bytes) {
  const uint32_t want = StateFileSize();
  if (bytes.size() != want) {
    char text[160];
    std::snprintf(text, sizeof text, "The state has %zu bytes; a %s calculator state has %u bytes.", bytes.size(),
                  std::string(m_pModel->key).c_str(), want);
    return platform::Result::Fail(text);
  }
  // The size is right, so no section can run short; the copy only guards a
  // section that refuses what it reads.
  std::vector<uint8_t> before = SaveState();
  try {
    platform::Archive ar(bytes);
    Serialize(ar);
  } catch (const platform::ArchiveError& e) {
    platform::Archive undo(before);
    Serialize(undo);
    return platform::Result::Fail(e.what());
  }
  return platform::Result::Ok();
}

platform::Result Simulator::SaveStateFile(const std::string& path) { return platform::ReplaceFile(path, SaveState()); }

platform::Result Simulator::LoadStateFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (platform::Result st = platform::ReadWholeFile(path, platform::UserFile::kStateFile, &bytes); !st.ok()) return st;
  if (platform::Result loaded = LoadState(bytes); !loaded.ok())
    return platform::Result::Fail("\"" + path + "\": " + loaded.message());
  return platform::Result::Ok();
}

}  // namespace sim
