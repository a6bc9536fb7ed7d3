#pragma once
// Sending a flash image block by block: an application or operating system
// (kind 10) and a certificate (kind 11). The image is the lent variable, a
// flash-image variable (link/vars/flash_vars.h) that hands out one block
// after another with GetNextHeader; GetData then holds the block's bytes.
//
// Use: CreateTransaction(profile, 0x73, KIND_SEND_FLASH or KIND_SEND_CERT,
// ...), SetVariable(CLinkTransaction::Lend(image)), Execute, then
// SetVariable(nullptr). No variable: LINK_E_NO_HEADER.
#include "link/protocol/transaction.h"

namespace qwlink {

// Per block VAR (its 12-byte header), ACK, CTS, ACK, DATA, ACK; after the
// last block EOT and the calculator's final answer, which may take it
// minutes (it programs the flash). A block refused with reason 2 is
// acknowledged twice and passed over after a 2 s pause.
class CSendFlashTransaction final : public CStepMachineTransaction {
 public:
  static constexpr uint32_t kPatienceS = 360;
  static constexpr uint32_t kBlockPauseMs = 1;
  static constexpr uint32_t kRefusedPauseMs = 2000;

  using CStepMachineTransaction::CStepMachineTransaction;
  HRESULT Setup() override;
  HRESULT Execute() override;

 protected:
  HRESULT RunStep(int state) override;
  std::span<const StateRow> StateTable() const override;

 private:
  HRESULT PutHeader(CCalcVar& image, int& more);
  HRESULT PassOverRefusedBlock();
  HRESULT FinalAnswer();

  CPacketSender* var_ = nullptr;
  CPacketReceiver* ack_ = nullptr;
  CPacketReceiver* cts_ = nullptr;
  CPacketSender* ack_out_ = nullptr;
  CPacketSender* err_ = nullptr;  // made as the kind's table says; no state sends it
  CPacketSender* data_ = nullptr;
  CPacketReceiver* ack2_ = nullptr;
  CPacketSender* eot_ = nullptr;
  CPacketReceiver* last_ = nullptr;
};

// VAR (the first block's header), the calculator's answer, then per block
// CTS, ACK, DATA, ACK, and finally the calculator's CTS, ACK, EOT and a
// 35 s pause while the calculator stores the certificate.
class CSendCertTransaction final : public CStepMachineTransaction {
 public:
  static constexpr uint32_t kBlockPauseMs = 1;
  static constexpr uint32_t kAfterEotMs = 35000;

  using CStepMachineTransaction::CStepMachineTransaction;
  HRESULT Setup() override;
  HRESULT Execute() override;

 protected:
  HRESULT RunStep(int state) override;
  std::span<const StateRow> StateTable() const override;

 private:
  HRESULT Answer(CPacketReceiver* receiver);

  CPacketSender* var_ = nullptr;
  CPacketReceiver* answer_ = nullptr;
  CPacketReceiver* cts_ = nullptr;
  CPacketSender* ack_out_ = nullptr;
  CPacketSender* err_ = nullptr;
  CPacketSender* data_ = nullptr;
  CPacketReceiver* ack_ = nullptr;
  CPacketReceiver* last_cts_ = nullptr;
  CPacketSender* ack_out2_ = nullptr;
  CPacketSender* eot_ = nullptr;
  CPacketReceiver* unused_ = nullptr;  // made as the kind's table says; not used
};

}  // namespace qwlink
