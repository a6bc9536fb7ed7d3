// What one idle poll of the cable bridge costs: a receive with no wait on the
// gray cable (a pseudo-terminal with nothing arriving), on the black cable
// (modem lines that stay idle) and on the USB cable (the real transport over
// a scripted device with nothing arriving, which blocks for any time-out it
// is given; beside it libusb's own look at its events with a zero time-out,
// which a real cable's idle poll adds), in nanoseconds of process CPU time
// per poll (system time included), with wall time beside it, the median of
// 5 runs.
// The run thread polls every 201 steps, so this is the price added to 201
// instructions.
//
//   cable_poll_bench [polls per run]
#include <libusb-1.0/libusb.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "io/cable/cable.h"
#include "io/cable/open_cable.h"
#include "io/cable/testing/fake_two_line_calculator.h"
#include "io/cable/testing/fake_usb.h"
#include "io/cable/testing/pty_pair.h"
#include "testsupport/bench_timing.h"

namespace {

template <class F>
std::string NsPerCall(int n, F f) {
  testsupport::BenchFigure calls;
  for (int run = 0; run < 5; ++run) {
    const testsupport::BenchStopwatch watch;
    for (int i = 0; i < n; ++i) f();
    calls.Add(watch.Elapsed(), n);
  }
  return calls.CostText(1e9, "ns");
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
  auto grayCable = cable::OpenCableWithSettings(cable::CableKind::kGray, 1, nullptr, &failure);
  if (!grayCable) {
    std::fprintf(stderr, "cable_poll_bench: %s\n", failure.detail.c_str());
    return 1;
  }
  uint8_t b = 0;
  const std::string gray = NsPerCall(polls, [&] { grayCable->Receive(&b, 1, 0); });

  cable::testing::FakeTwoLineCalculator calc;
  cable::TwoLineCable blackCable(calc);
  const std::string black = NsPerCall(polls, [&] { blackCable.Receive(&b, 1, 0); });

  cable::testing::OpenedUsbCable usbCable;
  if (!usbCable.cable) {
    std::fprintf(stderr, "cable_poll_bench: %s\n", usbCable.failure.detail.c_str());
    return 1;
  }
  const std::string usb = NsPerCall(polls, [&] { usbCable.cable->Receive(&b, 1, 0); });
  // What the scripted device leaves out: libusb's own look at its events
  // with a zero time-out, on a context with no device open.
  std::string libusbLook = "not measured: libusb cannot start here";
  libusb_context* ctx = nullptr;
  if (libusb_init(&ctx) == 0) {
    timeval zero{0, 0};
    libusbLook = NsPerCall(polls, [&] { libusb_handle_events_timeout_completed(ctx, &zero, nullptr); });
    libusb_exit(ctx);
  }

  std::printf("idle poll, gray cable (pty):         %s\n", gray.c_str());
  std::printf("idle poll, black cable (line logic): %s (plus one TIOCMGET on a real port)\n", black.c_str());
  std::printf("idle poll, USB cable (scripted):     %s\n", usb.c_str());
  std::printf("  plus libusb's look at its events:  %s\n", libusbLook.c_str());
  return 0;
}
