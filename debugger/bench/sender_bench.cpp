// The compass goal of Load RAM File: the time a 10 KB program file takes sent
// by the link-file sender through K5Xfer and Emulink (both from their
// libraries by ProgID) and the link server into our firmware on a machine
// session's run thread (as in Calcdbg), split into the
// time inside the link server (the machine stepped) and the rest (files,
// objects, protocol, stream). Each run sends into a freshly booted machine;
// prints the process CPU time of a send, with wall time beside it, and the
// wall-time split, each the median of the runs. Run a release build.
//   debugger_sender_bench [model key] [program bytes] [runs]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "debugger/core/loading/link_file_sender.h"
#include "idl/link.h"
#include "io/simulator/emulink/testing/idle_machine.h"
#include "io/simulator/emulink/testing/timed_link.h"
#include "link/common/model_profile.h"
#include "link/hostvar/link_var.h"
#include "sim/machine/machine_session.h"
#include "io/simulator/emulink/testing/stream_registry.h"
#include "testsupport/bench_timing.h"

namespace {

using emulink_testing::Clock;
using emulink_testing::TimedLink;
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

int Fail(const std::string& what) {
  std::fprintf(stderr, "debugger_sender_bench: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const std::string key = argc > 1 ? argv[1] : "QWK5Plus";
  const size_t want = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 10240;
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;

  emulink_testing::StreamRegistry registry;
  if (FAILED(registry.Library(QW_EMULINK_LIBRARY).Library(QW_K5XFER_LIBRARY).Status()))
    return Fail("cannot register the stream and link modules");

  registry.Serve(emulink_testing::TimedLinkFactory::Create().Get());

  // A program file of at least `want` bytes, written by the link module.
  const fs::path file = registry.Dir() / "BENCH.q5p";
  {
    ComPtr<ILink> link;
    if (FAILED(platform::CreateInstance(kK5XferProgId, &link))) return Fail("no link module");
    std::string text;
    for (int i = 0; text.size() < want * 135 / 100; ++i)
      text += (i ? ":Disp \"LINE " : "Disp \"LINE ") + std::to_string(i) + "\"";
    auto var = LinkVar::New();
    if (FAILED(var->Create(platform::Bstr("QWK5Plus"), QW_Program, platform::Bstr("BENCH"),
                           platform::Variant(platform::Bstr(text)), 0, 0, 0)))
      return Fail("cannot make the program");
    var->SetFile(platform::Bstr(file.string()));
    if (FAILED(link->SaveVariable(var.Get()))) return Fail("cannot write the program file");
  }

  testsupport::BenchFigure send;
  std::vector<double> inside, rest;
  int32_t calls = 0;
  uint32_t tstates = 0;
  for (int run = 0; run < runs; ++run) {
    std::string error;
    auto booted = emulink_testing::IdleMachine(key, &error);
    if (!booted) return Fail("no machine: " + error);
    // As in Calcdbg: the machine session owns the machine and steps it on its
    // run thread; the transfer's byte calls are jobs for that thread.
    struct QuietHost final : sim::SessionHost {
      void ShowRunMessage(const std::string&) override {}
      void PostStopped(const sim::StopRecord&) override {}
    } host;
    sim::MachineSession session(std::move(booted), host);
    session.MakeCurrentLinkMachine();
    sim::Simulator* sim = session.Machine();
    TimedLink::inside = {};
    TimedLink::calls = 0;
    const uint32_t tstates0 = sim->m_cpu.m_totalTStates;
    const testsupport::BenchStopwatch watch;
    calcdbg::CLinkFileSender sender(key, calcdbg::MachineTransferSwitches(*sim), calcdbg::MakeLinkModule);
    const bool ok = sender.SendRamProgram(file.string());
    const testsupport::BenchSample sample = watch.Elapsed();
    if (!ok) return Fail("the send failed: " + sender.ErrorText());
    send.Add(sample);
    inside.push_back(Seconds(TimedLink::inside));
    rest.push_back(sample.wall - Seconds(TimedLink::inside));
    calls = TimedLink::calls;
    tstates = sim->m_cpu.m_totalTStates - tstates0;
  }

  std::printf("%s: %ju-byte program file sent: %s\n", key.c_str(), static_cast<uintmax_t>(fs::file_size(file)),
              send.CostText(1, "s").c_str());
  std::printf("  inside the link server: %.3f s wall (%d calls; the machine ran %u T-states)\n",
              testsupport::Median(inside), calls, tstates);
  std::printf("  everything else:        %.3f s wall (of which the protocol's pause after the header\n"
              "                          of a request to send: %u ms)\n",
              testsupport::Median(rest), qwlink::MainModel().rts_split_pause_ms);
  registry.StopServing();
  return 0;
}
