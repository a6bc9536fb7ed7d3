#include "sim/link/cable_bridge.h"

#include "io/cable/open_cable.h"
#include "sim/model/machine_model.h"

namespace sim {

namespace {

// A byte from the bridge's side waits as long as one step of the black
// cable's handshake may take; the gray and USB cables are given the same
// time to take a byte rather than blocking the run thread without end.
constexpr int32_t kSendWaitMs = cable::TwoLineCable::kLineWaitMs;

class BridgeCable final : public ILinkCable {
 public:
  BridgeCable(std::unique_ptr<cable::Cable> c, int32_t receiveTimeoutMs)
      : cable_(std::move(c)), receive_timeout_(receiveTimeoutMs) {}
  CableIo ReceiveByte(uint8_t& byte) override {
    const int32_t got = cable_->Receive(&byte, 1, receive_timeout_);
    if (got == 1) return CableIo::kMoved;
    // A failure may be a black-cable byte that broke off, dropped as the
    // next poll starts afresh, or a device that has gone.
    return got == 0 || cable_->DeviceUsable() ? CableIo::kNone : CableIo::kLost;
  }
  // A byte the cable did not take is reported, not passed off as sent.
  CableIo SendByte(uint8_t byte) override {
    const cable::SendResult r = cable_->SendByte(byte, kSendWaitMs);
    if (r == cable::SendResult::kSent) return CableIo::kMoved;
    return r == cable::SendResult::kNotStarted || cable_->DeviceUsable() ? CableIo::kNone : CableIo::kLost;
  }
  bool Probe(int32_t modelCode) override { return cable_->Probe(CableProbeByte(modelCode)); }

 private:
  std::unique_ptr<cable::Cable> cable_;
  int32_t receive_timeout_;
};

}  // namespace

int CableProbeByte(int32_t modelCode) {
  const ModelInfo* model = FindModelByCode(modelCode);
  return model ? model->cableProbe : cable::kNoProbeByte;
}

std::unique_ptr<ILinkCable> MakeBridgeCable(std::unique_ptr<cable::Cable> c, int32_t receiveTimeoutMs) {
  return std::make_unique<BridgeCable>(std::move(c), receiveTimeoutMs);
}

CableBridgeOpener::CableBridgeOpener(std::shared_ptr<cable::UsbBus> usb) : usb_(std::move(usb)) {}

std::unique_ptr<ILinkCable> CableBridgeOpener::Open(int32_t port, int32_t receiveTimeoutMs, ILinkMachine& machine,
                                                    std::string* message) {
  constexpr int32_t kFirstUsbPort = 5;
  const bool usb = port >= kFirstUsbPort;
  const cable::CableKind kind =
      usb ? cable::CableKind::kUsb : (machine.CableType() == 1 ? cable::CableKind::kGray : cable::CableKind::kBlack);
  cable::OpenFailure failure;
  std::unique_ptr<cable::Cable> c = cable::OpenCableWithSettings(kind, usb ? 0 : port, usb_.get(), &failure);
  if (!c) {
    *message = failure.message;
    return nullptr;
  }
  return MakeBridgeCable(std::move(c), receiveTimeoutMs);
}

}  // namespace sim
