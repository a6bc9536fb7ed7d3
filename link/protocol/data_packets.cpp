// The data-carrying packet classes: VAR, RTS, DEL, REQ, SKIP and DATA.
#include <algorithm>
#include <cstring>

#include "link/common/link_errors.h"
#include "link/protocol/packet.h"
#include "link/protocol/timed_io.h"
#include "platform/clock.h"

namespace qwlink {

namespace {

constexpr size_t kNameBlock = 11;  // data size (2), type byte, 8-byte name
// 11 bytes of name block plus 6 of frame (4 header, 2 sum) make a 17-byte packet.
constexpr size_t kNamePacketSize = kNameBlock + kFrameSize;
// The length field has 16 bits, so this is the largest body it can announce.
constexpr size_t kMaxDataLength = 0xFFFF;

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// VAR and RTS take a header block whose first two bytes become the length
// field, so they must announce exactly the bytes that follow them.
HRESULT PlaceHeaderBlock(std::vector<uint8_t>& buffer, uint8_t machine, uint8_t command, const uint8_t* bytes,
                         size_t n, uint32_t accepted_sizes) {
  // The null and size checks come before anything is read from the block, and nothing in the
  // buffer changes until both this check and the next have passed.
  if (!bytes || !AcceptsSize(accepted_sizes, static_cast<uint32_t>(n))) return LINK_E_NO_DATA;
  // A 13-byte block has to begin with 0B 00, since 11 bytes follow its length.
  if (Le16(bytes) != n - 2) return LINK_E_NO_DATA;
  // The block's first two bytes double as the header's length field, so the total is n + 4: a
  // 13-byte block gives 2 + 13 + 2 = 17 bytes. The last two stay zero until the caller stores the
  // sum.
  buffer.assign(n + kHeaderSize, 0);
  buffer[0] = machine;
  buffer[1] = command;
  std::memcpy(buffer.data() + 2, bytes, n);
  return S_OK;
}

}  // namespace

// --- VAR ---

CVarPacket::CVarPacket(const ModelProfile& profile, uint8_t machine)
    : CDataCarryingPacket(profile, machine, CMD_VAR, profile.var_packet_size) {}

HRESULT CVarPacket::SetData(const uint8_t* bytes, size_t n) {
  const HRESULT hr = PlaceHeaderBlock(buffer_, machine_, command_, bytes, n, profile_.var_setdata_sizes);
  if (SUCCEEDED(hr)) StoreSum();
  return hr;
}

HRESULT CVarPacket::Send() {
  // A zero length field means no header block has been placed, so nothing is written.
  if (GetLengthField() == 0) return LINK_E_NO_HEADER;
  buffer_[0] = profile_.host_machine_id;
  return WriteBuffer();
}

HRESULT CVarPacket::Receive(uint32_t header) {
  if (!stream_) return E_INVALIDARG;
  if (HeaderLength(header) == 0) {
    // An empty VAR has no body on the wire.
    buffer_.assign(kFrameSize, 0);
    // The lowest byte of the header word is the first byte of the packet. The two sum bytes behind
    // the header stay zero.
    for (size_t i = 0; i < kHeaderSize; ++i) buffer_[i] = uint8_t(header >> (8 * i));
    return S_OK;
  }
  // The bound is the largest data part a VAR of this model can have: its packet size without the 6
  // frame bytes.
  return ReceiveBounded(header, profile_.var_packet_size - kFrameSize, LimitOr(kShortBodyLimitS));
}

// --- RTS ---

CRtsPacket::CRtsPacket(const ModelProfile& profile, uint8_t machine)
    : CDataCarryingPacket(profile, machine, CMD_RTS, profile.var_packet_size) {}

HRESULT CRtsPacket::SetData(const uint8_t* bytes, size_t n) {
  const HRESULT hr = PlaceHeaderBlock(buffer_, machine_, command_, bytes, n, profile_.rts_setdata_sizes);
  if (SUCCEEDED(hr)) StoreSum();
  return hr;
}

HRESULT CRtsPacket::Send() {
  if (GetLengthField() == 0) return LINK_E_NO_HEADER;
  buffer_[0] = profile_.host_machine_id;
  // Without a pause in the profile the packet goes out in one write; otherwise the first 4 bytes
  // are sent, then the pause, then the rest.
  if (profile_.rts_split_pause_ms == 0) return WriteBuffer();
  if (!stream_) return E_INVALIDARG;
  // The calculator needs a moment between the header and the variable header.
  const uint32_t limit = SendLimitS(buffer_.size());
  int32_t done = 0;
  // Both writes get the limit worked out for the whole packet. A failed header write returns at
  // once, without the pause or the second part.
  HRESULT hr = WriteWithTimeout(stream_, buffer_.data(), kHeaderSize, &done, limit);
  if (FAILED(hr)) return hr;
  platform::GetClock().SleepMs(profile_.rts_split_pause_ms);
  return WriteWithTimeout(stream_, buffer_.data() + kHeaderSize, static_cast<int32_t>(buffer_.size() - kHeaderSize),
                          &done, limit);
}

HRESULT CRtsPacket::Receive(uint32_t header) {
  return ReceiveBounded(header, profile_.var_packet_size - kFrameSize, LimitOr(kRtsBodyLimitS));
}

// --- DEL and REQ ---

CNamePacket::CNamePacket(const ModelProfile& profile, uint8_t machine, uint8_t command)
    : CDataCarryingPacket(profile, machine, command, kNamePacketSize) {
  // The length is filled in before any block is placed, so unlike VAR and RTS a non-zero length
  // here does not show that the packet has content.
  buffer_[2] = kNameBlock;
}

// Expects `copied` to be at most 11, as more would run into the sum bytes. Whatever a shorter
// block leaves out stays zero.
HRESULT CNamePacket::PlaceBlock(const uint8_t* bytes, size_t copied) {
  buffer_.assign(kNamePacketSize, 0);
  buffer_[0] = machine_;
  buffer_[1] = command_;
  buffer_[2] = kNameBlock;
  std::memcpy(buffer_.data() + kHeaderSize, bytes, copied);
  // The data size goes out as 0 whatever the caller's block says.
  buffer_[4] = buffer_[5] = 0;
  StoreSum();
  return S_OK;
}

HRESULT CNamePacket::Send() {
  const size_t n = GetDataLength();
  const uint8_t* data = GetDataPointer();
  const uint8_t type = n > 2 ? data[2] : 0;
  const uint8_t name0 = n > 3 ? data[3] : 0;
  // Content is judged by type and first name character. Either one being non-zero is enough, so a
  // REQ that names just a type still passes, and so does type 0 with a name.
  if (type == 0 && name0 == 0) return LINK_E_NO_HEADER;
  buffer_[0] = DataMachineByte(buffer_[0]);
  return WriteBuffer();
}

HRESULT CNamePacket::Receive(uint32_t header) { return ReceiveBounded(header, kNameBlock, LimitOr(kShortBodyLimitS)); }

HRESULT CDelPacket::SetData(const uint8_t* bytes, size_t n) {
  if (!bytes || (n != 11 && n != 13)) return LINK_E_NO_DATA;
  // The last two bytes of a 13-byte block are dropped.
  return PlaceBlock(bytes, kNameBlock);
}

HRESULT CReqPacket::SetData(const uint8_t* bytes, size_t n) {
  if (!bytes || (n != 3 && n != 11 && n != 13)) return LINK_E_NO_DATA;
  if (n == 3 && profile_.req_short_packet) {
    // The short form is 9 bytes: 4 of header, 3 of data, 2 of sum. The type lands at offset 6,
    // behind two size bytes that stay zero.
    buffer_.assign(3 + kFrameSize, 0);
    buffer_[0] = machine_;
    buffer_[1] = command_;
    buffer_[2] = 3;
    buffer_[6] = bytes[2];
    StoreSum();
    return S_OK;
  }
  // A short block names only the type; the name stays empty.
  return PlaceBlock(bytes, std::min(n, kNameBlock));
}

// --- SKIP ---

CSkipPacket::CSkipPacket(const ModelProfile& profile, uint8_t machine)
    : CDataCarryingPacket(profile, machine, CMD_SKIP, 0) {}

HRESULT CSkipPacket::Send() {
  if (buffer_.empty()) return LINK_E_NO_HEADER;
  buffer_[0] = DataMachineByte(buffer_[0]);
  return WriteBuffer();
}

HRESULT CSkipPacket::Receive(uint32_t header) {
  // Both SKIP lengths handled in Reason, 1 and 5 bytes, give a default limit of 5 s, because 3 /
  // 40 and 7 / 40 round down to 0.
  const size_t body = size_t(HeaderLength(header)) + kSumSize;
  const HRESULT hr = ReceiveSized(header, LimitOr(static_cast<uint32_t>(body / 40 + 5)));
  if (FAILED(hr)) return hr;
  const int reason = Reason();
  // Even a SKIP that arrives intact ends in the result its reason maps to, so a caller sees the
  // refusal as the outcome of its receive. One without a reason byte gives LINK_E_SKIP.
  return reason < 0 ? LINK_E_SKIP : SkipReasonToError(static_cast<uint8_t>(reason));
}

int CSkipPacket::Reason() const {
  // A 5-byte refusal carries its reason third; the others first.
  const size_t at = buffer_.size() == 11 ? 2 : 0;
  return GetDataLength() > at ? GetDataPointer()[at] : -1;
}

// --- DATA ---

CDataPacket::CDataPacket(const ModelProfile& profile, uint8_t machine)
    : CDataCarryingPacket(profile, machine, CMD_DATA, 0) {}

HRESULT CDataPacket::SetData(const uint8_t* bytes, size_t n) {
  if (!bytes || n < 1 || n > kMaxDataLength) return LINK_E_NO_DATA;
  buffer_.assign(n + kFrameSize, 0);
  buffer_[0] = machine_;
  buffer_[1] = command_;
  // The length goes low byte first: 768 bytes are announced as 00 03.
  buffer_[2] = uint8_t(n);
  buffer_[3] = uint8_t(n >> 8);
  std::memcpy(buffer_.data() + kHeaderSize, bytes, n);
  StoreSum();
  return S_OK;
}

HRESULT CDataPacket::Send() {
  if (buffer_.empty()) return LINK_E_NO_HEADER;
  buffer_[0] = DataMachineByte(buffer_[0]);
  return WriteBuffer();
}

uint32_t CDataPacket::BodyLimitS(size_t body) const {
  // Allows one second per 40 bytes plus 5, up to the profile's cap. A screen of 768 bytes has a
  // body of 770 with its sum: 770 / 40 = 19, so 24 s unless the cap is lower.
  return std::min(static_cast<uint32_t>(body / 40 + 5), profile_.data_body_limit_cap_s);
}

HRESULT CDataPacket::Receive(uint32_t header) {
  return ReceiveSized(header, LimitOr(BodyLimitS(size_t(HeaderLength(header)) + kSumSize)));
}

}  // namespace qwlink
