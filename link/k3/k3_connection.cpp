/*
 * Gives the QW-K3 its own form of a few connection operations and inherits the rest from
 * CK5Connection. A variable to send is routed by its type id to a flash, certificate or plain
 * transaction. Key failures collapse into one code, and the status is the inherited report with
 * two fixed lines added at its end.
 */
#include "link/k3/k3_connection.h"

#include "link/common/link_errors.h"
#include "link/protocol/transaction_factory.h"

namespace qwlink {

namespace {

constexpr uint8_t kBaseCodeType = 0x23;
constexpr uint8_t kFlashAppType = 0x24;
constexpr uint8_t kCertificateType = 0x25;

// Settings the calculator keeps but does not list, as GetStatus reports them.
constexpr std::string_view kFixedStatusLines[] = {"WindowRange WindowRange 208", "TableSetup TableSetup 18"};

}  // namespace

HRESULT CK3Connection::SendVariable(CCalcVar* var) {
  if (!var) return LINK_E_NO_HEADER;
  const uint32_t machine = uint32_t(m_profile.calc_machine_id) << 16;
  // The machine fills the upper half of the id: for machine 0x74, base code is 0x740023. An id
  // with another upper half stays KIND_SEND_VAR.
  const uint32_t type_id = var->GetTypeId();
  int32_t kind = KIND_SEND_VAR;
  if (type_id == (machine | kBaseCodeType) || type_id == (machine | kFlashAppType)) kind = KIND_SEND_FLASH;
  if (type_id == (machine | kCertificateType)) kind = KIND_SEND_CERT;
  return RunWithVariable(kind, var);
}

HRESULT CK3Connection::SendKey(const char* keys) {
  return FAILED(CK5Connection::SendKey(keys)) ? E_FAIL : S_OK;
}

HRESULT CK3Connection::GetDirectory(CDirectory& directory) { return ReadListedDirectory(directory); }

HRESULT CK3Connection::GetStatus(StatusReport& report) {
  const HRESULT hr = CK5Connection::GetStatus(report);
  if (FAILED(hr)) return hr;
  for (std::string_view line : kFixedStatusLines) report.lines.emplace_back(line);
  return S_OK;
}

std::string CK3Connection::StatusLine(const CCalcVar& var) const {
  return var.GetNameText() + " " + var.GetTypeName() + " " + std::to_string(var.GetDataSize());
}

}  // namespace qwlink
