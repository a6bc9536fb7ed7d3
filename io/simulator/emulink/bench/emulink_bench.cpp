// The time of sending a 10 KB program into our firmware on the simulated
// machine through the stream module (loaded by ProgID from its library) and
// Calcdbg's link server, and of getting it back, and where that time goes:
// inside the link server (the machine stepped while it takes or gives bytes)
// or outside it (the protocol and the stream). Each run uses a freshly booted
// machine; prints the process CPU time of each transfer, with wall time
// beside it, and the wall-time split, each the median of the runs. Run a
// release build.
//   emulink_bench [model key] [program bytes] [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "link/common/model_profile.h"
#include "link/protocol/transaction_factory.h"
#include "link/vars/text_vars.h"
#include "platform/classes.h"
#include "io/simulator/emulink/testing/stream_registry.h"
#include "sim/link/sim_link.h"
#include "io/simulator/emulink/testing/idle_machine.h"
#include "io/simulator/emulink/testing/timed_link.h"
#include "sim/machine/simulator.h"
#include "testsupport/bench_timing.h"

namespace {

using emulink_testing::Clock;
using emulink_testing::TimedLink;
using emulink_testing::TimedLinkFactory;
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

int Fail(const std::string& what) {
  std::fprintf(stderr, "emulink_bench: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string key = argc > 1 ? argv[1] : "QWK5Plus";
  const size_t want = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 10240;
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;

  emulink_testing::StreamRegistry registry;
  if (FAILED(registry.Library(QW_EMULINK_LIBRARY).Status())) return Fail("cannot register the stream module");

  registry.Serve(TimedLinkFactory::Create().Get());

  // At least `want` bytes of program tokens.
  std::string text;
  qwlink::CProgramVar program(qwlink::MainModel());
  for (int i = 0; program.GetEntryData().size() < want; ++i) {
    text += (i ? ":Disp \"LINE " : "Disp \"LINE ") + std::to_string(i) + "\"";
    if (i % 16 == 0 && FAILED(program.InitText("BENCH", text))) return Fail("cannot make the program");
  }

  ComPtr<ISeqStream> stream;
  if (FAILED(platform::CreateInstance("Emulink.EmulinkStream", &stream))) return Fail("cannot create the stream");
  // One transaction of `kind` over the stream, timed whole and inside the
  // link server.
  struct Phase {
    testsupport::BenchFigure whole;
    std::vector<double> inside;
    int32_t calls = 0;
    uint32_t tstates = 0;
  };
  std::unique_ptr<sim::Simulator> sim;
  auto run = [&](int32_t kind, qwlink::CCalcVar& var, Phase& phase) {
    TimedLink::inside = {};
    TimedLink::calls = 0;
    const uint32_t tstates0 = sim->m_cpu.m_totalTStates;
    const testsupport::BenchStopwatch watch;
    HRESULT hr = stream->AdvisePort("QWK5PlusSim.Link");
    std::unique_ptr<qwlink::CLinkTransaction> t;
    if (SUCCEEDED(hr)) hr = qwlink::CreateTransaction(qwlink::MainModel(), 0x73, kind, stream.Get(), t);
    if (SUCCEEDED(hr)) {
      t->SetVariable(qwlink::CLinkTransaction::Lend(var));
      hr = t->Execute();
      t->SetVariable(nullptr);
    }
    stream->Close();
    phase.whole.Add(watch.Elapsed());
    phase.inside.push_back(Seconds(TimedLink::inside));
    phase.calls = TimedLink::calls;
    phase.tstates = sim->m_cpu.m_totalTStates - tstates0;
    return hr;
  };
  auto report = [&](const char* what, const Phase& p) {
    const double inside = testsupport::Median(p.inside);
    std::printf("%s: %zu-byte program %s: %s\n", key.c_str(), program.GetEntryData().size(), what,
                p.whole.CostText(1, "s").c_str());
    std::printf("  inside the link server:      %.3f s wall (%d calls; the machine ran %u T-states)\n", inside,
                p.calls, p.tstates);
    std::printf("  protocol and stream:         %.4f s wall\n", p.whole.WallCost() - inside);
  };

  Phase sent, got;
  for (int r = 0; r < runs; ++r) {
    std::string error;
    sim = emulink_testing::IdleMachine(key, &error);
    if (!sim) return Fail("no machine: " + error);
    sim::SetCurrentLinkMachine(sim.get());
    if (FAILED(run(qwlink::KIND_SEND_VAR, program, sent))) return Fail("the send failed");
    qwlink::CProgramVar back(qwlink::MainModel());
    if (FAILED(back.SetNameText("BENCH"))) return Fail("cannot name the request");
    if (FAILED(run(qwlink::KIND_GET_VAR, back, got))) return Fail("the get failed");
    const auto a = program.GetEntryData(), b = back.GetEntryData();
    if (!std::equal(a.begin(), a.end(), b.begin(), b.end())) return Fail("the program came back different");
    sim::SetCurrentLinkMachine(nullptr);
    sim.reset();
  }
  report("sent", sent);
  std::printf("  (of which the protocol's pause after the header of a request to send: %u ms)\n",
              qwlink::MainModel().rts_split_pause_ms);
  report("got back", got);
  registry.StopServing();
  return 0;
}
