#pragma once
// Protocol steps: a sender owns one packet and writes it; a receiver reads the
// next packet, whatever it is, and names the step that follows it by its
// branch table. Transactions (transaction.h) chain and own them.
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "idl/seqstream.h"
#include "link/common/model_profile.h"
#include "link/protocol/packet.h"

namespace qwlink {

class CCalcVar;  // the variable classes (link/vars)

class CLinkStep {
 public:
  CLinkStep(const ModelProfile& profile, ISeqStream* stream) : profile_(profile), stream_(stream) {}
  virtual ~CLinkStep() = default;
  CLinkStep(const CLinkStep&) = delete;
  CLinkStep& operator=(const CLinkStep&) = delete;

  // Continues a receive whose 4 header bytes were read elsewhere.
  virtual HRESULT OnHeader(uint32_t header) = 0;
  virtual HRESULT Execute() = 0;
  // The step that follows (nullptr: the end).
  virtual HRESULT GetNext(CLinkStep** next) = 0;
  // Declares a successor: on a sender, also the packet it sends; on a
  // receiver, the packet it branches on.
  virtual HRESULT SetNext(uint8_t machine, uint8_t command, CLinkStep* next) = 0;

  virtual void SetPacket(std::unique_ptr<CLinkPacket>) {}
  virtual CLinkPacket* GetPacket() const { return nullptr; }
  void SetStream(ISeqStream* s) { stream_ = s; }
  ISeqStream* GetStream() const { return stream_; }
  // Steps carry no variable; transactions do.
  virtual void SetVariable(std::shared_ptr<CCalcVar>) {}
  virtual std::shared_ptr<CCalcVar> GetVariable() const { return nullptr; }

  const ModelProfile& Profile() const { return profile_; }

 protected:
  const ModelProfile& profile_;
  ISeqStream* stream_;
};

// A step with a packet of its own.
class CLinkEndpoint : public CLinkStep {
 public:
  using CLinkStep::CLinkStep;
  void SetPacket(std::unique_ptr<CLinkPacket> p) override { packet_ = std::move(p); }
  CLinkPacket* GetPacket() const override { return packet_.get(); }

 protected:
  std::unique_ptr<CLinkPacket> packet_;
};

class CPacketSender final : public CLinkEndpoint {
 public:
  using CLinkEndpoint::CLinkEndpoint;
  HRESULT OnHeader(uint32_t) override { return E_NOTIMPL; }
  // Sends the packet; a sender without one fails with E_INVALIDARG.
  HRESULT Execute() override;
  HRESULT GetNext(CLinkStep** next) override;
  // Stores `next` and makes a new packet for (machine, command).
  HRESULT SetNext(uint8_t machine, uint8_t command, CLinkStep* next) override;

 private:
  CLinkStep* next_ = nullptr;
};

class CPacketReceiver final : public CLinkEndpoint {
 public:
  using CLinkEndpoint::CLinkEndpoint;
  // Reads a header (limit kHeaderLimitS) and continues with OnHeader.
  HRESULT Execute() override;
  // Makes the header's packet and receives its body; the result is the
  // receive's. A foreign machine or an unknown command leaves no packet.
  HRESULT OnHeader(uint32_t header) override;
  // The branch of the packet received: LINK_E_UNEXPECTED without one.
  HRESULT GetNext(CLinkStep** next) override;
  // Adds or replaces the branch for (machine, command).
  HRESULT SetNext(uint8_t machine, uint8_t command, CLinkStep* next) override;
  bool HasBranch(uint8_t machine, uint8_t command) const { return branches_.contains(Key(machine, command)); }

 private:
  static uint32_t Key(uint8_t machine, uint8_t command) { return uint32_t(machine) * 256 + command; }
  std::unordered_map<uint32_t, CLinkStep*> branches_;
};

enum EndpointKind : int32_t {
  ENDPOINT_SENDER = 1,
  ENDPOINT_RECEIVER = 2,
  ENDPOINT_NONE = 3,         // no step (where the profile allows it)
  ENDPOINT_TRANSACTION = 4,  // a bare transaction, without a stream
};

// Makes a step of `kind` on `stream`. Unknown kinds: LINK_E_BAD_ENDPOINT, or
// E_FAIL where the profile says so.
HRESULT CreateEndpoint(const ModelProfile& profile, int32_t kind, ISeqStream* stream, std::unique_ptr<CLinkStep>& out);

}  // namespace qwlink
