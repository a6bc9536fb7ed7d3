#pragma once
// The calculator connection: the layer between a link object and the
// protocol. One object per link object, made on its first successful connect
// over the current stream; each operation makes a transaction of its kind,
// lends it the variable or record, runs it once and takes its results. Above
// the transactions it adds what the calculator does not say itself: the fixed
// directory entries, status lines, device information and the XML list of
// installed applications.
//
// Threads: a connection runs inside its link object's call lock; only the
// state value has a lock of its own.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "idl/seqstream.h"
#include "link/common/model_profile.h"
#include "link/protocol/everyday_transactions.h"  // CalcVersion
#include "link/protocol/list_transactions.h"  // CDirectory, AppRecord
#include "link/vars/calc_var.h"
#include "platform/hresult.h"

namespace qwlink {

// What GetDeviceInfo reports. productXml is asked for by setting `wantXml`;
// it stays empty when the list could not be read or the system is too old.
struct DeviceInfo : CalcVersion {
  std::string memAvailable;
  std::string deviceCode;
  bool wantXml = false;
  std::optional<std::string> productXml;
};

// One status line per directory entry: "<name> <type name> <size> RAM|Archive".
struct StatusReport {
  std::string calcName;
  uint32_t freeMemory = 0;
  std::vector<std::string> lines;
};

class ICalcConnection {
 public:
  virtual ~ICalcConnection() = default;
  // The screen as a picture variable for the caller.
  virtual HRESULT GetScreen(std::shared_ptr<CCalcVar>& out) = 0;
  virtual HRESULT SendVariable(CCalcVar* var) = 0;
  // Fills the request variable.
  virtual HRESULT GetVariable(CCalcVar* var) = 0;
  // Key text (key names and characters); null stands for none.
  virtual HRESULT SendKey(const char* keys) = 0;
  virtual HRESULT GetDirectory(CDirectory& directory) = 0;
  virtual HRESULT SetState(int32_t state) = 0;
  virtual int32_t GetState() = 0;
  virtual HRESULT SetStream(ISeqStream* stream) = 0;
  virtual HRESULT GetStatus(StatusReport& report) = 0;
  virtual ISeqStream* GetStream() = 0;
  virtual HRESULT DeleteVariable(CCalcVar* var) = 0;
  virtual HRESULT GetDeviceInfo(DeviceInfo& info) = 0;
};

// The data every connection has; operations a model does not offer answer
// E_FAIL (GetStatus: E_NOTIMPL).
class CCalcConnection : public ICalcConnection {
 public:
  CCalcConnection(const ModelProfile& profile, ISeqStream* stream) : m_profile(profile), m_pStream(stream) {}
  HRESULT GetScreen(std::shared_ptr<CCalcVar>&) override { return E_FAIL; }
  HRESULT SendVariable(CCalcVar*) override { return E_FAIL; }
  HRESULT GetVariable(CCalcVar*) override { return E_FAIL; }
  HRESULT SendKey(const char*) override { return E_FAIL; }
  HRESULT GetDirectory(CDirectory&) override { return E_FAIL; }
  HRESULT SetState(int32_t state) override;
  int32_t GetState() override;
  HRESULT SetStream(ISeqStream*) override { return S_OK; }
  HRESULT GetStatus(StatusReport&) override { return E_NOTIMPL; }
  ISeqStream* GetStream() override { return m_pStream; }
  HRESULT DeleteVariable(CCalcVar*) override { return E_FAIL; }
  HRESULT GetDeviceInfo(DeviceInfo&) override { return E_FAIL; }

 protected:
  const ModelProfile& m_profile;
  std::string m_name;
  ISeqStream* m_pStream;  // the link object's; not referenced here

 private:
  std::mutex m_stateLock;
  int32_t m_state = 0;
};

// The XML text of an application list; names are escaped (& < >).
std::string AppListXml(std::span<const AppRecord> apps);

// An operating system newer than 1.13 takes applications, certificates and
// application lists. Compared as the two version bytes, never as a double.
constexpr bool OsTakesApplications(uint8_t major, uint8_t minor) {
  return major > 1 || (major == 1 && minor > 13);
}

}  // namespace qwlink
