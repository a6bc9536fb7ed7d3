// z80vectors DIR: runs every single-instruction reference vector in DIR on the
// flat 64 KB bus, prints each failing test by name and ends with
// "N passed, N failed". Exit code 0 only when nothing failed.
//
// The vectors were measured on a real chip. Where this CPU is meant to differ
// from the chip, the difference is masked in kExceptions below, with its
// reason; nothing else is excused.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "sim/cpu/cz80.h"
#include "sim/cpu/flat_bus.h"
#include "sim/cpu/vectors/vector_file.h"

namespace fs = std::filesystem;
using namespace z80vectors;

namespace {

// Which opcode a vector file is for: "3e", "cb46", "ed44", "dd09", "ddcb06".
struct OpKey {
  // -1 marks a file name that names no opcode; main leaves such files out.
  int page = -1;
  uint8_t op = 0;
};

// The stem must be exactly a prefix plus two characters, so "ddcb06" cannot be taken for the dd
// page, and a bare "cb" is opcode 0xCB of the main page.
OpKey KeyOf(const std::string& stem) {
  auto hex = [](const std::string& s) { return static_cast<uint8_t>(std::stoul(s, nullptr, 16)); };
  static const struct { const char* prefix; int page; } kPrefixes[] = {
      {"ddcb", sim::Cz80::kDDCB}, {"fdcb", sim::Cz80::kFDCB}, {"cb", sim::Cz80::kCB},
      {"ed", sim::Cz80::kED},     {"dd", sim::Cz80::kDD},     {"fd", sim::Cz80::kFD}};
  OpKey k;
  try {
    for (const auto& p : kPrefixes) {
      const std::string pre = p.prefix;
      if (stem.size() == pre.size() + 2 && stem.compare(0, pre.size(), pre) == 0) {
        k.page = p.page;
        k.op = hex(stem.substr(pre.size()));
        return k;
      }
    }
    if (stem.size() == 2) {
      k.page = sim::Cz80::kMain;
      k.op = hex(stem);
    }
  } catch (const std::exception&) {
    // For a stem like "edzz" the page is already set when stoul throws, so it has to be taken
    // back.
    k.page = -1;
  }
  return k;
}

// Things compared besides the register fields.
enum Extra : int { kTStates = kRegFields, kPortHigh, kTargets };

struct Exception {
  const char* what;
  bool (*applies)(OpKey, const Vector&);
  // A Field index or an Extra value; the two share one numbering, so registers, T-states and port
  // numbers use the same lookup.
  int target;
  uint16_t mask;  // bits of the target that are not compared
  const char* reason;
};

bool Any(OpKey, const Vector&) { return true; }
// Opcodes 0x40 to 0x7F of the three CB pages.
bool IsBit(OpKey k, const Vector&) {
  return (k.page == sim::Cz80::kCB || k.page == sim::Cz80::kDDCB || k.page == sim::Cz80::kFDCB) && (k.op >> 6) == 1;
}
// The mask ignores bits 4, 3 and 0, which leaves exactly A2, A3, AA, AB, B2, B3, BA and BB.
bool IsBlockIO(OpKey k, const Vector&) { return k.page == sim::Cz80::kED && (k.op & 0xE6) == 0xA2; }
bool IsHalt(OpKey k, const Vector&) { return k.page == sim::Cz80::kMain && k.op == 0x76; }
// The IFF2 differences show only when the two flip-flops differ.
bool IffsDiffer(const Vector& v) { return v.initial[kIFF1] != v.initial[kIFF2]; }
bool IsLdAIR(OpKey k, const Vector& v) {
  return k.page == sim::Cz80::kED && (k.op == 0x57 || k.op == 0x5F) && IffsDiffer(v);
}
bool IsRetnReti(OpKey k, const Vector& v) {
  return k.page == sim::Cz80::kED && (k.op == 0x45 || k.op == 0x4D) && IffsDiffer(v);
}
// Applies only when IFF2 starts at a value the opcode would change on the chip: 0 for EI, 1 for
// DI. Otherwise IFF2 is still compared.
bool IsDiEiChangingIff2(OpKey k, const Vector& v) {
  return k.page == sim::Cz80::kMain && (k.op == 0xF3 || k.op == 0xFB) && v.initial[kIFF2] != (k.op == 0xFB);
}

const Exception kExceptions[] = {
    {"every instruction", Any, kF, 0x28,
     "flag bits 5 and 3 are not computed; they keep what POP AF, EX AF,AF' or the CPU view put there"},
    {"every port access", Any, kPortHigh, 0xFF00,
     "port numbers are 8 bits (C or n); B or A does not form a high address byte"},
    {"BIT b,m", IsBit, kF, sim::Cz80::kFlagS | sim::Cz80::kFlagPV, "BIT leaves S and P/V unchanged"},
    {"INI IND OUTI OUTD INIR INDR OTIR OTDR", IsBlockIO, kF, 0xFF & ~sim::Cz80::kFlagZ,
     "block I/O sets Z from B and N to 1 and leaves the rest; the chip derives S, H, P/V, N, C from the byte"},
    {"LD A,I  LD A,R (IFF1 != IFF2)", IsLdAIR, kF, sim::Cz80::kFlagPV, "P/V copies IFF1; the chip copies IFF2"},
    {"RETN RETI (IFF1 != IFF2)", IsRetnReti, kIFF1, 0xFF,
     "RETN and RETI leave IFF1 alone; the chip copies IFF2 into it"},
    {"DI EI", IsDiEiChangingIff2, kIFF2, 0xFF, "DI and EI change IFF1 only; the chip sets IFF2 with it"},
    {"HALT", IsHalt, kPC, 0xFFFF, "HALT stays on its own opcode until an interrupt; the vector leaves it"},
    {"HALT", IsHalt, kTStates, 0xFFFF, "a HALT step counts 50,000 T-states (4 with HALT-fast)"},
};

// Masks of all matching rows add up: for a BIT opcode, F loses bits 5 and 3 from the first row and
// S and P/V from its own. A result of 0 means every bit is compared.
uint16_t MaskFor(OpKey k, const Vector& v, int target) {
  uint16_t m = 0;
  for (const auto& e : kExceptions)
    if (e.target == target && e.applies(k, v)) m |= e.mask;
  return m;
}

// Indexed by Field and then Extra, so the order must follow those enums.
const char* const kFieldNames[kTargets] = {"PC", "SP", "A", "F", "B", "C", "D", "E", "H", "L", "I",
                                           "R", "IM", "IFF1", "IFF2", "IX", "IY", "AF'", "BC'",
                                           "DE'", "HL'", "T-states", "port"};

void LoadRegs(sim::Cz80& cpu, const uint16_t (&r)[kRegFields]) {
  cpu.m_PC = r[kPC];
  cpu.m_SP = r[kSP];
  // Maps file order to the CPU's own register indices. The loop relies on kA to kL being
  // consecutive in Field.
  const int order[] = {sim::Cz80::A, sim::Cz80::F, sim::Cz80::B, sim::Cz80::C, sim::Cz80::D, sim::Cz80::E, sim::Cz80::H, sim::Cz80::L};
  for (int i = 0; i < 8; ++i) cpu.m_reg[order[i]] = static_cast<uint8_t>(r[kA + i]);
  cpu.m_I = static_cast<uint8_t>(r[kI]);
  cpu.SetR(static_cast<uint8_t>(r[kR]));
  cpu.m_IM = static_cast<uint8_t>(r[kIM]);
  cpu.m_IFF1 = static_cast<uint8_t>(r[kIFF1]);
  cpu.m_IFF2 = r[kIFF2];
  cpu.m_IX = r[kIX];
  cpu.m_IY = r[kIY];
  for (int p = 0; p < 4; ++p) {
    const uint16_t v = r[kAF2 + p];
    // AF' goes to the A and F slots; for p = 1, 2, 3 the pairs BC', DE' and HL' go to slots 0/1,
    // 2/3 and 4/5.
    const int hi = p == 0 ? sim::Cz80::A : p * 2 - 2, lo = p == 0 ? sim::Cz80::F : p * 2 - 1;
    cpu.m_altReg[hi] = static_cast<uint8_t>(v >> 8);
    cpu.m_altReg[lo] = static_cast<uint8_t>(v);
  }
  // The vector has no field for the halted state, and one CPU object runs all vectors, so a HALT
  // test must not carry over into the next.
  cpu.m_bHalted = 0;
}

// The mirror of LoadRegs: both must use the same register order and alternate slots, or untouched
// registers would show up as differences.
void SaveRegs(const sim::Cz80& cpu, uint16_t (&r)[kRegFields]) {
  r[kPC] = cpu.m_PC;
  r[kSP] = cpu.m_SP;
  const int order[] = {sim::Cz80::A, sim::Cz80::F, sim::Cz80::B, sim::Cz80::C, sim::Cz80::D, sim::Cz80::E, sim::Cz80::H, sim::Cz80::L};
  for (int i = 0; i < 8; ++i) r[kA + i] = cpu.m_reg[order[i]];
  r[kI] = cpu.m_I;
  r[kR] = cpu.GetR();
  r[kIM] = cpu.m_IM;
  r[kIFF1] = cpu.m_IFF1;
  r[kIFF2] = static_cast<uint16_t>(cpu.m_IFF2);
  r[kIX] = cpu.m_IX;
  r[kIY] = cpu.m_IY;
  for (int p = 0; p < 4; ++p) {
    const int hi = p == 0 ? sim::Cz80::A : p * 2 - 2, lo = p == 0 ? sim::Cz80::F : p * 2 - 1;
    r[kAF2 + p] = static_cast<uint16_t>((cpu.m_altReg[hi] << 8) | cpu.m_altReg[lo]);
  }
}

std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%x", v);
  return b;
}

