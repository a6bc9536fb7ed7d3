// Wall time of sending a 10 KB program into our firmware on the simulated
// machine through the stream module (loaded by ProgID from its library) and
// Calcdbg's link server, and where that time goes: inside the link server
// (the machine stepped while it takes or gives bytes) or outside it (the
// protocol and the stream). Run a release build.
//   emulink_bench [model key] [program bytes]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "firmware/firmware_paths.h"
#include "link/common/model_profile.h"
#include "link/protocol/transaction_factory.h"
#include "link/vars/text_vars.h"
#include "platform/classes.h"
#include "platform/classstore.h"
#include "sim/link/sim_link.h"
#include "sim/machine/simulator.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The link server with a stopwatch around each call.
class TimedLink final : public platform::ComObject<TimedLink, ISimLink> {
 public:
  static inline Clock::duration inside{};
  static inline int32_t calls = 0;
  explicit TimedLink(ComPtr<ISimLink> inner) : inner_(std::move(inner)) {}
  HRESULT SendBytes(const uint8_t* data, int32_t n) override {
    return Timed([&] { return inner_->SendBytes(data, n); });
  }
  HRESULT ReceiveBytes(uint8_t* buffer, int32_t* n) override {
    return Timed([&] { return inner_->ReceiveBytes(buffer, n); });
  }
  HRESULT PollCable() override { return inner_->PollCable(); }
  HRESULT SetCablePort(int32_t p, int32_t t) override { return inner_->SetCablePort(p, t); }
  HRESULT CloseCable() override { return inner_->CloseCable(); }

 private:
  template <class F>
  HRESULT Timed(F f) {
    const auto t0 = Clock::now();
    const HRESULT hr = f();
    inside += Clock::now() - t0;
    ++calls;
    return hr;
  }
  ComPtr<ISimLink> inner_;
};

class TimedLinkFactory final : public platform::ComObject<TimedLinkFactory, IClassFactory> {
 public:
  static constexpr bool kNoModuleLock = true;
  HRESULT CreateInstance(IUnknown*, const IID& iid, void** out) override {
    ComPtr<ISimLink> inner;
    if (HRESULT hr = sim::CreateSimLinkClassObject()->CreateInstance(nullptr, ISimLink::iid, inner.PutVoid());
        FAILED(hr))
      return hr;
    return TimedLink::Create(std::move(inner))->QueryInterface(iid, out);
  }
  HRESULT LockServer(bool) override { return S_OK; }
};

uint16_t IdleAddress(const std::string& incPath) {
  std::ifstream in(incPath);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string name, equ, value;
    if (words >> name >> equ >> value && name == "idle_halt" && equ == "equ")
      return static_cast<uint16_t>(std::stoul(value.substr(0, value.size() - 1), nullptr, 16));
  }
  return 0;
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "emulink_bench: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const std::string key = argc > 1 ? argv[1] : "QWK5Plus";
  const size_t want = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 10240;

  const fs::path dir = fs::temp_directory_path() / ("qw-emulink-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  ::setenv("QW_CLASS_REGISTRY", (dir / "classes.reg").c_str(), 1);
  struct Cleanup {
    fs::path d;
    ~Cleanup() { fs::remove_all(d); }
  } cleanup{dir};
  if (FAILED(platform::RegisterServerLibrary(QW_EMULINK_LIBRARY))) return Fail("cannot register the stream module");
  platform::ClassRecord rec;
  rec.clsid = CLSID_Link;
  rec.progId = kSimLinkProgIdVersioned;
  rec.versionIndependentProgId = kSimLinkProgId;
  platform::UpdateClassStore([&](platform::ClassStore& s) { return s.PutClass(rec); });

  const auto* fw = firmware::FindDefaultFirmware(key);
  std::string error;
  auto sim = Simulator::Create(key, &error);
  if (!sim || !fw || !sim->LoadOperatingSystemFile(std::string(fw->hexPath), &error)) return Fail("no machine: " + error);
  sim->m_cpu.m_bHaltFast = 1;
  const uint16_t idle = IdleAddress(std::string(fw->incPath));
  for (int i = 0; i < 3'000'000 && !(sim->m_cpu.m_bHalted && sim->m_cpu.m_PC == idle); ++i) sim->Step();
  sim::SetCurrentLinkMachine(sim.get());
  uint32_t cookie = 0;
  platform::RegisterClassObject(CLSID_Link, TimedLinkFactory::Create().Get(), CLSCTX_LOCAL_SERVER, &cookie);

  // At least `want` bytes of program tokens.
  std::string text;
  qwlink::CProgramVar program(qwlink::MainModel());
  for (int i = 0; program.GetEntryData().size() < want; ++i) {
    text += (i ? ":Disp \"LINE " : "Disp \"LINE ") + std::to_string(i) + "\"";
    if (i % 16 == 0 && FAILED(program.InitText("BENCH", text))) return Fail("cannot make the program");
  }

  const auto t0 = Clock::now();
  const uint32_t tstates0 = sim->m_cpu.m_totalTStates;
  ComPtr<ISeqStream> stream;
  if (FAILED(platform::CreateInstance("Emulink.EmulinkStream", &stream))) return Fail("cannot create the stream");
  if (FAILED(stream->AdvisePort("QWK5PlusSim.Link"))) return Fail("AdvisePort failed");
  const auto t1 = Clock::now();
  std::unique_ptr<qwlink::CLinkTransaction> t;
  HRESULT hr = qwlink::CreateTransaction(qwlink::MainModel(), 0x73, qwlink::KIND_SEND_VAR, stream.Get(), t);
  if (SUCCEEDED(hr)) {
    t->SetVariable(qwlink::CLinkTransaction::Lend(program));
    hr = t->Execute();
    t->SetVariable(nullptr);
  }
  stream->Close();
  const auto t2 = Clock::now();
  if (FAILED(hr)) return Fail("the send failed");
  const uint32_t tstates = sim->m_cpu.m_totalTStates - tstates0;

  std::printf("%s: %zu-byte program sent in %.3f s wall\n", key.c_str(), program.GetEntryData().size(),
              Seconds(t2 - t0));
  std::printf("  stream created and advised:  %.4f s\n", Seconds(t1 - t0));
  std::printf("  inside the link server:      %.3f s (%d calls; the machine ran %u T-states)\n",
              Seconds(TimedLink::inside), TimedLink::calls, tstates);
  std::printf("  protocol and stream:         %.4f s (of which the protocol's pause after the header\n"
              "                               of a request to send: %u ms)\n",
              Seconds(t2 - t1 - TimedLink::inside), qwlink::MainModel().rts_split_pause_ms);
  platform::RevokeClassObject(cookie);
  sim::SetCurrentLinkMachine(nullptr);
  return 0;
}
