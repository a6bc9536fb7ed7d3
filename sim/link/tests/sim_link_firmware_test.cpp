// The link server on the real machine running our firmware: bytes, packets
// written out by hand, and the screen, through ISimLink as Emulink uses it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/hardware/link_assist.h"
#include "sim/link/sim_link.h"
#include "sim/testing/simulator_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Turns pairs of hex digits into bytes and skips spaces between pairs, so packets can be grouped
// by field. A single digit left at the end is dropped: "73 5" gives just 0x73.
Bytes Hex(const std::string& text) {
  Bytes out;
  for (size_t i = 0; i + 1 < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

// What each model's calculator answers and what the computer sends it.
struct ModelPackets {
  const char* key;
  bool k3;
  Bytes ack, cts, pcAck, eot, rtsRealA, dataPi, scr;
};

// GoogleTest finds this by its name and signature and prints the key for a failing parameter,
// instead of a dump of the struct's bytes.
void PrintTo(const ModelPackets& p, std::ostream* os) { *os << p.key; }

// A packet is a machine id, a command, a 16-bit length with the low byte first, then the data and
// a 16-bit sum of the data bytes. In rtsRealA the length 0D 00 means 13 bytes, and 0x09 + 0x41
// gives the sum 4A 00. Packets without data end after the length. QWK3 uses other ids and an
// 11-byte variable header.
const ModelPackets kModels[] = {
    {"QWK5Plus", false, Hex("73 56 00 00"), Hex("73 09 00 00"), Hex("23 56 00 00"), Hex("23 92 00 00"),
     Hex("23 C9 0D 00  09 00 00 41 00 00 00 00 00 00 00 00 00  4A 00"),
     Hex("23 15 09 00  00 80 31 41 59 26 53 58 98  B4 02"), Hex("23 6D 00 00")},
    {"QWK5pg", false, Hex("73 56 00 00"), Hex("73 09 00 00"), Hex("23 56 00 00"), Hex("23 92 00 00"),
     Hex("23 C9 0D 00  09 00 00 41 00 00 00 00 00 00 00 00 00  4A 00"),
     Hex("23 15 09 00  00 80 31 41 59 26 53 58 98  B4 02"), Hex("23 6D 00 00")},
    {"QWK3", true, Hex("74 56 00 00"), Hex("74 09 00 00"), Hex("07 56 00 00"), Hex("07 92 00 00"),
     Hex("07 C9 0B 00  09 00 00 41 00 00 00 00 00 00 00  4A 00"),
     Hex("07 15 09 00  00 80 31 41 59 26 53 58 98  B4 02"), Hex("07 6D 00 00")},
};

// The nine data bytes of dataPi, without header and sum, as they must lie in the calculator's
// memory.
const Bytes kRealPi = Hex("00 80 31 41 59 26 53 58 98");
// Address of the type byte of the first variable table entry; entries grow downwards from here.
constexpr uint16_t kVatTop = 0xFE66;

class SimLinkFirmware : public ::testing::TestWithParam<ModelPackets> {
 protected:
  // Boots the firmware to its idle HALT before the link object is made, so each test starts from
  // the same state with the calculator ready for a packet.
  void SetUp() override {
    const ModelPackets& p = GetParam();
    fw_ = simtest::FirmwareFor(p.key);
    ASSERT_TRUE(fw_.files);
    sim_ = simtest::MachineWithFirmware(p.key);
    ASSERT_TRUE(sim_);
    sim_->m_cpu.m_bHaltFast = 1;
    ASSERT_TRUE(RunToIdleHalt()) << "the firmware does not reach its idle loop";
    sim::SetCurrentLinkMachine(sim_.get());
    ASSERT_EQ(sim::CreateSimLinkClassObject()->CreateInstance(nullptr, ISimLink::iid, link_.PutVoid()), S_OK);
  }
  // The link is released and the machine deregistered while sim_ still exists; the global pointer
  // would otherwise outlive the machine.
  void TearDown() override {
    link_.Reset();
    sim::SetCurrentLinkMachine(nullptr);
  }

  // ---- the link module's side, through ISimLink ----
  HRESULT Send(const Bytes& bytes) { return link_->SendBytes(bytes.data(), static_cast<int32_t>(bytes.size())); }
  // ReceiveBytes takes the wanted count in got and returns the count moved there. The result is
  // cut to that count, so a short receive also shows up as a size mismatch in the caller. For n =
  // 0 no call is made.
  Bytes Receive(int32_t n) {
    Bytes out(static_cast<size_t>(n));
    int32_t got = n;
    if (n > 0) {
      EXPECT_EQ(link_->ReceiveBytes(out.data(), &got), S_OK) << "wanted " << n << ", got " << got;
    }
    out.resize(static_cast<size_t>(got));
    return out;
  }
  // Sends first and then collects exactly answer bytes. With 0 it just sends, for packets that get
  // no reply.
  Bytes Exchange(const Bytes& packet, int32_t answer) {
    EXPECT_EQ(Send(packet), S_OK) << "the calculator did not take every byte";
    return Receive(answer);
  }

  // ---- the machine ----
  uint8_t Rd(uint16_t a) { return sim_->m_pGateArray->ReadMemory(a); }
  uint16_t Rd16(uint16_t a) { return static_cast<uint16_t>(Rd(a) | Rd(static_cast<uint16_t>(a + 1)) << 8); }
  void Wr16(uint16_t a, uint16_t v) {
    sim_->m_pGateArray->WriteMemory(a, static_cast<uint8_t>(v));
    sim_->m_pGateArray->WriteMemory(static_cast<uint16_t>(a + 1), static_cast<uint8_t>(v >> 8));
  }
  uint16_t Sym(const char* name) { return static_cast<uint16_t>(fw_[name]); }

  // Steps until the firmware sleeps in its idle loop's HALT.
  bool RunToIdleHalt() {
    // Both conditions are needed: the PC must be at the idle loop's own HALT, so a HALT elsewhere
    // in the firmware does not count as idle.
    const uint16_t halt = Sym("idle_halt");
    for (int i = 0; i < 3'000'000; ++i) {
      if (sim_->m_cpu.m_bHalted && sim_->m_cpu.m_PC == halt) return true;
      if (sim_->Step() == 0) return false;
    }
    return false;
  }

  // Starts a firmware routine from the idle loop; it returns into the loop.
  void Call(const char* routine, uint16_t hl, uint16_t bc) {
    sim::Cz80& cpu = sim_->m_cpu;
    // A halted CPU would sleep on and never fetch from the new PC.
    cpu.m_bHalted = 0;
    // Imitates a Z80 CALL: the address of idle_loop is pushed, low byte first, so the routine's
    // RET lands in the idle loop. linkAbortSp gets the same stack pointer, the one that points at
    // this return address.
    cpu.m_SP = static_cast<uint16_t>(cpu.m_SP - 2);
    Wr16(cpu.m_SP, Sym("idle_loop"));
    Wr16(Sym("linkAbortSp"), cpu.m_SP);
    cpu.m_reg[4] = static_cast<uint8_t>(hl >> 8);  // H L
    cpu.m_reg[5] = static_cast<uint8_t>(hl);
    cpu.m_reg[0] = static_cast<uint8_t>(bc >> 8);  // B C
    cpu.m_reg[1] = static_cast<uint8_t>(bc);
    cpu.m_PC = Sym(routine);
  }
  // The routine is over once the PC reaches idle_loop, the address that Call pushed. The step
  // limit turns a routine that hangs into a test failure.
  bool FinishCall() {
    for (int i = 0; i < 100000; ++i) {
      if (sim_->m_cpu.m_PC == Sym("idle_loop")) return true;
      sim_->Step();
    }
    return false;
  }

  simtest::Firmware fw_;
  std::unique_ptr<sim::Simulator> sim_;
  ComPtr<ISimLink> link_;
};

TEST_P(SimLinkFirmware, APatternReachesTheFirmwaresBufferAndComesBack) {
  Bytes pattern(256);
  // The pattern holds each byte value once, so the sum is 0 + 1 + ... + 255 = 32640 (0x7F80) and
  // fits in 16 bits.
  uint16_t sum = 0;
  for (int i = 0; i < 256; ++i) {
    pattern[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 37 + 11);
    sum = static_cast<uint16_t>(sum + pattern[static_cast<size_t>(i)]);
  }
  const uint16_t buffer = Sym("linkBuffer");
  // This only sets the registers and the PC. The routine itself runs while Send steps the machine,
  // so it must be set up before the first byte goes out. A count of 256 means B = 1 and C = 0.
  Call("link_get_block", buffer, 256);
  ASSERT_EQ(Send(pattern), S_OK);
  // Send may return before the routine has stored the last byte and returned, so memory is read
  // only after this.
  ASSERT_TRUE(FinishCall());
  Bytes stored;
  for (uint16_t i = 0; i < 256; ++i) stored.push_back(Rd(static_cast<uint16_t>(buffer + i)));
  EXPECT_EQ(stored, pattern);
  // The shift binds tighter than the |, so D becomes the high byte and E the low one.
  EXPECT_EQ(sim_->m_cpu.m_reg[2] << 8 | sim_->m_cpu.m_reg[3], sum) << "DE holds the sum";

  Call("link_put_block", buffer, 256);
  EXPECT_EQ(Receive(256), pattern);
  ASSERT_TRUE(FinishCall());
  if (std::string(GetParam().key) == "QWK5pg") return;  // link assist leaves the lines alone
  EXPECT_EQ(sim_->m_pGateArray->GetLinkLine0(), 1);
  EXPECT_EQ(sim_->m_pGateArray->GetLinkLine1(), 1);
}

TEST_P(SimLinkFirmware, PacketsWrittenByHandStoreARealVariable) {
  const ModelPackets& p = GetParam();
  // The calculator answers a request with two packets in a row, ACK and then CTS, four bytes each;
  // hence the 8 below.
  Bytes ackCts = p.ack;
  ackCts.insert(ackCts.end(), p.cts.begin(), p.cts.end());
  // The order is fixed by the protocol: request, ACK and CTS back, our ACK, the data, its ACK, and
  // the end packet. Each Exchange must read its whole answer, or the leftover bytes would be taken
  // for the next one.
  EXPECT_EQ(Exchange(p.rtsRealA, 8), ackCts);
  EXPECT_EQ(Exchange(p.pcAck, 0), Bytes{});
  EXPECT_EQ(Exchange(p.dataPi, 4), p.ack);
  EXPECT_EQ(Exchange(p.eot, 0), Bytes{});
  // Let the firmware finish the packet and return to its idle loop.
  simtest::Run(*sim_, 20000);

  const uint16_t userMem = Sym("userMem");
  Bytes value;
  for (uint16_t i = 0; i < 9; ++i) value.push_back(Rd(static_cast<uint16_t>(userMem + i)));
  EXPECT_EQ(value, kRealPi);
  // The end pointer has moved by the nine bytes of one real number, so nothing else was allocated.
  EXPECT_EQ(Rd16(Sym("userMemEnd")), userMem + 9);
  // One entry in the variable table: type 0 (real), its data address, name "A".
  const uint16_t top = kVatTop;
  EXPECT_EQ(Rd(top) & 0x1F, 0);
  // The entry runs downwards from the top. Here it takes 6 bytes, with the address low byte at top
  // - 1, the high byte at top - 2 and the name from top - 3.
  if (p.k3) {
    EXPECT_EQ(Rd(top - 1) | Rd(top - 2) << 8, userMem);
    EXPECT_EQ(Rd(top - 3), 'A');
    EXPECT_EQ(Rd16(Sym("vatBottomPtr")), top - 6);
  } else {
    // On the other models the entry takes 9 bytes: the address sits two bytes lower and is
    // followed by a page byte before the name.
    EXPECT_EQ(Rd(top - 3) | Rd(top - 4) << 8, userMem);
    EXPECT_EQ(Rd(top - 5), 0) << "page 0: RAM";
    EXPECT_EQ(Rd(top - 6), 'A');
    EXPECT_EQ(Rd16(Sym("vatBottomPtr")), top - 9);
  }
}

TEST_P(SimLinkFirmware, TheScreenComesBackAsTheLcdShowsIt) {
  const ModelPackets& p = GetParam();
  Bytes header = p.ack;
  // The length bytes 00 03 mean 0x0300 = 768, which is 64 rows of 12 bytes.
  const Bytes dataHeader = {p.ack[0], 0x15, 0x00, 0x03};
  header.insert(header.end(), dataHeader.begin(), dataHeader.end());
  EXPECT_EQ(Exchange(p.scr, 8), header);
  // The 768 picture bytes and the two bytes of their sum.
  const Bytes body = Receive(770);
  ASSERT_EQ(body.size(), 770u);
  const auto picture = sim_->m_lcd.Snapshot();
  Bytes shown;
  uint16_t sum = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 12; ++x) {
      // Rows in the snapshot are kStride bytes apart, so the index uses the stride and not the 12
      // visible bytes.
      const uint8_t b = picture[static_cast<size_t>(y * sim::CLcdDriver::kStride + x)];
      shown.push_back(b);
      sum = static_cast<uint16_t>(sum + b);
    }
  }
  EXPECT_EQ(Bytes(body.begin(), body.begin() + 768), shown);
  EXPECT_EQ(body[768] | body[769] << 8, sum);
  // An all-blank picture would match an equally blank answer, so this makes sure that there was
  // something to compare.
  EXPECT_NE(sum, 0) << "the title bar is on the screen";
}

