#pragma once
// Sending a variable to the calculator and getting one from it (ordinary
// variables and, block by block, flash applications).
#include <vector>

#include "link/files/intel_hex.h"
#include "link/protocol/transaction.h"

namespace qwlink {

// RTS (the whole entry header), ACK, CTS, ACK, DATA, ACK, EOT.
class CSendVarTransaction final : public CStepMachineTransaction {
 public:
  using CStepMachineTransaction::CStepMachineTransaction;
  HRESULT Setup() override;
  HRESULT Execute() override;

 protected:
  HRESULT RunStep(int state) override;
  std::span<const StateRow> StateTable() const override;

 private:
  CPacketSender* rts_ = nullptr;
  CPacketReceiver* ack1_ = nullptr;
  CPacketReceiver* cts_ = nullptr;
  CPacketSender* ack_out_ = nullptr;
  CPacketSender* err_ = nullptr;
  CPacketSender* data_ = nullptr;
  CPacketReceiver* ack2_ = nullptr;
  CPacketSender* eot_ = nullptr;
};

// REQ (the name block), ACK, VAR, ACK, CTS, ACK, DATA, ACK; an application
// repeats VAR..ACK per block until the calculator sends EOT, and its blocks
// are gathered page by page into an application file.
class CGetVarTransaction final : public CStepMachineTransaction {
 public:
  static constexpr uint8_t kAppType = 0x24;
  static constexpr size_t kMaxPages = 31;
  static constexpr uint32_t kBlockBytes = 128;
  static constexpr uint32_t kPageBytes = 0x4000;
  static constexpr uint32_t kAfterAppMs = 5000;
  static constexpr HRESULT kEotMarker = 0x92;  // internal: EOT came where a VAR was due

  using CStepMachineTransaction::CStepMachineTransaction;
  HRESULT Setup() override;
  HRESULT Execute() override;
  const std::vector<FlashPageEntry>& Pages() const { return pages_; }

 protected:
  HRESULT RunStep(int state) override;
  std::span<const StateRow> StateTable() const override;
  int NextState(int state, HRESULT result) const override;
  HRESULT CountedResult(HRESULT result) const override { return result == kEotMarker ? S_OK : result; }

 private:
  HRESULT ReceiveVar();
  HRESULT ReceiveData();
  HRESULT CompleteApplication(CCalcVar& var);
  HRESULT CompleteVariable(CCalcVar& var);

  CPacketSender* req_ = nullptr;
  CPacketReceiver* ack1_ = nullptr;
  CPacketReceiver* var_ = nullptr;
  CPacketSender* ack_out_ = nullptr;
  CPacketSender* err_ = nullptr;
  CPacketSender* cts_ = nullptr;
  CPacketReceiver* ack2_ = nullptr;
  CPacketReceiver* data_ = nullptr;
  CPacketSender* ack_out2_ = nullptr;
  CPacketSender* err2_ = nullptr;
  CPacketSender* ack_out3_ = nullptr;
  CPacketReceiver* ack3_ = nullptr;  // made as the table says; no state uses it

  uint8_t requested_type_ = 0;
  bool got_var_ = false;
  bool got_data_ = false;
  std::vector<uint8_t> var_bytes_;   // the last VAR as received
  std::vector<uint8_t> data_bytes_;  // the last DATA's data
  std::vector<FlashPageEntry> pages_;
  uint32_t last_block_address_ = 0x0FFFFFFF;
  uint32_t text_length_ = 0;
};

}  // namespace qwlink
