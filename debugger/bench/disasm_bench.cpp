// Disassembling a whole 16 KB bank as the disassembly view does (decode from
// the first byte to the end, keeping every line's texts), over random bytes
// and with symbol tables loaded. Prints the process CPU time of one bank,
// with wall time beside it, the median of several runs.
//   debugger_disasm_bench [runs]
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "debugger/core/views/z80_disasm.h"
#include "testsupport/bench_timing.h"

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  std::mt19937 rng(1);
  std::vector<uint8_t> bank(0x4000);
  for (uint8_t& b : bank) b = static_cast<uint8_t>(rng());
  calcdbg::CZ80Disasm d;
  std::string inc = ";SYMBOLIC_DEBUG_START\n";
  for (int i = 0; i < 400; ++i) inc += "sym" + std::to_string(i) + " equ " + std::to_string(8000 + i * 7) + "h\n";
  d.OsSymbols().LoadOsSymbolsFromText(inc + ";SYMBOLIC_DEBUG_END\n");
  calcdbg::AppSymbolMap app;
  for (int i = 0; i < 400; ++i) app[static_cast<uint16_t>(0x4000 + i * 31)] = "label" + std::to_string(i);
  d.SetAppSymbols(app);

  testsupport::BenchFigure bank16k;
  size_t lines = 0;
  for (int r = 0; r < runs; ++r) {
    std::vector<std::string> texts, bytes;
    std::vector<uint32_t> keys;
    const testsupport::BenchStopwatch watch;
    for (size_t off = 0; off < bank.size();) {
      d.DisassembleAt(bank, off, static_cast<uint16_t>(0x4000 + off));
      keys.push_back(static_cast<uint32_t>(0x15 << 16 | (0x4000 + off)));
      texts.push_back(d.m_strText);
      bytes.push_back(d.m_strBytes);
      off += static_cast<size_t>(d.m_nLength);
    }
    bank16k.Add(watch.Elapsed());
    lines = texts.size();
  }
  std::printf("disassemble 16 KB bank: %zu lines, %s\n", lines, bank16k.CostText(1e3, "ms").c_str());
  return 0;
}
