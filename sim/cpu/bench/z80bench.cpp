// z80bench [seconds]: runs a fixed Z80 workload (loads, ALU, branches, calls,
// a block move, indexed and bit instructions), one Step per instruction as the
// run thread does, and prints emulated MHz: T-states per second of host time
// / 1e6. Two buses: the flat 64 KB test bus, and a paged bus that does the
// per-byte work a calculator's gate array does (bank lookup, watch-flag test,
// flash write refusal, interrupt countdown), as an early estimate of the
// speed through the real hardware. Build with -DCMAKE_BUILD_TYPE=Release.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sim/cpu/cz80.h"
#include "sim/cpu/flat_bus.h"
#include "sim/hardware/gatearray.h"
#include "sim/hardware/mem_store.h"

namespace {

// Just enough of an assembler for one program: bytes at the current address.
struct Code {
  std::vector<uint8_t> bytes;
  uint16_t Here() const { return static_cast<uint16_t>(bytes.size()); }
  void Op(std::initializer_list<uint8_t> b) { bytes.insert(bytes.end(), b); }
  void Word(uint8_t op, uint16_t nn) { Op({op, static_cast<uint8_t>(nn), static_cast<uint8_t>(nn >> 8)}); }
  void Rel(uint8_t op, uint16_t target) {
    Op({op, static_cast<uint8_t>(target - (Here() + 2))});
  }
};

std::vector<uint8_t> Workload() {
  Code c;
  c.Word(0xC3, 0);  // JP main, patched below
  const uint16_t sub = c.Here();
  c.Op({0xC5, 0x47, 0xCB, 0x38, 0xCB, 0x11, 0xC1, 0xC9});  // PUSH BC; LD B,A; SRL B; RL C; POP BC; RET
  const uint16_t main = c.Here();
  c.bytes[1] = static_cast<uint8_t>(main);
  c.bytes[2] = static_cast<uint8_t>(main >> 8);
  c.Word(0x31, 0xFF00);  // LD SP,0xFF00
  const uint16_t outer = c.Here();
  c.Word(0x21, 0x8000);  // LD HL,0x8000
  c.Word(0x11, 0xA000);  // LD DE,0xA000
  c.Op({0x06, 100});     // LD B,100
  const uint16_t loop = c.Here();
  c.Op({0x7E, 0x81, 0xEE, 0x5A, 0x12, 0x23, 0x13, 0x4F});  // LD A,(HL); ADD A,C; XOR 5A; LD (DE),A; INC HL; INC DE; LD C,A
  c.Op({0xE6, 0x0F, 0xFE, 0x07, 0x20, 0x01, 0x0C});        // AND 0F; CP 7; JR NZ,+1; INC C
  c.Word(0xCD, sub);                                        // CALL sub
  c.Rel(0x10, loop);                                        // DJNZ loop
  c.Word(0x21, 0x8000);
  c.Word(0x11, 0xB000);
  c.Word(0x01, 32);
  c.Op({0xED, 0xB0});                                       // LDIR (32 bytes)
  c.Op({0xDD, 0x21, 0x00, 0x90});                           // LD IX,0x9000
  c.Op({0xDD, 0x7E, 0x05, 0xDD, 0x86, 0x06, 0xDD, 0x77, 0x07});  // LD A,(IX+5); ADD A,(IX+6); LD (IX+7),A
  c.Op({0xDD, 0x34, 0x08, 0xDD, 0xCB, 0x09, 0xDE});         // INC (IX+8); SET 3,(IX+9)
  c.Op({0xEB, 0xED, 0x5A});                                 // EX DE,HL; ADC HL,DE
  c.Word(0xC3, outer);                                      // JP outer
  return c.bytes;
}

// Banks of 16 KB over a flash and a RAM array with a flag byte per byte, the
// way the calculator's gate array maps them.
class PagedBus : public FlatBus {
 public:
  PagedBus() : flash_(0x80000), ram_(0x8000), flashFlags_(flash_.size()), ramFlags_(ram_.size()) {
    Map(0, false, 0);
    Map(1, false, 5);
    Map(2, true, 1);
    Map(3, true, 0);
  }
  void Put(uint16_t a, uint8_t v) { bank_[a >> 14][a & 0x3FFF] = v; }

