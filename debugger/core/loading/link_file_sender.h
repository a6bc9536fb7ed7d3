#pragma once
// CLinkFileSender: puts the variable of a variable file, or a flash
// application, into the simulated calculator the way a computer would --
// through the model's link module, whose stream is the simulator stream
// module's (Emulink) over Calcdbg's link server, which steps the machine
// while it moves the bytes.
//
// One instance per transfer. For the length of a transfer the real-cable
// bridge is off and the CPU's fast HALT is on (the firmware idles through
// its waits at once); both are put back as they were whatever happens.
//
// Threads. Send* may run on any one thread, not the user interface's: the
// link server steps the machine on it, so nothing else may step the machine
// meanwhile (the run thread is stopped, and the front end keeps the user
// from stepping while the transfer runs). Cancel, Percent and Stage are for
// other threads; a cancel takes effect at the link module's next stream call.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "idl/seqstream.h"
#include "idl/var.h"

namespace sim { class Simulator; }

namespace calcdbg {

// The link module as the sender drives it (the calls of its ILink that the
// sender makes); the adapter over the real module gives the
// privileged-client code in AdviseModule.
class SenderLinkModule {
 public:
  virtual ~SenderLinkModule() = default;
  virtual void AdviseModule() = 0;
  virtual HRESULT SetStream(ISeqStream* stream) = 0;
  virtual HRESULT GetInfoInsideFile(const std::string& path, std::string* name, int32_t* type) = 0;
  virtual HRESULT SendVariable(IVar* var) = 0;
};

// Makes the link module of a model (by model key); a failure's code, with
// error info when the maker has a text.
using LinkModuleMaker = std::function<HRESULT(const std::string& model_key, std::unique_ptr<SenderLinkModule>* out)>;

// The link modules themselves: K3Xfer's class for "QWK3", K5Xfer's for the
// other models, created in process by ProgID and given the privileged-client
// code of the link settings.
HRESULT MakeLinkModule(const std::string& model_key, std::unique_ptr<SenderLinkModule>* out);
const char* LinkModuleProgId(const std::string& model_key);

// The machine switches a transfer changes; either may be null.
struct TransferSwitches {
  std::atomic<uint8_t>* cable_link = nullptr;  // off during the transfer
  std::atomic<uint8_t>* halt_fast = nullptr;   // on during the transfer
};

// A machine's switches: its real-cable link flag and its CPU's fast HALT.
TransferSwitches MachineTransferSwitches(sim::Simulator& sim);

// Restores both switches to what they were when it was made.
class TransferSwitchGuard {
 public:
  explicit TransferSwitchGuard(TransferSwitches s);
  ~TransferSwitchGuard();
  TransferSwitchGuard(const TransferSwitchGuard&) = delete;
  TransferSwitchGuard& operator=(const TransferSwitchGuard&) = delete;

 private:
  TransferSwitches s_;
  uint8_t cable_link_ = 0, halt_fast_ = 0;
};

inline constexpr const char* kSimLinkPort = "QWK5PlusSim.Link";
inline constexpr const char* kEmulinkStreamProgId = "Emulink.EmulinkStream";

class CLinkFileSender {
 public:
  CLinkFileSender(std::string model_key, TransferSwitches switches, LinkModuleMaker maker);
  virtual ~CLinkFileSender();
  CLinkFileSender(const CLinkFileSender&) = delete;
  CLinkFileSender& operator=(const CLinkFileSender&) = delete;

  // True when the link module's SendVariable succeeded.
  bool SendRamProgram(const std::string& path);
  // The same with the variable marked archived (memory type 0x80).
  bool SendApplication(const std::string& path);

  void Cancel() { cancel_.store(true); }
  bool Cancelled() const { return cancel_.load(); }
  // 0-100: the file's bytes the link module has written so far.
  int32_t Percent() const { return percent_.load(); }

  // After a failed send: its code and a text for the user (the link
  // module's own text when it left one).
  HRESULT Result() const { return result_; }
  const std::string& ErrorText() const { return error_; }

 private:
  bool Send(const std::string& path, bool application);
  bool Fail(HRESULT hr, const std::string& what);

  const std::string model_key_;
  const TransferSwitches switches_;
  const LinkModuleMaker maker_;
  std::atomic<bool> cancel_{false};
  std::atomic<int32_t> percent_{0};
  HRESULT result_ = S_OK;
  std::string error_;
};

// The open-file dialog of Load RAM File: its title and filters, the model's
// own files first ("QWK3" takes the QW-K3's).
inline constexpr const char* kLoadFileTitle = "Load File";
std::vector<std::string> RamFileFilters(const std::string& model_key);

// Texts of the sender's own failures.
inline constexpr const char* kCancelledText = "The transfer was cancelled.";

}  // namespace calcdbg
