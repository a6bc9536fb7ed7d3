// A real calculator on the gray cable sends our firmware a variable: the
// test plays the far calculator on a pseudo-terminal and writes the packets
// by hand; the machine runs with the cable poll every 201 steps, as the run
// thread does.
#include <gtest/gtest.h>

#include "io/cable/testing/pty_pair.h"
#include "sim/link/cable_bridge.h"
#include "sim/testing/recording_sim_host.h"
#include "sim/testing/simulator_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

class GrayCableFirmware : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    settings_ = std::make_unique<cable::testing::ScopedCableSettings>("serial1 = " + pty_.SlavePath() + "\n");
    fw_ = simtest::FirmwareFor(GetParam());
    ASSERT_TRUE(fw_.files);
    sim_ = simtest::MachineWithFirmware(GetParam());
    ASSERT_TRUE(sim_);
    sim_->m_cpu.m_bHaltFast = 1;
    ASSERT_TRUE(simtest::RunToIdle(*sim_, fw_));
    sim_->SetCableType(1);
    sim_->SetCableLink(true);
    sim::SetCurrentLinkMachine(sim_.get());
    sim::SetLinkCableOpener(&opener_);
    ASSERT_EQ(link_->SetCablePort(1, 1), S_OK);
  }
  void TearDown() override {
    link_->CloseCable();
    sim::SetLinkCableOpener(nullptr);
    sim::SetCurrentLinkMachine(nullptr);
  }

  // The machine runs with the cable bridge until the far end has `want`
  // bytes from it (or a step limit passes).
  Bytes RunUntilFarEndHas(size_t want, uint32_t maxSteps = 4'000'000) {
    Bytes got;
    for (uint32_t i = 1; i <= maxSteps && got.size() < want; ++i) {
      if (sim_->Step() == 0) {
        ADD_FAILURE() << sim_->m_cpu.InvalidInstructionMessage();
        break;
      }
      if (i % 201 == 0) {
        link_->PollCable();
        const Bytes more = pty_.TakeNow();
        got.insert(got.end(), more.begin(), more.end());
      }
    }
    return got;
  }

  cable::testing::PtyPair pty_;
  std::unique_ptr<cable::testing::ScopedCableSettings> settings_;
  sim::RecordingSimHost host_;
  sim::ScopedSimHost scoped_host_{host_};
  sim::CableBridgeOpener opener_;
  simtest::Firmware fw_;
  std::unique_ptr<sim::Simulator> sim_;
  ComPtr<sim::CSimLink> link_ = sim::CSimLink::Create();
};

TEST_P(GrayCableFirmware, AVariableFromTheFarEndIsStored) {
  // Request to send a real named A, 9 bytes.
  ASSERT_TRUE(pty_.Send({0x23, 0xC9, 0x0D, 0x00, 0x09, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                         0x00, 0x00, 0x4A, 0x00}));
  EXPECT_EQ(RunUntilFarEndHas(8), (Bytes{0x73, 0x56, 0x00, 0x00, 0x73, 0x09, 0x00, 0x00})) << "acknowledge, clear to send";
  // Our acknowledge, then the data: pi.
  ASSERT_TRUE(pty_.Send({0x23, 0x56, 0x00, 0x00}));
  ASSERT_TRUE(pty_.Send({0x23, 0x15, 0x09, 0x00, 0x00, 0x80, 0x31, 0x41, 0x59, 0x26, 0x53, 0x58, 0x98, 0xB4, 0x02}));
  EXPECT_EQ(RunUntilFarEndHas(4), (Bytes{0x73, 0x56, 0x00, 0x00}));
  ASSERT_TRUE(pty_.Send({0x23, 0x92, 0x00, 0x00}));
  RunUntilFarEndHas(1, 200'000);  // end of transmission: nothing comes back

  const uint16_t userMem = static_cast<uint16_t>(fw_["userMem"]);
  Bytes value;
  for (uint16_t i = 0; i < 9; ++i) value.push_back(sim_->m_pGateArray->ReadMemory(static_cast<uint16_t>(userMem + i)));
  EXPECT_EQ(value, (Bytes{0x00, 0x80, 0x31, 0x41, 0x59, 0x26, 0x53, 0x58, 0x98}));
  EXPECT_TRUE(host_.Texts().empty());
  EXPECT_TRUE(sim_->IsCableLinkOn());
}

// The standard chip moves the bytes on its two lines, the Gilt Edition
// through link assist.
INSTANTIATE_TEST_SUITE_P(Models, GrayCableFirmware, ::testing::Values("QWK5Plus", "QWK5pg"));

}  // namespace
