// The debugger's code images and symbol files: the module loader over the
// bytes read as a debug-record file and as Intel HEX text (with or without
// the flash-file header), the include-file and symbol-file readers over them
// as text, and the disassembler walking them as code. Tables are no larger
// than the file could fill, records hold the bytes they say, a second load of
// the same bytes gives the same result (nothing leaks from the load before),
// and every decoded instruction is 1 to 5 bytes with its bytes as hex.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "debugger/core/loading/module_loader.h"
#include "debugger/core/views/symbol_table.h"
#include "debugger/core/views/z80_disasm.h"
#include "fuzz/fuzz_check.h"

namespace {

void CheckLoad(std::span<const uint8_t> bytes, std::string_view ext) {
  calcdbg::CLoadMod loader;
  const bool ok = loader.LoadFromBytes(bytes, ext);
  for (const calcdbg::LoadRecord& r : loader.GetRecords()) FUZZ_CHECK(r.length == r.data.size());
  // A table is never larger than the records the file could still hold (a
  // 32-bit entry count from the file allocates no more).
  FUZZ_CHECK(loader.LineTable().size() * 7 <= bytes.size());
  FUZZ_CHECK(loader.SymbolTable().size() * 9 <= bytes.size());
  for (const calcdbg::SymbolEntry& s : loader.SymbolTable()) FUZZ_CHECK(s.name.size() <= calcdbg::CLoadMod::kMaxName);
  for (const std::string& n : loader.SourceNames()) FUZZ_CHECK(n.find('\0') == std::string::npos);
  FUZZ_CHECK(loader.m_nAppPages >= 1 || loader.m_bApplication);
  if (ext == "sld" && ok) FUZZ_CHECK(static_cast<size_t>(loader.m_nRecords) == loader.GetRecords().size());
  const std::vector<calcdbg::LoadRecord> first = loader.GetRecords();
  const std::string name = loader.GetAppName();
  FUZZ_CHECK(loader.LoadFromBytes(bytes, ext) == ok);
  FUZZ_CHECK(loader.GetRecords() == first);
  FUZZ_CHECK(loader.GetAppName() == name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  CheckLoad(bytes, "sld");
  CheckLoad(bytes, "hex");

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  calcdbg::CSymbolTable os;
  os.LoadOsSymbolsFromText(text);
  for (const auto& [address, label] : calcdbg::ParseAppSymbols(text)) FUZZ_CHECK(!label.empty());

  // Every start the listing would take, from the first byte on.
  calcdbg::CZ80Disasm disasm;
  for (size_t offset = 0; offset < size;) {
    disasm.DisassembleAt(bytes, offset, static_cast<uint16_t>(offset));
    FUZZ_CHECK(disasm.m_nLength >= 1 && disasm.m_nLength <= calcdbg::CZ80Disasm::kMaxLength);
    FUZZ_CHECK(disasm.m_strBytes.size() == 2 * static_cast<size_t>(disasm.m_nLength));
    offset += static_cast<size_t>(disasm.m_nLength);
  }
  return 0;
}
