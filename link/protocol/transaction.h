#pragma once
// Transactions: one complete exchange with the calculator, built from steps it
// owns. The base walks a chain of steps by their branches; the kinds with a
// numbered state machine derive from CStepMachineTransaction.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "link/protocol/steps.h"

namespace qwlink {

class CLinkTransaction : public CLinkStep {
 public:
  CLinkTransaction(const ModelProfile& profile, ISeqStream* stream) : CLinkStep(profile, stream) {}

  HRESULT OnHeader(uint32_t) override { return E_NOTIMPL; }
  // Walks the chain from its first step: each step's Execute, then its
  // GetNext; the first failure ends the walk, a step without successor ends
  // it with success.
  HRESULT Execute() override;
  HRESULT GetNext(CLinkStep** next) override;
  // Makes `first` the chain's first step (machine and command are not used).
  HRESULT SetNext(uint8_t machine, uint8_t command, CLinkStep* first) override;

  // The transaction's variable: lent by the caller for one run (see Lend), or
  // made by the transaction for the caller to take. Cleared with nullptr.
  void SetVariable(std::shared_ptr<CCalcVar> v) override { variable_ = std::move(v); }
  std::shared_ptr<CCalcVar> GetVariable() const override { return variable_; }
  // A non-owning handle for lending a caller's variable.
  static std::shared_ptr<CCalcVar> Lend(CCalcVar& v) { return std::shared_ptr<CCalcVar>(std::shared_ptr<void>(), &v); }

  // Creates the kind's endpoints; called once by the factory after
  // construction. A failure makes the factory discard the transaction.
  virtual HRESULT Setup() { return S_OK; }

  // Takes ownership of a step; it lives as long as the transaction.
  CLinkStep* Adopt(std::unique_ptr<CLinkStep> step);

 protected:
  // Adopts a new sender of `command` for the profile's calculator.
  HRESULT AddSender(uint8_t command, CPacketSender** out);
  // Adopts a new receiver with a branch (to none) for `command`.
  HRESULT AddReceiver(uint8_t command, CPacketReceiver** out);

  // A kind's endpoints in the order it creates them: S(command, member) for
  // a sender, R(command, member) for a receiver. The first failure ends it.
  struct Endpoint {
    uint8_t command;
    CPacketSender** sender;
    CPacketReceiver** receiver;
  };
  static Endpoint S(uint8_t command, CPacketSender*& out) { return {command, &out, nullptr}; }
  static Endpoint R(uint8_t command, CPacketReceiver*& out) { return {command, nullptr, &out}; }
  HRESULT AddEndpoints(std::initializer_list<Endpoint> endpoints);

 private:
  std::shared_ptr<CCalcVar> variable_;
  // Declared after the variable: steps go first when the transaction ends.
  std::vector<std::unique_ptr<CLinkStep>> steps_;
  CLinkStep* first_ = nullptr;
};

// One row of a state table: where a step's result leads.
struct StateRow {
  int state;
  int on_success;  // after S_OK; 0 ends the run
  // Particular results (failures or positive markers) and their next state;
  // rows with next 0 are unused. Every other result ends the run.
  std::array<std::pair<HRESULT, int>, 3> on_result{};
};

// The numbered step machine every kind with a state table runs.
class CStepMachineTransaction : public CLinkTransaction {
 public:
  using CLinkTransaction::CLinkTransaction;

  // Turns a run's outcome into the kind's result: 0 succeeds, a positive
  // (unfinished) outcome is LINK_E_FILE_WRITE, failures stay.
  static HRESULT MapOutcome(HRESULT outcome);

 protected:
  // Runs the states from `first` until the table says 0. Returns the first
  // failure of the run, even when later steps succeed, else the last step's
  // result.
  HRESULT RunSteps(int first = 1);
  // One step by number; numbers it does not have give LINK_E_BAD_STEP.
  virtual HRESULT RunStep(int state) = 0;
  // The state after `state` gave `result`; by default from StateTable().
  virtual int NextState(int state, HRESULT result) const;
  virtual std::span<const StateRow> StateTable() const { return {}; }
  // The result to count after the transition (internal markers become 0).
  virtual HRESULT CountedResult(HRESULT result) const { return result; }

  // Step functions shared by the kinds.
  static HRESULT SendStep(CPacketSender* sender);
  enum class Skip { Fails, IsCalcSkip };
  // Receives one packet that must be `expected`: ERR gives LINK_E_CALC_ERR,
  // SKIP (when its receive succeeded and `skip` says so) LINK_E_CALC_SKIP, any
  // other command LINK_E_UNEXPECTED.
  static HRESULT ExpectStep(CPacketReceiver* receiver, uint8_t expected, Skip skip = Skip::Fails);
  // ExpectStep for DATA; on success `data` views the packet's data, valid
  // until the receiver's next receive.
  static HRESULT ReceiveDataStep(CPacketReceiver* receiver, std::span<const uint8_t>* data);
  // A wait for a calculator that may be busy for minutes: receives, and
  // receives again while the result is a read time-out (or, with
  // `any_failure`, any failure) and no more than `limit_s` whole seconds have
  // passed since the first try. Each try waits the header's 2 s limit.
  static HRESULT PatientReceive(CPacketReceiver* receiver, uint32_t limit_s, bool any_failure = false);
  // PatientReceive for `expected`: ERR gives LINK_E_CALC_ERR, any other
  // command LINK_E_UNEXPECTED.
  static HRESULT PatientExpectStep(CPacketReceiver* receiver, uint8_t expected, uint32_t limit_s,
                                   bool any_failure = false);
  // The command of the packet a receive left, or -1 when it left none.
  static int ReceivedCommand(const CPacketReceiver* receiver);
};

}  // namespace qwlink
