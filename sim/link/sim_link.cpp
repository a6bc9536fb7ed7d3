#include "sim/link/sim_link.h"

#include <chrono>
#include <thread>
#include <utility>

#include "io/cable/open_cable.h"
#include "sim/hardware/sim_host.h"

namespace sim {

// ---- the current machine ----

namespace {

// The registration: the machine and whether its owner shares it. A machine
// nobody shares is waited out when it is replaced.
struct Registration {
  std::shared_ptr<ILinkMachine> machine;
  bool shared = false;
};

std::mutex g_machine_m;
Registration g_current;

std::mutex g_opener_m;
ILinkCableOpener* g_opener = nullptr;

// The user's texts are the cable layer's, whichever side fails.
using cable::kCableOpenErrorText;
using cable::kNoUsbCableText;
constexpr int32_t kFirstUsbPort = 5;

// A machine nobody shares may be deleted once its registration is gone:
// wait until the last link call using it has let go.
void WaitOut(Registration old) {
  if (!old.machine || old.shared) return;
  std::weak_ptr<ILinkMachine> watch = old.machine;
  old.machine.reset();
  while (!watch.expired()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void Replace(Registration next) {
  Registration old;
  {
    std::lock_guard lock(g_machine_m);
    old = std::exchange(g_current, std::move(next));
  }
  WaitOut(std::move(old));
}

}  // namespace

void SetCurrentLinkMachine(std::shared_ptr<ILinkMachine> machine) { Replace({std::move(machine), true}); }

void SetCurrentLinkMachine(ILinkMachine* machine) {
  // A reference count with no owner: it tells when the last call let go.
  std::shared_ptr<ILinkMachine> ref;
  if (machine) ref = std::shared_ptr<ILinkMachine>(machine, [](ILinkMachine*) {});
  Replace({std::move(ref), false});
}

void SetCurrentLinkMachine(std::nullptr_t) { Replace({}); }

void ForgetLinkMachine(ILinkMachine* machine) {
  Registration old;
  {
    std::lock_guard lock(g_machine_m);
    if (!machine || g_current.machine.get() != machine) return;  // a newer one stays
    old = std::exchange(g_current, Registration{});
  }
  WaitOut(std::move(old));
}

CurrentLinkMachine::CurrentLinkMachine() {
  std::lock_guard lock(g_machine_m);
  machine_ = g_current.machine;
}

CurrentLinkMachine::~CurrentLinkMachine() = default;

void SetLinkCableOpener(ILinkCableOpener* opener) {
  std::lock_guard lock(g_opener_m);
  g_opener = opener;
}

// ---- byte transfers ----

CSimLink::~CSimLink() = default;

HRESULT CSimLink::SendBytes(const uint8_t* data, int32_t n) {
  if (n <= 0) return S_OK;
  if (!data) return E_POINTER;
  CurrentLinkMachine machine;
  if (!machine) return E_FAIL;
  bool all = true;
  if (!machine->RunLinkTransfer([&] {
        for (int32_t i = 0; i < n && all; ++i) all = PutByteIntoCalculator(*machine.get(), data[i]);
      }))
    return E_FAIL;
  return all ? S_OK : E_FAIL;
}

HRESULT CSimLink::ReceiveBytes(uint8_t* buffer, int32_t* n) {
  if (!n) return E_POINTER;
  const int32_t wanted = *n;
  *n = 0;
  if (wanted <= 0) return S_OK;
  if (!buffer) return E_POINTER;
  CurrentLinkMachine machine;
  if (!machine) return E_FAIL;
  int32_t got = 0;
  if (!machine->RunLinkTransfer([&] {
        uint8_t byte = 0;
        while (got < wanted && TakeByteFromCalculator(*machine.get(), byte)) buffer[got++] = byte;
      }))
    return E_FAIL;
  *n = got;
  return got == wanted ? S_OK : E_FAIL;
}

// ---- the cable bridge step ----

HRESULT CSimLink::PollCable() {
  CurrentLinkMachine machine;
  if (!machine) return S_OK;
  uint8_t byte = 0;
  {
    std::lock_guard lock(cable_m_);
    // A remembered port whose cable was closed moves nothing: taking a byte
    // out of the calculator with nowhere to put it would lose it.
    if (m_nCablePort <= 0 || !m_cable) return S_OK;
  }
  const CableIo received = CableReceiveByte(byte);
  if (received == CableIo::kLost) return CableLost(*machine.get());
  if (received == CableIo::kMoved) {
    const bool taken = PutByteIntoCalculator(*machine.get(), byte);
    machine->LogCableByte(0, byte);
    if (!taken) machine->LogCableByte(0, 0xAA);
    return S_OK;
  }
  if (!CalculatorIsSending(*machine.get())) return S_OK;
  if (!TakeByteFromCalculator(*machine.get(), byte)) return S_OK;
  const CableIo sent = CableSendByte(byte);
  machine->LogCableByte(1, byte);
  // A byte the cable did not take is lost; the log marks it the way it marks
  // a byte the calculator did not take.
  if (sent != CableIo::kMoved) machine->LogCableByte(1, 0xAA);
  if (sent == CableIo::kLost) return CableLost(*machine.get());
  return S_OK;
}

HRESULT CSimLink::CableLost(ILinkMachine& machine) {
  // Told as a cable that cannot be opened: the user chose a device that can
  // no longer be used. The link goes off, so the run thread stops polling,
  // and the machine runs on while the user reads why.
  CableFailed(machine, kCableOpenErrorText, /*wait=*/false);
  return S_OK;
}

// ---- opening and closing the cable ----

HRESULT CSimLink::SetCablePort(int32_t port, int32_t /*cableType: the machine's counts*/) {
  if (port <= 0) return CloseCable();
  CurrentLinkMachine machine;
  if (!machine) return E_FAIL;
  bool same;
  {
    std::lock_guard lock(cable_m_);
    same = port == m_nCablePort && m_cable;
    if (!same) {
      m_cable.reset();
      m_nCablePort = port;
    }
  }
  if (same) return ProbeCable(*machine.get());
  return OpenCable(*machine.get(), port, 0);
}

HRESULT CSimLink::CloseCable() {
  CloseCableHandle();
  return S_OK;
}

void CSimLink::CloseCableHandle() {
  std::unique_ptr<ILinkCable> closing;  // closed once the lock is left
  std::lock_guard lock(cable_m_);
  closing = std::move(m_cable);
}

CableIo CSimLink::CableSendByte(uint8_t byte) {
  std::lock_guard lock(cable_m_);
  return m_cable ? m_cable->SendByte(byte) : CableIo::kNone;
}

CableIo CSimLink::CableReceiveByte(uint8_t& byte) {
  std::lock_guard lock(cable_m_);
  return m_cable ? m_cable->ReceiveByte(byte) : CableIo::kNone;
}

HRESULT CSimLink::OpenCable(ILinkMachine& machine, int32_t port, int32_t receiveTimeoutMs) {
  std::string message;
  std::unique_ptr<ILinkCable> cable;
  {
    std::lock_guard lock(g_opener_m);
    if (g_opener) cable = g_opener->Open(port, receiveTimeoutMs, machine, &message);
  }
  if (!cable) {
    if (message.empty()) message = port >= kFirstUsbPort ? kNoUsbCableText : kCableOpenErrorText;
    CableFailed(machine, message);
    return E_FAIL;
  }
  {
    std::lock_guard lock(cable_m_);
    m_cable = std::move(cable);
    m_nReceiveTimeout = receiveTimeoutMs;
  }
  return ProbeCable(machine);
}

HRESULT CSimLink::ProbeCable(ILinkMachine& machine) {
  bool answered;
  {
    std::lock_guard lock(cable_m_);
    answered = m_cable && m_cable->Probe(machine.LinkModelCode());
  }
  if (answered) return S_OK;
  CableFailed(machine, kCableOpenErrorText);
  return E_FAIL;
}

void CSimLink::CableFailed(ILinkMachine& machine, const std::string& message, bool wait) {
  {
    std::lock_guard lock(cable_m_);
    m_cable.reset();
    m_nCablePort = 0;
  }
  machine.SwitchCableLinkOff();
  // Shown with no lock held. A cable that was not found is news; one that
  // would not open is an error.
  if (!wait)
    SimHost().ErrorNotice(message);
  else if (message.rfind(kNoUsbCableText, 0) == 0)
    SimHost().Message(message);
  else
    SimHost().ErrorMessage(message);
}

int32_t CSimLink::CablePort() const {
  std::lock_guard lock(cable_m_);
  return m_nCablePort;
}

bool CSimLink::IsCableOpen() const {
  std::lock_guard lock(cable_m_);
  return m_cable != nullptr;
}

// ---- class object ----

ComPtr<IClassFactory> CreateSimLinkClassObject() {
  ComPtr<platform::ClassFactory<CSimLink>> factory = platform::ClassFactory<CSimLink>::Create();
  return ComPtr<IClassFactory>(factory.Get());
}

}  // namespace sim