// The real machine steps exactly as often as the waits allow when the
// firmware does not listen (interrupts off, asleep in HALT).
TEST_P(SimLinkFirmware, ACalculatorThatDoesNotListenFailsAfterTheStepLimit) {
  // Passes the link calls on to the real simulator and counts the steps on the way.
  // RunLinkTransfer runs the transfer right here on the calling thread, as no run thread is
  // involved.
  struct Counting : sim::ILinkMachine {
    sim::Simulator& s;
    int64_t steps = 0;
    explicit Counting(sim::Simulator& sim) : s(sim) {}
    sim::GatearrayBase& LinkGateArray() override { return s.LinkGateArray(); }
    void StepForLink() override {
      ++steps;
      s.StepForLink();
    }
    int32_t LinkModelCode() override { return s.LinkModelCode(); }
    bool IsCableLinkOn() override { return s.IsCableLinkOn(); }
    void SwitchCableLinkOff() override { s.SwitchCableLinkOff(); }
    int32_t CableType() override { return s.CableType(); }
    void LogCableByte(uint8_t d, uint8_t v) override { s.LogCableByte(d, v); }
    bool RunLinkTransfer(const std::function<void()>& transfer) override {
      transfer();
      return true;
    }
  } counting(*sim_);
  // With interrupts off a halted CPU has nothing to wake it, so the firmware never looks at the
  // lines.
  sim_->m_cpu.m_IFF1 = 0;
  sim_->m_cpu.m_IFF2 = 0;
  sim_->m_cpu.m_bHalted = 1;
  // link_ was created while the simulator was current, but it looks up the current machine on each
  // call and so now goes through the counter.
  sim::SetCurrentLinkMachine(&counting);
  // The first bit sent is a 0, which has the shorter limit of 600,000 tests; a 1 would wait ten
  // times as long.
  const uint8_t zero = 0x00;
  EXPECT_EQ(link_->SendBytes(&zero, 1), E_FAIL);
  const bool gilt = std::string(GetParam().key) == "QWK5pg";
  EXPECT_EQ(counting.steps, gilt ? sim::kLinkAssistSendSteps : 599'999);
  uint8_t b = 0;
  int32_t n = 1;
  counting.steps = 0;
  EXPECT_EQ(link_->ReceiveBytes(&b, &n), E_FAIL);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(counting.steps, gilt ? sim::kLinkAssistReceiveSteps : 599'999);
}

INSTANTIATE_TEST_SUITE_P(Models, SimLinkFirmware, ::testing::ValuesIn(kModels),
                         [](const auto& info) { return std::string(info.param.key); });

}  // namespace
