/*
 * Implements the sending and receiving steps and the factory that makes steps by kind. A sender
 * has one fixed successor, and declaring it also makes the packet to send. A receiver makes its
 * packet from the header that arrives, then picks its successor by that packet's machine and
 * command, so GetNext fails until it holds a packet.
 */
#include "link/protocol/steps.h"

#include "link/common/link_errors.h"
#include "link/protocol/timed_io.h"
#include "link/protocol/transaction.h"

namespace qwlink {

HRESULT CPacketSender::Execute() { return packet_ ? packet_->Send() : E_INVALIDARG; }

HRESULT CPacketSender::GetNext(CLinkStep** next) {
  if (!next) return E_POINTER;
  *next = next_;
  return S_OK;
}

HRESULT CPacketSender::SetNext(uint8_t machine, uint8_t command, CLinkStep* next) {
  // Stored even if the packet is then refused; in that case packet_ stays empty and Execute
  // returns E_INVALIDARG.
  next_ = next;
  packet_.reset();
  return CreatePacket(profile_, machine, command, stream_, packet_);
}

HRESULT CPacketReceiver::Execute() {
  if (!stream_) return E_INVALIDARG;
  uint8_t h[kHeaderSize] = {};
  int32_t done = 0;
  const HRESULT hr = ReadWithTimeout(stream_, h, kHeaderSize, &done, kHeaderLimitS);
  if (FAILED(hr)) return hr;
  return OnHeader(PackHeader(h[0], h[1], uint16_t(h[2] | h[3] << 8)));
}

HRESULT CPacketReceiver::OnHeader(uint32_t header) {
  if (!stream_) return E_INVALIDARG;
  packet_.reset();
  const HRESULT hr = CreatePacket(profile_, HeaderMachine(header), HeaderCommand(header), stream_, packet_);
  if (FAILED(hr)) return hr;
  // The packet is kept when its receive fails, so a caller can still see which command arrived.
  return packet_->Receive(header);
}

HRESULT CPacketReceiver::GetNext(CLinkStep** next) {
  if (!next) return E_POINTER;
  *next = nullptr;
  if (!packet_) return E_INVALIDARG;
  // The key joins both ids: machine 0x73 with command 0x56 looks up 0x7356.
  auto it = branches_.find(Key(packet_->GetMachine(), packet_->GetCommand()));
  if (it == branches_.end()) return LINK_E_UNEXPECTED;
  *next = it->second;
  return S_OK;
}

HRESULT CPacketReceiver::SetNext(uint8_t machine, uint8_t command, CLinkStep* next) {
  branches_[Key(machine, command)] = next;
  return S_OK;
}

HRESULT CreateEndpoint(const ModelProfile& profile, int32_t kind, ISeqStream* stream,
                       std::unique_ptr<CLinkStep>& out) {
  out.reset();
  switch (kind) {
    case ENDPOINT_SENDER: out = std::make_unique<CPacketSender>(profile, stream); return S_OK;
    case ENDPOINT_RECEIVER: out = std::make_unique<CPacketReceiver>(profile, stream); return S_OK;
    case ENDPOINT_NONE:
      // Success with out left empty, so callers must test the pointer as well as the result.
      if (profile.has_null_endpoint) return S_OK;
      break;
    case ENDPOINT_TRANSACTION: out = std::make_unique<CLinkTransaction>(profile, nullptr); return S_OK;
    default: break;
  }
  return profile.plain_factory_errors ? E_FAIL : LINK_E_BAD_ENDPOINT;
}

}  // namespace qwlink