class Runner {
 public:
  Runner() {
    cpu_.m_pHardware = &bus_;
    // Run judges port accesses and stray writes from these logs, so both must be on before the
    // first vector.
    bus_.m_bLogPorts = true;
    bus_.m_bLogWrites = true;
  }

  // Runs one vector; returns "" when it passes, else what differed.
  std::string Run(const Vector& v, OpKey key) {
    // Clears only the addresses the previous vector loaded, expected or wrote, so each vector
    // starts from its own bytes on zeroed memory without a 64 KB fill.
    for (uint16_t a : touched_) bus_.m_mem[a] = 0;
    touched_.clear();
    for (const auto& m : v.memBefore) {
      bus_.m_mem[m.addr] = m.value;
      touched_.push_back(m.addr);
    }
    bus_.m_portIn.fill(0);
    // Inputs are keyed by the low byte of the port: e3f9=9br puts 0x9B at index 0xF9. If two reads
    // share a low byte, the later one in the list supplies the value.
    for (const auto& p : v.ports)
      if (!p.write) bus_.m_portIn[p.port & 0xFF] = p.value;
    // Emptied before the step so that the logs hold the accesses of this one instruction.
    bus_.m_portLog.clear();
    bus_.m_writeLog.clear();
    LoadRegs(cpu_, v.initial);

    cpu_.Step();

    std::string diff;
    auto note = [&](const std::string& s) { diff += (diff.empty() ? "" : ", ") + s; };
    uint16_t got[kRegFields];
    SaveRegs(cpu_, got);
    for (int i = 0; i < kRegFields; ++i) {
      // The XOR keeps the differing bits and the inverted mask drops the excused ones: F of 0x28
      // against 0x00 passes under mask 0x28, while 0x29 is reported.
      if ((got[i] ^ v.final[i]) & ~MaskFor(key, v, i))
        note(std::string(kFieldNames[i]) + " " + Hex(got[i]) + " want " + Hex(v.final[i]));
    }
    // The mask is widened before it is inverted, so bits above 15 are compared even when the
    // 16-bit mask is full.
    if ((cpu_.GetInstrTStates() ^ v.tstates) & ~static_cast<uint32_t>(MaskFor(key, v, kTStates)))
      note("T-states " + std::to_string(cpu_.GetInstrTStates()) + " want " + std::to_string(v.tstates));
    std::set<uint16_t> expected;
    for (const auto& m : v.memAfter) {
      expected.insert(m.addr);
      touched_.push_back(m.addr);
      if (bus_.m_mem[m.addr] != m.value)
        note("mem " + Hex(m.addr) + " " + Hex(bus_.m_mem[m.addr]) + " want " + Hex(m.value));
    }
    // The loop above checks values at the listed addresses; this one catches writes anywhere else,
    // even those that leave the byte as it was.
    for (uint16_t a : bus_.m_writeLog) {
      touched_.push_back(a);
      if (!expected.count(a)) note("unexpected write to " + Hex(a));
    }
    ComparePorts(v, key, note);
    return diff;
  }

