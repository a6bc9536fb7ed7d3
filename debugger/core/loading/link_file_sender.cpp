/*
 * Sends one file to the simulated calculator through the link module made for its model. Both
 * public calls end in Send, which holds the machine's switches for the transfer, wraps the
 * simulator's stream in SenderStream, and hands the module a variable describing the file. The
 * wrapper reads the sender's atomic cancel flag and writes its atomic percentage as bytes pass.
 * Failing steps leave through Fail, which settles the result code and the text.
 */
#include "debugger/core/loading/link_file_sender.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "debugger/core/program/models.h"
#include "link/hostvar/link_var.h"
#include "platform/classes.h"
#include "platform/errorinfo.h"
#include "platform/hresult.h"
#include "sim/machine/simulator.h"

namespace calcdbg {

namespace {

// The link module's stream as the sender hands it over: Emulink's stream,
// counted for the progress bar and refused once the user has cancelled.
class SenderStream final : public platform::ComObject<SenderStream, ISeqStream> {
 public:
  // A total of 0, as FileSize gives on an error, is raised to 1 because Write divides by it. The
  // flag and the percentage are held by reference and must outlive the stream.
  SenderStream(ComPtr<ISeqStream> inner, const std::atomic<bool>& cancel, std::atomic<int32_t>& percent,
               int64_t total)
      : inner_(std::move(inner)), cancel_(cancel), percent_(percent), total_(std::max<int64_t>(total, 1)) {}

  HRESULT Read(uint8_t* pv, int32_t cb, int32_t* pcbRead) override {
    if (HRESULT hr = CheckCancel(); FAILED(hr)) return hr;
    return inner_->Read(pv, cb, pcbRead);
  }
  HRESULT Write(uint8_t* pv, int32_t cb, int32_t* pcbWritten) override {
    if (HRESULT hr = CheckCancel(); FAILED(hr)) return hr;
    const HRESULT hr = inner_->Write(pv, cb, pcbWritten);
    // Counts the bytes asked for, and only on S_OK. With a total of 2000, 500 bytes show 25; 2500
    // would give 125 and is capped at 100.
    if (hr == S_OK && cb > 0) {
      written_ += cb;
      percent_.store(static_cast<int32_t>(std::min<int64_t>(100, written_ * 100 / total_)));
    }
    return hr;
  }
  HRESULT AdvisePort(const std::string& port) override { return inner_->AdvisePort(port); }
  // Skips the cancel check, so a cancelled transfer can still close its stream.
  HRESULT Close() override { return inner_->Close(); }

 private:
  HRESULT CheckCancel() {
    if (!cancel_.load()) return S_OK;
    platform::SetErrorDescription(kCancelledText);
    return E_ABORT;
  }

  const ComPtr<ISeqStream> inner_;
  const std::atomic<bool>& cancel_;
  std::atomic<int32_t>& percent_;
  const int64_t total_;
  int64_t written_ = 0;
};

int64_t FileSize(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<int64_t>(size);
}

}  // namespace

// An unknown model key gets the filters of the first model in the table.
std::vector<std::string> RamFileFilters(const std::string& model_key) {
  const DebuggerModel* model = FindDebuggerModel(model_key);
  if (!model) model = &DebuggerModels().front();
  return {model->ramFilters.begin(), model->ramFilters.end()};
}

TransferSwitches MachineTransferSwitches(sim::Simulator& sim) { return {sim.CableLinkSwitch(), &sim.m_cpu.m_bHaltFast}; }

// The exchange sets the new value and fetches the old one in a single step; a null switch is
// skipped here and in the destructor.
TransferSwitchGuard::TransferSwitchGuard(TransferSwitches s) : s_(s) {
  if (s_.cable_link) cable_link_ = s_.cable_link->exchange(0);
  if (s_.halt_fast) halt_fast_ = s_.halt_fast->exchange(1);
}

TransferSwitchGuard::~TransferSwitchGuard() {
  if (s_.cable_link) s_.cable_link->store(cable_link_);
  if (s_.halt_fast) s_.halt_fast->store(halt_fast_);
}

CLinkFileSender::CLinkFileSender(std::string model_key, TransferSwitches switches, LinkModuleMaker maker)
    : model_key_(std::move(model_key)), switches_(switches), maker_(std::move(maker)) {}

CLinkFileSender::~CLinkFileSender() = default;

bool CLinkFileSender::SendRamProgram(const std::string& path) { return Send(path, false); }

bool CLinkFileSender::SendApplication(const std::string& path) { return Send(path, true); }

bool CLinkFileSender::Fail(HRESULT hr, const std::string& what) {
  // A maker that succeeds but yields no module arrives here with a success code, which becomes
  // E_FAIL.
  result_ = FAILED(hr) ? hr : E_FAIL;
  const auto info = platform::GetErrorInfo();
  if (cancel_.load())
    error_ = kCancelledText;
  else
    error_ = info && !info->description.empty() ? info->description : what;
  if (!cancel_.load()) error_ += " (" + platform::HresultCode(result_) + ")";
  return false;
}

bool CLinkFileSender::Send(const std::string& path, bool application) {
  result_ = S_OK;
  error_.clear();
  percent_.store(0);
  // Fail prefers the stored description, so one left from earlier work would be shown for this
  // transfer.
  platform::ClearErrorInfo();
  // Declared before the module and streams, so it is destroyed after them and the switches return
  // last.
  const TransferSwitchGuard switches(switches_);

  // Released in reverse order of making: variable, stream, link module.
  std::unique_ptr<SenderLinkModule> link;
  if (!maker_) return Fail(REGDB_E_CLASSNOTREG, "No link module is installed for this calculator");
  if (HRESULT hr = maker_(model_key_, &link); FAILED(hr) || !link)
    return Fail(hr, "The link module for this calculator could not be created");
  link->AdviseModule();

  ComPtr<ISeqStream> emulink;
  if (HRESULT hr = platform::CreateInstance(kEmulinkStreamProgId, &emulink); FAILED(hr))
    return Fail(hr, "The simulator stream module could not be created");
  if (HRESULT hr = emulink->AdvisePort(kSimLinkPort); FAILED(hr))
    return Fail(hr, "The simulator's link server could not be reached");
  ComPtr<ISeqStream> stream(SenderStream::Create(emulink, cancel_, percent_, FileSize(path)).Get());
  link->SetStream(stream.Get());

  // Our own variable class, linked in: Calcdbg needs no registration of it.
  ComPtr<IVar> var(LinkVar::Create().Get());
  std::string name;
  int32_t type = 0;
  if (HRESULT hr = link->GetInfoInsideFile(path, &name, &type); FAILED(hr))
    return Fail(hr, "\"" + path + "\" holds no variable the link module can send");
  if (application) var->SetMemoryType(0x80);
  var->SetType(type);
  var->SetName(platform::Bstr(name));
  var->SetFile(platform::Bstr(path));
  if (HRESULT hr = link->SendVariable(var.Get()); FAILED(hr)) return Fail(hr, "The transfer failed");
  // Reached only on success; a failed transfer leaves the percentage where it stopped.
  percent_.store(100);
  return true;
}

}  // namespace calcdbg
