#pragma once
// The main model's calculator connection (calc_connection.h): transactions
// for machine 0x73, the three fixed directory entries the calculator does not
// list, status lines, and device information with its operating-system gate.
#include "link/object/calc_connection.h"

namespace qwlink {

class CK5Connection : public CCalcConnection {
 public:
  // Pause between the directory listing and the version exchange.
  static constexpr uint32_t kDeviceInfoPauseMs = 1000;

  using CCalcConnection::CCalcConnection;
  HRESULT GetScreen(std::shared_ptr<CCalcVar>& out) override;
  HRESULT SendVariable(CCalcVar* var) override;
  HRESULT GetVariable(CCalcVar* var) override;
  HRESULT SendKey(const char* keys) override;
  HRESULT GetDirectory(CDirectory& directory) override;
  HRESULT GetStatus(StatusReport& report) override;
  HRESULT DeleteVariable(CCalcVar* var) override;
  HRESULT GetDeviceInfo(DeviceInfo& info) override;

 protected:
  // The calculator's own lists (transaction kinds 6 and 14); a seam for tests.
  virtual HRESULT ReadListedDirectory(CDirectory& directory);
  // Returns the failure to make the transaction; the run's outcome goes to `run`.
  virtual HRESULT ReadApplications(std::vector<AppRecord>& apps, HRESULT& run);

 private:
  // Makes, lends `var` to, runs and discards one transaction of `kind`.
  HRESULT RunWithVariable(int32_t kind, CCalcVar* var);
};

}  // namespace qwlink
