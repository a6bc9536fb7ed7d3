#pragma once
// The short exchanges: the screen, keys, deleting a variable and the
// calculator's version. Each is a numbered step machine (transaction.h).
#include <string>

#include "link/protocol/transaction.h"

namespace qwlink {

// SCR, the calculator's ACK and DATA (the 768 screen bytes), ACK. The
// picture "Pic0" becomes the transaction's variable for the caller to take.
class CScreenTransaction final : public CStepMachineTransaction {
 public:
  using CStepMachineTransaction::CStepMachineTransaction;
  HRESULT Setup() override;
  HRESULT Execute() override;

 protected:
  HRESULT RunStep(int state) override;
  std::span<const StateRow> StateTable() const override;

 private:
  CPacketSender* scr_ = nullptr;
  CPacketReceiver* ack_ = nullptr;
  CPacketReceiver* data_ = nullptr;
  CPacketSender* ack_out_ = nullptr;
  CPacketSender* err_ = nullptr;
  std::span<const uint8_t> screen_;
};

// KEY (the code in its length field) and the calculator's ACK, once per key
// of the key text, 100 ms apart.
class CKeyTransaction final : public CStepMachineTransaction {
 public:
  static constexpr uint32_t kPauseMs = 100;
  using CStepMachineTransaction::CStepMachineTransaction;
  HRESULT Setup() override;
  HRESULT Execute() override;
  void SetKeys(std::string keys) { keys_ = std::move(keys); }

 protected:
  HRESULT RunStep(int state) override;
  std::span<const StateRow> StateTable() const override;

 private:
  CPacketSender* key_ = nullptr;
  CPacketReceiver* ack_ = nullptr;
  std::string keys_;
};

// DEL with the variable's name, a patient wait for the calculator's ACK
// (deleting may take it a while), ACK.
class CDeleteTransaction final : public CStepMachineTransaction {
 public:
  static constexpr uint32_t kPauseMs = 100;
  static constexpr uint32_t kPatienceS = 15;
  using CStepMachineTransaction::CStepMachineTransaction;
  HRESULT Setup() override;
  HRESULT Execute() override;
  uint8_t TypeByte() const { return type_byte_; }

 protected:
  HRESULT RunStep(int state) override;
  std::span<const StateRow> StateTable() const override;

 private:
  HRESULT PatientExpectAck();

  CPacketSender* del_ = nullptr;
  CPacketReceiver* ack_ = nullptr;
  CPacketSender* ack_out_ = nullptr;
  uint8_t type_byte_ = 0;
};

// VER, ACK, CTS, ACK, then the 8 version bytes in DATA.
// What the calculator's 8 version bytes say.
struct CalcVersion {
  double OSVersion = 0;
  // The operating system's version bytes as received, for exact comparison.
  uint8_t osMajor = 0;
  uint8_t osMinor = 0;
  double BIOSVersion = 0;
  int32_t batterLowLink = 0;
  double hdwrRevision = 0;
  int32_t languagePrimary = 0;
  int32_t languageSub = 0;
};

class CVersionTransaction final : public CStepMachineTransaction, public CalcVersion {
 public:
  using CStepMachineTransaction::CStepMachineTransaction;
  HRESULT Setup() override;
  HRESULT Execute() override { return RunSteps(); }

 protected:
  HRESULT RunStep(int state) override;
  std::span<const StateRow> StateTable() const override;

 private:
  HRESULT ReceiveVersion();

  CPacketSender* ver_ = nullptr;
  CPacketReceiver* ack_ = nullptr;
  CPacketSender* cts_ = nullptr;
  CPacketReceiver* ack2_ = nullptr;
  CPacketReceiver* data_ = nullptr;
  CPacketSender* ack_out_ = nullptr;
  CPacketSender* err_ = nullptr;
};

}  // namespace qwlink
