#pragma once
// The QW-K3's calculator connection: the main model's connection with the
// QW-K3's transactions (machine 0x74) where it differs. It has no delete
// packet (the link object deletes by keys, delete_keys.h), lists its
// directory without fixed entries, reports status lines without a memory
// word, and asks for device information without a pause or a system gate.
#include "link/object/k5_connection.h"

namespace qwlink {

class CK3Connection : public CK5Connection {
 public:
  using CK5Connection::CK5Connection;
  HRESULT SendVariable(CCalcVar* var) override;
  // Key transactions: any failure is E_FAIL.
  HRESULT SendKey(const char* keys) override;
  HRESULT GetDirectory(CDirectory& directory) override;
  HRESULT GetStatus(StatusReport& report) override;
  HRESULT DeleteVariable(CCalcVar*) override { return E_FAIL; }

 protected:
  uint32_t DeviceInfoPauseMs() const override { return 0; }
  bool ListsApplications(uint8_t, uint8_t) const override { return true; }
  // No memory word: the QW-K3 has no archive.
  std::string StatusLine(const CCalcVar& var) const override;
};

}  // namespace qwlink
