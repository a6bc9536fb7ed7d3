#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"
#include "sim/hardware/gatearray.h"
#include "sim/testing/recording_sim_host.h"
#include "testsupport/fake_clock.h"

namespace {

// Stands in for the Simulator: counts steps, lets the "operating system"
// raise the key-polled or display-off flag after a given number of steps, and
// notes each step at which the pressed key changed.
class FakeMachine : public sim::IKeyPressMachine {
 public:
  explicit FakeMachine(sim::Gatearray& chip) : chip_(chip) {
    chip.m_pMachine = this;
    chip.m_pKeyPolled = &keyPolled;
    chip.m_pDisplayOffSeen = &displayOff;
  }
  int32_t Step() override {
    ++steps;
    const uint16_t key = chip_.GetKey();
    const uint8_t on = chip_.InPort(3) & 8;
    if (key != lastKey || on != lastOn) changes.push_back({steps, key, on});
    lastKey = key;
    lastOn = on;
    if (pollAt && steps == pollAt) keyPolled = 1;
    if (offAt && steps == offAt) displayOff = 1;
    if (timer.m_bEnabled) ++stepsWithTimerOn;
    return 1;
  }
  bool IsPlaying() override { return playing; }
  bool IsAutoPlay() override { return autoPlay; }
  sim::CCycleTimer* PlayTimer() override { return &timer; }

  struct Change {
    int64_t step;
    uint16_t key;
    uint8_t onReleased;
    bool operator==(const Change&) const = default;
  };

  std::atomic<uint8_t> keyPolled{1};
  std::atomic<uint8_t> displayOff{1};
  bool playing = true;
  bool autoPlay = true;
  sim::CCycleTimer timer;
  int64_t steps = 0;
  int64_t pollAt = 0;
  int64_t offAt = 0;
  int64_t stepsWithTimerOn = 0;
  std::vector<Change> changes;

 private:
  sim::Gatearray& chip_;
  uint16_t lastKey = 0;
  uint8_t lastOn = 8;
};

TEST(KeyPress, PlayingKeyWaitsForThePollThenReleases) {
  sim::Gatearray chip;
  FakeMachine m(chip);
  m.timer.SetReload(1000);
  m.timer.Enable();
  m.pollAt = 10000 + 150000;  // seen during the second poll round
  chip.PressKey(0x0140);
  EXPECT_EQ(m.steps, 10000 + 200000 + 100000);
  EXPECT_EQ(m.changes, (std::vector<FakeMachine::Change>{{10001, 0x0140, 8}, {210001, 0, 8}}));
  EXPECT_EQ(m.stepsWithTimerOn, 0);  // playback timer held off during the press
  EXPECT_EQ(m.timer.m_bEnabled, 1);
  EXPECT_EQ(m.timer.GetCounter(), 1000);
}

TEST(KeyPress, PlayingKeyGivesUpAfterElevenPolls) {
  sim::Gatearray chip;
  FakeMachine m(chip);
  chip.PressKey(0x0101);  // the flag never comes
  EXPECT_EQ(m.steps, 10000 + 11 * 100000 + 100000);
  EXPECT_EQ(m.keyPolled.load(), 0);
  EXPECT_EQ(chip.GetKey(), 0);
}

TEST(KeyPress, ManualPlaybackLeavesTheTimerAlone) {
  sim::Gatearray chip;
  FakeMachine m(chip);
  m.autoPlay = false;
  m.timer.SetReload(1000);
  m.timer.Enable();
  m.pollAt = 1;
  chip.PressKey(0x0101);
  EXPECT_EQ(m.stepsWithTimerOn, m.steps);
}

TEST(KeyPress, PlayingOnKeyHoldsUntilTheDisplayGoesOff) {
  sim::Gatearray chip;
  FakeMachine m(chip);
  m.offAt = 1000 + 250000;  // third poll round
  chip.PressKey(0x2001);
  EXPECT_EQ(m.steps, 1000 + 300000 + 1000);
  // ON is down from the first step and released for the last 1000.
  EXPECT_EQ(m.changes, (std::vector<FakeMachine::Change>{{1, 0, 0}, {301001, 0, 8}}));
  EXPECT_EQ(chip.GetInterruptStatus() & 1, 1);
}

TEST(KeyPress, NotPlayingKeyStaysDownUntilReleased) {
  platform::FakeClock clock;
  platform::ScopedClock scoped(clock);
  sim::RecordingSimHost host;
  sim::ScopedSimHost scopedHost(host);
  sim::Gatearray chip;
  FakeMachine m(chip);
  m.playing = false;
  chip.PressKey(0x0220);
  EXPECT_EQ(m.steps, 0);
  EXPECT_EQ(chip.GetKey(), 0x0220);
  EXPECT_EQ(m.keyPolled.load(), 0);
  EXPECT_GE(clock.ElapsedMs(), 50u);  // Delay(50), pumping messages
  EXPECT_GE(host.Pumps(), 1);
  chip.ReleaseKeys();
  EXPECT_EQ(chip.GetKey(), 0);
}

TEST(KeyPress, NotPlayingOnKeyPollsTheDisplayWithDelays) {
  platform::FakeClock clock;
  platform::ScopedClock scoped(clock);
  sim::Gatearray chip;  // no machine wired: never playing
  std::atomic<uint8_t> displayOff{1};
  chip.m_pDisplayOffSeen = &displayOff;
  chip.m_keyEvent.Set();  // the first wait returns at once; the last one times out
  chip.PressKey(0x2001);
  EXPECT_EQ(displayOff.load(), 0);
  EXPECT_GE(clock.ElapsedMs(), 11u * 25u);  // eleven Delay(25) rounds
  EXPECT_EQ(chip.InPort(3), 8);  // released
  EXPECT_EQ(chip.GetInterruptStatus() & 1, 1);
}

TEST(KeyPress, DelayPumpsAtLeastOnce) {
  platform::FakeClock clock;
  platform::ScopedClock scoped(clock);
  sim::RecordingSimHost host;
  sim::ScopedSimHost scopedHost(host);
  sim::Gatearray chip;
  chip.Delay(0);
  EXPECT_EQ(host.Pumps(), 1);
  chip.Delay(10);
  EXPECT_GE(clock.ElapsedMs(), 10u);
}

}  // namespace
