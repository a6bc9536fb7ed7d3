#pragma once
// The second model's ready check: RDY answered by ACK.
#include "link/protocol/transaction.h"

namespace qwlink {

class CReadyCheckTransaction final : public CStepMachineTransaction {
 public:
  using CStepMachineTransaction::CStepMachineTransaction;
  HRESULT Setup() override;
  HRESULT Execute() override { return MapOutcome(RunSteps()); }

 protected:
  HRESULT RunStep(int state) override;
  std::span<const StateRow> StateTable() const override;

 private:
  CPacketSender* rdy_ = nullptr;
  CPacketReceiver* ack_ = nullptr;
};

}  // namespace qwlink
