#include "sim/machine/simulator.h"

#include <array>
#include <chrono>
#include <utility>

#include "platform/classes.h"
#include "platform/clock.h"
#include "sim/hardware/gatearray_of_model.h"
#include "sim/hardware/key_press.h"
#include "sim/hardware/sim_host.h"
#include "sim/link/sim_link.h"

namespace sim {

std::unique_ptr<Simulator> Simulator::Create(std::string_view modelKey, std::string* error) {
  const ModelInfo* model = FindModel(modelKey);
  if (!model) {
    if (error) *error = "Unknown calculator model \"" + std::string(modelKey) + "\"";
    return nullptr;
  }
  return std::unique_ptr<Simulator>(new Simulator(*model));
}

Simulator::Simulator(const ModelInfo& model)
    : m_pGateArray(CreateGatearray(model.key)),
      m_ram(model.sizes.ram, model.sizes.pageFlags),
      m_flash(model.sizes.flash, model.sizes.pageFlags),
      m_nModel(model.code),
      m_pModel(&model) {
  // No reset here: the gate array and CPU keep their construction values
  // until a state file is loaded or the machine is reset.
  m_pGateArray->m_pStore[0] = &m_flash;
  m_pGateArray->m_pStore[1] = &m_ram;
  m_pGateArray->m_pLcd = &m_lcd;
  m_pGateArray->m_pKeyPolled = &m_cpu.m_bKeyPolled;
  m_pGateArray->m_pDisplayOffSeen = &m_cpu.m_bDisplayOffSeen;
  m_pGateArray->m_pMachine = this;
  m_lcd.SetOwner(this);
  m_lcd.SetDisplayOffFlag(&m_cpu.m_bDisplayOffSeen);
  m_cpu.m_pHardware = m_pGateArray.get();
  m_cpu.m_pMessageHost = this;
  m_pLcd = &m_lcd;
  // The calculator window used to arm this when it was created; the machine
  // repaints whether or not a window shows it.
  m_refreshTimer.SetReload(kRefreshTStates);
  m_refreshTimer.Enable();
}

Simulator::~Simulator() {
  // The link server reaches the current machine; this one is no longer it.
  sim::ForgetLinkMachine(this);
  // The CPU and the LCD keep pointers into the gate array and this object;
  // make sure nothing reaches them while the members go.
  m_lcd.SetOwner(nullptr);
  m_cpu.m_pMessageHost = nullptr;
}

int32_t Simulator::Step() {
  if (m_pGateArray->IsResetRequested()) m_cpu.Reset();
  int32_t result;
  ITraceRecorder* trace = m_pTrace;
  if (trace && trace->IsEnabled()) [[unlikely]]
    TraceStep(result);
  else
    result = m_cpu.Step();

  const int32_t t = static_cast<int32_t>(m_cpu.GetInstrTStates());
  m_refreshTimer.CountDown(t);
  if (m_refreshTimer.m_bFired && m_refreshTimer.m_bEnabled) OnTimer(0);
  m_playTimer.CountDown(t);
  if (m_playTimer.m_bFired && m_playTimer.m_bEnabled) OnTimer(1);
  return result;
}

// The PC's page and bytes are looked at without touching the gate array (a
// look through GetAddrInfo would mark the boot page seen ahead of the fetch);
// the fetch then marks it as it does without the trace. The 5 bytes from the
// PC's byte on read as erased flash past the end of its store, so nothing
// outside the store is touched.
void Simulator::TraceStep(int32_t& result) {
  const uint16_t pc = m_cpu.m_PC;
  CAddrInfo info;
  m_pGateArray->PeekAddrInfo(pc, info);
  std::array<uint8_t, 5> bytes;
  if (!m_pTrace->InRange(info.m_nPage, pc) || !TraceBytesAt(info, bytes)) {
    result = m_cpu.Step();
    return;
  }
  m_pTrace->Record(pc, bytes.data());
  result = m_cpu.Step();
  m_pTrace->Advance();
}

void Simulator::OnTimer(int32_t id) {
  CCycleTimer* timer = id == 0 ? &m_refreshTimer : id == 1 ? &m_playTimer : nullptr;
  if (!timer) return;
  timer->Disable();
  if (id == 0)
    RefreshScreen();
  else if (IsPlaying())
    PlayNextKey();
  timer->Enable();
  timer->m_bFired = 0;
}

void Simulator::RefreshScreen() { sim::SimHost().InvalidateLcdArea(); }

void Simulator::ShowMessage(std::string_view text) { sim::SimHost().Message(std::string(text)); }

void Simulator::PollCable() {
  if (m_pLink) m_pLink->PollCable();
}

void Simulator::ResetMachine() {
  m_cpu.Reset();
  m_pGateArray->Reset();
  m_flash.Erase();
  m_ram.Erase();
  m_lcd.Reset();
  m_nRecordState = 0;
}

uint8_t Simulator::GetOpcodeAtPC() { return m_pGateArray->FetchOpcode(m_cpu.m_PC); }

uint8_t Simulator::GetPage(uint16_t address, uint8_t& ram) {
  GatearrayBase& g = *m_pGateArray;
  const bool map1 = g.GetMapMode() != 0;
  switch (address >> 14) {
    case 0:
      ram = 0;
      return 0;
    case 1:
      ram = static_cast<uint8_t>(g.IsBankARam());
      return g.GetBankAPage();
    case 2:
      if (map1) {
        ram = static_cast<uint8_t>(g.IsBankARam());
        return g.GetBankAPage();
      }
      ram = static_cast<uint8_t>(g.IsBankBRam());
      return g.GetBankBPage();
    default:
      if (map1) {
        ram = static_cast<uint8_t>(g.IsBankBRam());
        return g.GetBankBPage();
      }
      ram = 1;
      return 0;
  }
}

bool Simulator::PageMatches(uint8_t page, uint8_t ram) {
  uint8_t pcRam = 0;
  const uint8_t pcPage = GetPage(m_cpu.m_PC, pcRam);
  return pcPage == page && pcRam == ram;
}

bool Simulator::AtAddress(uint16_t address, uint8_t page, uint8_t ram) {
  return address == m_cpu.m_PC && PageMatches(page, ram);
}

// ---- keys and work for the stepping thread ----

void Simulator::AttachStepper(MachineStepper* stepper) {
  m_pStepper.store(stepper, std::memory_order_release);
  std::function<void()> stop;
  if (stepper) stop = [stepper] { stepper->RequestWatchStop(); };
  m_flash.SetStopRequest(stop);
  m_ram.SetStopRequest(stop);
}

bool Simulator::RunOnMachine(const std::function<void()>& work) {
  if (Retired()) return false;
  if (MachineStepper* stepper = m_pStepper.load(std::memory_order_acquire)) return stepper->RunOnStepper(work);
  // The session may have let go between the two loads: still refused.
  if (Retired()) return false;
  work();
  return true;
}

bool Simulator::MayStepHere() {
  MachineStepper* stepper = m_pStepper.load(std::memory_order_acquire);
  return !stepper || stepper->OnStepperThread();
}

void Simulator::PressKey(int32_t code) {
  if (Retired()) return;
  // Without playback a press only sets the key and waits on the key event or
  // the clock, which is safe beside a running machine.
  if (!IsPlaying()) {
    m_pGateArray->PressKey(code);
    return;
  }
  RunOnMachine([this, code] { m_pGateArray->PressKey(code); });
}

void Simulator::PlayNextKeyFromUi() {
  RunOnMachine([this] { PlayNextKey(); });
}

void Simulator::PlayNextKey() {
  if (m_pPlayback) m_pPlayback->PlayNextKey(*this);
}

// ---- link server object ----

HRESULT Simulator::CreateLinkObject() {
  CLSID clsid;
  if (FAILED(platform::ClsidFromProgId(kSimLinkProgId, &clsid))) return E_INVALIDARG;
  ComPtr<ISimLink> link;
  const HRESULT hr = platform::CreateInstance(clsid, &link, CLSCTX_INPROC_SERVER);
  if (FAILED(hr)) return hr;
  m_pLink = std::move(link);
  m_bLinkCreated = 1;
  return S_OK;
}

void Simulator::LogCableByte(uint8_t direction, uint8_t value) {
  if (m_pIOBuffer) m_pIOBuffer->Log(direction, value);
}

bool Simulator::RunLinkTransfer(const std::function<void()>& transfer) { return RunOnMachine(transfer); }

void Simulator::ReleaseLinkObject() {
  m_pLink.Reset();
  m_bLinkCreated = 0;
}

}  // namespace sim
