#pragma once
// The exchanges the calculator starts, driven by their receivers' branches
// and the chain walk: a variable it announces with RTS (kind 7), answering a
// packet of its own with a variable (kind 8), and a series of variables
// received one after another, each stored on a worker thread (kind 4).
#include <future>
#include <memory>
#include <vector>

#include "link/protocol/transaction.h"

namespace qwlink {

// Where kind 4 puts what it receives. The transaction appends on its own
// thread before a variable's worker starts; the caller reads it afterwards.
struct ReceivedVariables {
  std::vector<std::shared_ptr<CCalcVar>> vars;
};

// The chain kinds build their steps in Setup and keep the outcome: a run
// after a failed setup answers LINK_E_NOT_READY.
class CChainTransaction : public CLinkTransaction {
 public:
  using CLinkTransaction::CLinkTransaction;
  HRESULT Setup() final;
  bool IsReady() const { return ready_; }

 protected:
  virtual HRESULT Build() = 0;
  // Adopts a sender of `command` whose successor is `next`.
  HRESULT Sender(uint8_t command, CLinkStep* next, CPacketSender** out);
  // Adopts a receiver; branches are added with Branch.
  HRESULT Receiver(CPacketReceiver** out);
  void Branch(CPacketReceiver* r, uint8_t command, CLinkStep* next) {
    r->SetNext(profile_.calc_machine_id, command, next);
  }
  // Runs `step`, then checks that its successor is `want`.
  static HRESULT StepTo(CLinkStep* step, CLinkStep* want);

 private:
  bool ready_ = false;
};

// Kind 7: the calculator's RTS, then ACK, CTS, its ACK and DATA, ACK, its
// EOT, ACK. The announced variable becomes the transaction's.
class CRtsSendTransaction final : public CChainTransaction {
 public:
  using CChainTransaction::CChainTransaction;
  HRESULT Execute() override;
  HRESULT OnHeader(uint32_t header) override;

 protected:
  HRESULT Build() override;

 private:
  CPacketReceiver* lead_ = nullptr;
  CPacketReceiver* data_ = nullptr;
  CPacketSender* first_ = nullptr;
};

// Kind 8: answers the calculator's packet with the transaction's variable:
// ACK, VAR, its ACK and CTS, ACK, DATA, its ACK.
class CPassiveReceiveTransaction final : public CChainTransaction {
 public:
  using CChainTransaction::CChainTransaction;
  HRESULT Execute() override;
  HRESULT OnHeader(uint32_t header) override;

 protected:
  HRESULT Build() override;

 private:
  HRESULT Answer(bool with_lead, uint32_t header);

  CPacketReceiver* lead_ = nullptr;
  CPacketSender* first_ = nullptr;
  CPacketSender* var_ = nullptr;
  CPacketSender* data_ = nullptr;
};

// Kind 4: VAR, ACK, CTS, ACK, DATA, ACK per variable until the calculator's
// EOT (ACK). Every variable goes into the received list; its data are stored
// by a worker thread of its own, and the run returns only after every worker
// has been joined, whatever the outcome.
class CCallbackReceiveTransaction final : public CChainTransaction {
 public:
  using CChainTransaction::CChainTransaction;
  ~CCallbackReceiveTransaction() override;
  HRESULT Execute() override;
  HRESULT OnHeader(uint32_t header) override;
  // Required before a run (LINK_E_NOT_READY without one).
  void SetReceivedList(ReceivedVariables* list) { list_ = list; }

 protected:
  HRESULT Build() override;

 private:
  HRESULT Run(HRESULT first);
  HRESULT HandleVariable(const std::vector<uint8_t>& var_packet);
  HRESULT JoinWorkers(HRESULT outcome);

  CPacketReceiver* steps_recv_[7] = {};  // by chain step number (0, 3, 4, 6 are receivers)
  CPacketSender* steps_send_[8] = {};    // (1, 2, 5, 7 are senders)
  ReceivedVariables* list_ = nullptr;
  // One per variable; each stores its variable's data and answers how that went.
  std::vector<std::future<HRESULT>> workers_;
};

}  // namespace qwlink