  uint8_t ReadMemory(uint16_t a) override {
    const uint32_t off = a & 0x3FFF;
    if (flags_[a >> 14][off] & kReadWatch) ++watchHits_;
    return bank_[a >> 14][off];
  }
  void WriteMemory(uint16_t a, uint8_t v) override {
    const uint32_t off = a & 0x3FFF;
    if (!ram_bank_[a >> 14]) return;  // flash takes commands, not bytes
    if (flags_[a >> 14][off] & kWriteWatch) ++watchHits_;
    bank_[a >> 14][off] = v;
  }
  uint8_t FetchOpcode(uint16_t a) override { return ReadMemory(a); }
  void AddTStates(int32_t t) override {
    m_nIntCountdown -= t * m_nTimerFactor;
    if (m_nIntCountdown <= 0) m_nIntCountdown += 100000;
  }

 private:
  static constexpr uint8_t kReadWatch = 0x02, kWriteWatch = 0x04;
  void Map(int bank, bool ram, uint32_t page) {
    auto& store = ram ? ram_ : flash_;
    auto& flags = ram ? ramFlags_ : flashFlags_;
    const uint32_t off = (page * 0x4000) % store.size();
    bank_[bank] = &store[off];
    flags_[bank] = &flags[off];
    ram_bank_[bank] = ram;
  }
  std::vector<uint8_t> flash_, ram_, flashFlags_, ramFlags_;
  uint8_t* bank_[4] = {};
  uint8_t* flags_[4] = {};
  bool ram_bank_[4] = {};
  uint64_t watchHits_ = 0;
};

// Runs the workload for about `seconds` and prints the figures.
int Measure(const char* label, GatearrayBase& bus, double seconds) {
  Cz80 cpu;
  cpu.m_pHardware = &bus;

  auto& clock = platform::GetClock();
  uint64_t steps = 0, tstates = 0;
  const double start = clock.MonotonicSeconds();
  double now = start;
  while (now - start < seconds) {
    for (int i = 0; i < 1000000; ++i) {
      if (!cpu.Step()) {
        std::fprintf(stderr, "%s\n", cpu.InvalidInstructionMessage().c_str());
        return 1;
      }
      tstates += cpu.GetInstrTStates();
    }
    steps += 1000000;
    now = clock.MonotonicSeconds();
  }
  const double elapsed = now - start;
  std::printf("%-10s %llu instructions, %.2f T-states each, %.1f M instructions/s, %.1f emulated MHz\n",
              label, static_cast<unsigned long long>(steps), static_cast<double>(tstates) / steps,
              steps / elapsed / 1e6, tstates / elapsed / 1e6);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  const auto code = Workload();
  FlatBus flat;
  for (size_t i = 0; i < code.size(); ++i) flat.m_mem[i] = code[i];
  PagedBus paged;
  for (size_t i = 0; i < code.size(); ++i) paged.Put(static_cast<uint16_t>(i), code[i]);
  if (Measure("flat bus", flat, seconds) != 0) return 1;
  if (Measure("paged bus", paged, seconds) != 0) return 1;

  // The real QW-K5 Plus gate array with its stores and flag tests: the code
  // in flash page 0, RAM page 1 in bank B for the data, RAM page 0 at 0xC000
  // for the stack; the periodic interrupt stays masked.
  const StoreSizes sizes = StoreSizesFor("QWK5Plus");
  FlashStore flash(sizes.flash, sizes.pageFlags);
  RamStore ram(sizes.ram, sizes.pageFlags);
  Gatearray chip("QWK5Plus");
  chip.m_pStore[0] = &flash;
  chip.m_pStore[1] = &ram;
  chip.Reset();
  chip.OutPort(7, 0x41);
  for (size_t i = 0; i < code.size(); ++i) flash.WriteRaw(static_cast<uint32_t>(i), code[i]);
  return Measure("gatearray", chip, seconds);
}
