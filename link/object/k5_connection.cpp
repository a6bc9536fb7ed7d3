/*
 * Runs calculator operations as one-shot transactions: make one by kind, run it, take its result
 * and let it go. Sending, getting and deleting a variable share RunWithVariable, while the
 * directory and the application list are read through two virtual methods. GetDirectory adds the
 * fixed entries, and both GetStatus and GetDeviceInfo build on it. SendVariable in turn calls
 * GetDeviceInfo for applications and certificates, so such a send first costs a listing, a pause
 * and a version exchange.
 */
#include "link/object/k5_connection.h"

#include "link/common/link_errors.h"
#include "link/convert/var_convert.h"
#include "link/object/list_reads.h"
#include "link/protocol/everyday_transactions.h"
#include "link/protocol/transaction_factory.h"
#include "link/vars/var_factory.h"
#include "platform/clock.h"

namespace qwlink {

namespace {

// The upper half is the machine id 0x73 and the low byte the type.
constexpr uint32_t kTypeBaseCode = 0x730023;
constexpr uint32_t kTypeFlashApp = 0x730024;
constexpr uint32_t kTypeCertificate = 0x730025;

// Entries the calculator keeps but does not list: type byte and data size.
struct FixedEntry {
  uint8_t type;
  uint16_t size;
};
constexpr FixedEntry kFixedEntries[] = {{0x0F, 208}, {0x10, 207}, {0x11, 18}};

}  // namespace

HRESULT CK5Connection::RunWithVariable(int32_t kind, CCalcVar* var) {
  if (!var) return LINK_E_NO_HEADER;
  std::unique_ptr<CLinkTransaction> t;
  HRESULT hr = CreateTransaction(m_profile, m_profile.calc_machine_id, kind, m_pStream, t);
  if (FAILED(hr)) return hr;
  t->SetVariable(CLinkTransaction::Lend(*var));
  hr = t->Execute();
  // The variable belongs to the caller, so the transaction gives it up after a failed run as well.
  t->SetVariable(nullptr);
  return hr;
}

HRESULT CK5Connection::GetScreen(std::shared_ptr<CCalcVar>& out) {
  out.reset();
  std::unique_ptr<CLinkTransaction> t;
  HRESULT hr = CreateTransaction(m_profile, m_profile.calc_machine_id, KIND_SCREEN, m_pStream, t);
  if (FAILED(hr)) return hr;
  hr = t->Execute();
  // Copied out before the transaction lets go of its variable; the other order would hand back
  // null.
  if (SUCCEEDED(hr)) out = t->GetVariable();
  t->SetVariable(nullptr);
  return hr;
}

HRESULT CK5Connection::SendVariable(CCalcVar* var) {
  if (!var) return LINK_E_NO_HEADER;
  const uint32_t type_id = var->GetTypeId();
  if (type_id == kTypeFlashApp || type_id == kTypeCertificate) {
    DeviceInfo info;
    const HRESULT hr = GetDeviceInfo(info);
    if (FAILED(hr)) return hr;
    if (!OsTakesApplications(info.osMajor, info.osMinor)) return LINK_E_OS_TOO_OLD;
  }
  int32_t kind = KIND_SEND_VAR;
  // Base code shares the flash transaction but skips the version check above.
  if (type_id == kTypeBaseCode || type_id == kTypeFlashApp) kind = KIND_SEND_FLASH;
  if (type_id == kTypeCertificate) kind = KIND_SEND_CERT;
  return RunWithVariable(kind, var);
}

HRESULT CK5Connection::GetVariable(CCalcVar* var) { return RunWithVariable(KIND_GET_VAR, var); }

HRESULT CK5Connection::DeleteVariable(CCalcVar* var) { return RunWithVariable(KIND_DELETE, var); }

HRESULT CK5Connection::SendKey(const char* keys) {
  std::unique_ptr<CLinkTransaction> t;
  HRESULT hr = CreateTransaction(m_profile, m_profile.calc_machine_id, KIND_KEYS, m_pStream, t);
  if (FAILED(hr)) return hr;
  // The cast relies on KIND_KEYS producing a CKeyTransaction. With null keys the transaction still
  // runs, without SetKeys.
  if (keys) static_cast<CKeyTransaction&>(*t).SetKeys(keys);
  return t->Execute();
}

HRESULT CK5Connection::ReadListedDirectory(CDirectory& directory) {
  return ReadDirectory(m_profile, m_pStream, directory);
}

HRESULT CK5Connection::ReadApplications(std::vector<AppRecord>& apps, HRESULT& run) {
  return ReadAppList(m_profile, m_pStream, apps, run);
}

HRESULT CK5Connection::GetDirectory(CDirectory& directory) {
  HRESULT hr = ReadListedDirectory(directory);
  if (FAILED(hr)) return hr;
  for (const FixedEntry& e : kFixedEntries) {
    std::unique_ptr<CCalcVar> v;
    hr = CreateVarForType(m_profile, m_profile.calc_machine_id, e.type, v);
    if (FAILED(hr)) return hr;
    if (!v) return E_OUTOFMEMORY;
    // Rest length, data size, type byte, an empty name, version and flag.
    const uint8_t header[] = {13, 0, uint8_t(e.size), uint8_t(e.size >> 8), e.type, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The 13 bytes after the length are 2 for the size, 1 for the type, 8 for the name, then
    // version and flag. Size 208 is stored as D0 00, low byte first.
    if (FAILED(hr = v->SetHeader(header))) return hr;
    directory.entries.push_back(std::move(v));
  }
  return S_OK;
}

HRESULT CK5Connection::GetStatus(StatusReport& report) {
  CDirectory dir;
  // Reading into a local directory first leaves the report untouched on failure.
  const HRESULT hr = GetDirectory(dir);
  if (FAILED(hr)) return hr;
  report.calcName = ConversionModelKey(m_profile);
  report.freeMemory = dir.freeMemory;
  report.lines.clear();
  for (const auto& v : dir.entries) {
    report.lines.push_back(v->GetNameText() + " " + v->GetTypeName() + " " + std::to_string(v->GetDataSize()) +
                           (v->GetMemoryType() != 0 ? " Archive" : " RAM"));
  }
  return S_OK;
}

HRESULT CK5Connection::GetDeviceInfo(DeviceInfo& info) {
  {
    CDirectory dir;
    const HRESULT hr = GetDirectory(dir);
    if (FAILED(hr)) return hr;
    info.memAvailable = std::to_string(dir.freeMemory);
    info.deviceCode = m_profile.name;
  }
  platform::GetClock().SleepMs(kDeviceInfoPauseMs);
  std::unique_ptr<CLinkTransaction> t;
  HRESULT hr = CreateTransaction(m_profile, m_profile.calc_machine_id, KIND_VERSION, m_pStream, t);
  if (FAILED(hr)) return hr;
  // A failed run is reported as a device failure whatever its own code; memAvailable and
  // deviceCode are already filled by then.
  if (FAILED(t->Execute())) return LINK_E_DEVICE_INFO;
  static_cast<CalcVersion&>(info) = static_cast<const CVersionTransaction&>(*t);
  if (info.wantXml && OsTakesApplications(info.osMajor, info.osMinor)) {
    std::vector<AppRecord> apps;
    HRESULT run = S_OK;
    if (FAILED(hr = ReadApplications(apps, run))) return hr;
    // A list that fails to run leaves productXml unset and the call still succeeds; failing to
    // make the transaction ends the call.
    if (SUCCEEDED(run)) info.productXml = AppListXml(apps);
  }
  return S_OK;
}

}  // namespace qwlink
