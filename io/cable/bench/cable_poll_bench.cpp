// What one idle poll of the cable bridge costs: a receive with no wait on the
// gray cable (a pseudo-terminal with nothing arriving) and on the black cable
// (modem lines that stay idle), in nanoseconds per poll. The run thread polls
// every 201 steps, so this is the price added to 201 instructions.
//
//   cable_poll_bench [polls]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "io/cable/cable.h"
#include "io/cable/open_cable.h"
#include "io/cable/testing/fake_two_line_calculator.h"
#include "io/cable/testing/pty_pair.h"

namespace {

template <class F>
double NsPerCall(int n, F f) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) f();
  const std::chrono::duration<double, std::nano> d = std::chrono::steady_clock::now() - start;
  return d.count() / n;
}

}  // namespace

int main(int argc, char** argv) {
  const int polls = argc > 1 ? std::atoi(argv[1]) : 200000;
  cable::testing::PtyPair pty;
  if (!pty.ok()) {
    std::fprintf(stderr, "cable_poll_bench: no pseudo-terminal\n");
    return 1;
  }
  cable::testing::ScopedCableSettings settings("serial1 = " + pty.SlavePath() + "\n");
  cable::OpenFailure failure;
  auto gray = cable::OpenCableWithSettings(cable::CableKind::kGray, 1, nullptr, &failure);
  if (!gray) {
    std::fprintf(stderr, "cable_poll_bench: %s\n", failure.detail.c_str());
    return 1;
  }
  uint8_t b = 0;
  const double grayNs = NsPerCall(polls, [&] { gray->Receive(&b, 1, 0); });

  cable::testing::FakeTwoLineCalculator calc;
  cable::TwoLineCable black(calc);
  const double blackNs = NsPerCall(polls, [&] { black.Receive(&b, 1, 0); });

  std::printf("idle poll, gray cable (pty):        %8.1f ns\n", grayNs);
  std::printf("idle poll, black cable (line logic): %8.1f ns (plus one TIOCMGET on a real port)\n", blackNs);
  return 0;
}
