#include "io/cable/cable.h"

namespace cable {

int32_t ByteCable::Receive(uint8_t* buf, int32_t n, int32_t firstWaitMs) {
  int32_t got = transport_->Read(buf, n, firstWaitMs);
  // Take what else has arrived already, without waiting for more.
  while (got > 0 && got < n) {
    const int32_t more = transport_->Read(buf + got, n - got, 0);
    if (more < 0) return -1;
    if (more == 0) break;
    got += more;
  }
  return got;
}

SendResult ByteCable::SendByte(uint8_t byte, int32_t firstWaitMs) {
  // The write's result counts: a byte the device did not take is reported,
  // never passed off as sent.
  const int32_t w = transport_->Write(&byte, 1, firstWaitMs);
  if (w == 1) return SendResult::kSent;
  return w == 0 ? SendResult::kNotStarted : SendResult::kFailed;
}

int32_t ByteCable::Send(const uint8_t* data, int32_t n, int32_t waitMs) {
  int32_t sent = 0;
  while (sent < n) {
    const int32_t w = transport_->Write(data + sent, n - sent, sent == 0 ? waitMs : 0);
    if (w < 0) return -1;
    if (w == 0) break;
    sent += w;
  }
  return sent;
}

bool ByteCable::Probe(int /*probeByte*/) { return transport_->Usable(); }

}  // namespace cable