 private:
  template <class Note>
  void ComparePorts(const Vector& v, OpKey key, Note& note) {
    // Under the port exception this is 0x00FF, so e3f9 and 00f9 count as the same port.
    const uint16_t keep = static_cast<uint16_t>(~MaskFor(key, v, kPortHigh));
    // With unequal counts the accesses cannot be paired by position, and the loop below would
    // index past the shorter list.
    if (bus_.m_portLog.size() != v.ports.size()) {
      note("port accesses " + std::to_string(bus_.m_portLog.size()) + " want " +
           std::to_string(v.ports.size()));
      return;
    }
    for (size_t i = 0; i < v.ports.size(); ++i) {
      const auto& want = v.ports[i];
      const auto& got = bus_.m_portLog[i];
      if (got.write != want.write || ((got.port ^ want.port) & keep) || got.value != want.value)
        note(std::string("port ") + (got.write ? "out " : "in ") + Hex(got.port) + "=" + Hex(got.value) +
             " want " + (want.write ? "out " : "in ") + Hex(want.port) + "=" + Hex(want.value));
    }
  }

  sim::FlatBus bus_;
  sim::Cz80 cpu_;
  // Addresses to zero before the next vector; duplicates do no harm.
  std::vector<uint16_t> touched_;
};

}  // namespace

