// Disassembling a whole 16 KB bank as the disassembly view does (decode from
// the first byte to the end, keeping every line's texts), over random bytes
// and with symbol tables loaded. Prints the median of several runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "debugger/core/z80_disasm.h"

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

  std::vector<double> ms;
  size_t lines = 0;
  for (int r = 0; r < runs; ++r) {
    std::vector<std::string> texts, bytes;
    std::vector<uint32_t> keys;
    const auto t0 = std::chrono::steady_clock::now();
    for (size_t off = 0; off < bank.size();) {
      d.DisassembleAt(bank, off, static_cast<uint16_t>(0x4000 + off));
      keys.push_back(static_cast<uint32_t>(0x15 << 16 | (0x4000 + off)));
      texts.push_back(d.m_strText);
      bytes.push_back(d.m_strBytes);
      off += static_cast<size_t>(d.m_nLength);
    }
    const auto t1 = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    lines = texts.size();
  }
  std::sort(ms.begin(), ms.end());
  std::printf("disassemble 16 KB bank: %zu lines, median %.3f ms, min %.3f ms over %d runs\n", lines,
              ms[ms.size() / 2], ms.front(), runs);
  return 0;
}
