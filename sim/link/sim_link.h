#pragma once
// CSimLink, Calcdbg's link server: offers the simulated calculator's link port
// as ISimLink. Emulink's SendBytes/ReceiveBytes move a link module's packets
// through the port; the run thread's PollCable bridges the port to a real
// calculator on a cable; the front end opens and closes that cable.
//
// Every instance acts on the current machine (the one the front end has
// made current), not on whoever created it. The machine is reached through
// one accessor and kept alive for the length of a call, so the front end can
// close it under a transfer (the transfer then fails) without a lock that a
// pumped close would wait on.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "idl/simlink.h"
#include "platform/classes.h"
#include "platform/unknown.h"
#include "sim/link/link_port.h"

namespace sim {

// ---- the current machine ----

// Makes `machine` current, shared with its owner (the machine session): a
// link call in progress keeps it alive, so replacing or withdrawing it never
// waits. nullptr: none.
void SetCurrentLinkMachine(std::shared_ptr<ILinkMachine> machine);
// Makes a machine that nobody shares current (tests, tools). Replacing or
// withdrawing it waits until no link call uses it any more: never do either
// on a thread that is inside a link call.
void SetCurrentLinkMachine(ILinkMachine* machine);
void SetCurrentLinkMachine(std::nullptr_t);
// Withdraws `machine` if it is current; a machine calls it as it goes.
void ForgetLinkMachine(ILinkMachine* machine);

// The current machine for the length of a link call; null when there is
// none. Holds no lock: the machine is kept alive by the reference.
class CurrentLinkMachine {
 public:
  CurrentLinkMachine();
  ~CurrentLinkMachine();
  CurrentLinkMachine(const CurrentLinkMachine&) = delete;
  CurrentLinkMachine& operator=(const CurrentLinkMachine&) = delete;
  ILinkMachine* get() const { return machine_.get(); }
  ILinkMachine* operator->() const { return machine_.get(); }
  explicit operator bool() const { return machine_ != nullptr; }

 private:
  std::shared_ptr<ILinkMachine> machine_;
};

// ---- the cable seam ----

// What became of one byte over the cable.
enum class CableIo : uint8_t {
  kMoved,  // it came, or the real calculator took it
  kNone,   // none came, or it was not taken (the next poll starts afresh)
  kLost,   // the device has gone: removed, or its far end hung up
};

// One open link cable: a serial port (gray or black cable) or a USB cable.
class ILinkCable {
 public:
  virtual ~ILinkCable() = default;  // closes the cable
  // One byte from the real calculator.
  virtual CableIo ReceiveByte(uint8_t& byte) = 0;
  // One byte to the real calculator.
  virtual CableIo SendByte(uint8_t byte) = 0;
  // Checks that a calculator answers (black cable); true when it does or
  // when the cable cannot tell (whole-byte cables).
  virtual bool Probe(int32_t modelCode) = 0;
};

// Opens the cable on `port` (1-4 COM1-COM4, 5 and above USB) for the
// machine's cable type; reads wait up to `receiveTimeoutMs` (0: return at
// once). On failure: null, and *message says why, for the user.
class ILinkCableOpener {
 public:
  virtual ~ILinkCableOpener() = default;
  virtual std::unique_ptr<ILinkCable> Open(int32_t port, int32_t receiveTimeoutMs, ILinkMachine& machine,
                                           std::string* message) = 0;
};

// Installs the cable bridge (nullptr: none, every open fails). The opener must
// outlive its installation.
void SetLinkCableOpener(ILinkCableOpener* opener);

// ---- the link server ----

class CSimLink final : public platform::ComObject<CSimLink, ISimLink> {
 public:
  CSimLink() = default;
  ~CSimLink() override;

  // E_POINTER for null data with n above 0; S_OK for n of 0 or less; E_FAIL
  // without a machine or at the first byte the calculator did not take.
  HRESULT SendBytes(const uint8_t* data, int32_t n) override;
  // *n: in, bytes wanted; out, bytes received. E_FAIL (with the count so far)
  // without a machine or when a byte did not come.
  HRESULT ReceiveBytes(uint8_t* buffer, int32_t* n) override;
  // At most one byte between the cable and the calculator; S_OK always. A
  // cable whose device has gone is closed and reported as one that cannot
  // be opened (the cable link off, the port 0).
  HRESULT PollCable() override;
  // port 0 or less closes the cable (the port is remembered); the port in use
  // is probed again; another port is opened. E_FAIL when the open or probe
  // failed (the user was told, the cable link is off and the port is 0) or
  // when there is no machine.
  HRESULT SetCablePort(int32_t port, int32_t cableType) override;
  HRESULT CloseCable() override;

  // For tests and the views: the remembered port, whether a cable is open.
  int32_t CablePort() const;
  bool IsCableOpen() const;

 private:
  HRESULT OpenCable(ILinkMachine& machine, int32_t port, int32_t receiveTimeoutMs);
  HRESULT ProbeCable(ILinkMachine& machine);
  void CloseCableHandle();
  // One byte over the open cable; kNone when none is open or the byte did
  // not move (a byte sent the cable did not take is reported, not dropped).
  CableIo CableSendByte(uint8_t byte);
  CableIo CableReceiveByte(uint8_t& byte);
  // Closes the cable, switches the link off and tells the user: waiting for
  // the message to be seen (opening, on the user's command), or not (a
  // cable lost under a running machine).
  void CableFailed(ILinkMachine& machine, const std::string& message, bool wait = true);
  HRESULT CableLost(ILinkMachine& machine);

  // The run thread (PollCable) and the user-interface thread (SetCablePort,
  // CloseCable) share the cable: the handle is only used, replaced or closed
  // under this lock, so a poll never reaches a cable that was closed. The
  // lock is not held while the machine steps.
  mutable std::mutex cable_m_;
  std::unique_ptr<ILinkCable> m_cable;
  int32_t m_nReceiveTimeout = 0;
  int32_t m_nCablePort = 0;
};

// The link server's one class object ("QWK5PlusSim.Link"), with one
// reference for the caller: every instance, made in this process or for
// another program, is a CSimLink and gives the same answers (E_FAIL for
// transfers while no machine is current). Calcdbg registers it at start-up
// as a local server, which also serves in-process creation.
ComPtr<IClassFactory> CreateSimLinkClassObject();

}  // namespace sim