// Returns 1 for wrong usage or for any failure, 2 when the directory cannot be read or holds no
// vector files, and 0 when everything passed.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: z80vectors DIRECTORY\n");
    return 1;
  }
  const fs::path dir = argv[1];
  std::error_code ec;
  std::vector<fs::path> files;
  // With `ec`, a directory that cannot be opened gives an empty loop instead of an exception, so
  // the error is checked afterwards.
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const auto& p = entry.path();
    if (p.extension() == ".txt" && KeyOf(p.stem().string()).page >= 0) files.push_back(p);
  }
  if (ec) {
    std::fprintf(stderr, "z80vectors: cannot read directory %s: %s\n", dir.c_str(), ec.message().c_str());
    return 2;
  }
  // Treated as an error so that a wrong directory does not end as "0 failed" with exit code 0.
  if (files.empty()) {
    std::fprintf(stderr, "z80vectors: no vector files in %s\n", dir.c_str());
    return 2;
  }
  // Directory order is unspecified; sorting keeps the output the same from run to run.
  std::sort(files.begin(), files.end());

  Runner runner;
  long passed = 0, failed = 0;
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<Vector> vectors;
    const platform::Result parsed = in ? ParseVectorFile(text.str(), vectors) : platform::Result::Fail("cannot open");
    // An unreadable file counts as one failure and none of its vectors run, not even those parsed
    // before the bad line.
    if (!parsed.ok()) {
      std::printf("%s: unreadable: %s\n", path.filename().c_str(), parsed.message().c_str());
      ++failed;
      continue;
    }
    // The opcode comes from the file name, not from the vector, so the exceptions that apply to a
    // test depend on the file it sits in.
    const OpKey key = KeyOf(path.stem().string());
    for (const auto& v : vectors) {
      const std::string diff = runner.Run(v, key);
      if (diff.empty()) {
        ++passed;
      } else {
        ++failed;
        std::printf("FAIL %s: %s\n", v.name.c_str(), diff.c_str());
      }
    }
  }
  std::printf("%ld passed, %ld failed\n", passed, failed);
  return failed ? 1 : 0;
}
