#pragma once
// The listings the calculator gives on request: its directory (the free
// memory and one variable object per variable, kind 6) and the list of its
// installed applications (kind 14). Both are numbered step machines
// (transaction.h).
//
// Use: CreateTransaction(profile, 0x73, KIND_DIRECTORY or KIND_APP_LIST, ...),
// then for the directory SetDirectory(&record) before Execute and
// SetDirectory(nullptr) after it; the application list's records are read
// with Entries() after a successful Execute.
#include <memory>
#include <vector>

#include "link/protocol/app_list_decoder.h"
#include "link/protocol/transaction.h"

namespace qwlink {

// What a directory listing gives: the free memory as the calculator reports
// it and the variables in the order listed. The caller owns it.
struct CDirectory {
  uint32_t freeMemory = 0;
  std::vector<std::unique_ptr<CCalcVar>> entries;
};

// REQ (type 0x19, no name), ACK, DATA (the free memory, little-endian), ACK,
// then VAR, ACK per variable and EOT, ACK. A variable of a type without a
// class, or whose header its class refuses, is left out.
class CDirectoryTransaction final : public CStepMachineTransaction {
 public:
  static constexpr uint8_t kDirectoryType = 0x19;
  // Positive results of the entry receive: an entry taken (or passed over),
  // and the end of the list.
  static constexpr HRESULT kEntryTaken = 0x0C040001;
  static constexpr HRESULT kListEnd = 0x0C040000;

  using CStepMachineTransaction::CStepMachineTransaction;
  HRESULT Setup() override;
  HRESULT Execute() override;
  // Borrows the record to fill (nullptr clears it); without one the listing
  // is still read and its entries dropped.
  void SetDirectory(CDirectory* directory) { directory_ = directory; }

 protected:
  HRESULT RunStep(int state) override;
  std::span<const StateRow> StateTable() const override;
  int NextState(int state, HRESULT result) const override;

 private:
  HRESULT ReceiveFreeMemory();
  HRESULT ReceiveEntry();

  CPacketSender* req_ = nullptr;
  CPacketReceiver* ack_ = nullptr;
  CPacketReceiver* data_ = nullptr;
  CPacketSender* ack_out_ = nullptr;
  CPacketSender* err_ = nullptr;
  CPacketReceiver* var_ = nullptr;
  CPacketSender* ack_out2_ = nullptr;
  CPacketSender* err2_ = nullptr;
  CDirectory* directory_ = nullptr;
};

// REQ (type 0x27, no name), ACK, VAR, ACK, CTS, ACK, then DATA parts (each
// answered ACK, CTS, ACK) until an EOT, ACK. The parts' bytes are gathered
// and decoded into Entries(). A SKIP answer (no applications) is
// acknowledged and its reason's failure returned with no entries.
class CAppListTransaction final : public CStepMachineTransaction {
 public:
  static constexpr uint8_t kAppListType = 0x27;
  static constexpr uint32_t kPatienceS = 360;

  using CStepMachineTransaction::CStepMachineTransaction;
  HRESULT Setup() override;
  HRESULT Execute() override;
  const std::vector<AppRecord>& Entries() const { return entries_; }

 protected:
  HRESULT RunStep(int state) override;
  std::span<const StateRow> StateTable() const override;
  int NextState(int state, HRESULT result) const override;

 private:
  HRESULT ReceiveVar();
  HRESULT ReceivePart();

  CPacketSender* req_ = nullptr;
  CPacketReceiver* ack_ = nullptr;
  CPacketReceiver* var_ = nullptr;
  CPacketSender* ack_out_ = nullptr;
  CPacketSender* err_ = nullptr;
  CPacketSender* cts_ = nullptr;
  CPacketReceiver* ack2_ = nullptr;
  CPacketReceiver* data_ = nullptr;
  CPacketSender* ack_out2_ = nullptr;
  CPacketSender* err2_ = nullptr;
  CPacketSender* ack_out3_ = nullptr;

  bool skipped_ = false;  // the request was answered with SKIP
  bool end_ = false;      // EOT came where a part was due
  std::vector<uint8_t> collected_;
  std::vector<AppRecord> entries_;
};

}  // namespace qwlink
