/*
 * Builds, sends and receives link packets, each kept as its wire image in one buffer. CreatePacket
 * picks the class for a command; a receive is then handed the four header bytes already read, puts
 * them back into the buffer and reads what follows under a time limit. The sum routines reach the
 * data through the virtual GetDataLength and GetDataPointer, so they work on the range the
 * packet's class declares. A stream must be set before a body is read or a packet is written.
 */
#include "link/protocol/packet.h"

#include <algorithm>
#include <cstring>

#include "link/common/link_errors.h"
#include "link/common/byte_sum.h"
#include "link/protocol/timed_io.h"

namespace qwlink {

// Expects the machine id itself, not an earlier result: 0x19 gives 0x89, but 0x89 gives 0x09.
uint8_t HeaderMachineByte(uint8_t machine) {
  switch (machine) {
    case 0x19: return 0x89;
    case 0x42: return 0x32;
    case 0x43: return 0x33;
    case 0x73: return 0x23;
    case 0x74: return 0x07;
    case 0x82: return 0x02;
    case 0x83: return 0x03;
    case 0x85: return 0x05;
    case 0x86: return 0x06;
    case 0x88:
    case 0x98: return 0x08;
    case 0x89: return 0x09;
    default: return machine;
  }
}

// Applying this to its own result changes nothing: 0x73 gives 0x23, which stays 0x23, and the
// fallback 0x03 stays 0x03.
uint8_t DataMachineByte(uint8_t current) {
  switch (current) {
    case 0x73: return 0x23;
    case 0x23:
    case 0x07: return current;
    case 0x74: return 0x07;
    default: return 0x03;
  }
}

CLinkPacket::CLinkPacket(const ModelProfile& profile, uint8_t machine, uint8_t command, size_t size)
    : profile_(profile), command_(command), machine_(machine), buffer_(size, 0) {
  if (size >= 2) {
    buffer_[0] = machine;
    buffer_[1] = command;
  }
}

HRESULT CLinkPacket::Send() { return WriteBuffer(); }

HRESULT CLinkPacket::Receive(uint32_t header) {
  if (!stream_ || buffer_.size() < kHeaderSize) return E_INVALIDARG;
  for (size_t i = 0; i < kHeaderSize; ++i) buffer_[i] = uint8_t(header >> (8 * i));
  // The body size comes from the buffer the packet already has, not from the header's length
  // field, and no sum is checked here.
  const size_t body = buffer_.size() - kHeaderSize;
  if (body == 0) return S_OK;
  int32_t done = 0;
  // Without a timeout set on the packet, a body of 120 bytes gets 120 / 60 + 1 = 3 seconds.
  return ReadWithTimeout(stream_, buffer_.data() + kHeaderSize, static_cast<int32_t>(body), &done,
                         LimitOr(static_cast<uint32_t>(body / 60 + 1)));
}

HRESULT CLinkPacket::SetData(const uint8_t* bytes, size_t n) {
  if (!bytes || buffer_.size() < 2 || n != buffer_.size() - 2) return LINK_E_NO_DATA;
  std::memcpy(buffer_.data() + 2, bytes, n);
  return S_OK;
}

size_t CLinkPacket::GetDataLength() const { return buffer_.size() >= 2 ? buffer_.size() - 2 : 0; }

const uint8_t* CLinkPacket::GetDataPointer() const { return buffer_.size() >= 2 ? buffer_.data() + 2 : nullptr; }

// Only the bytes change: command_ and machine_ keep their values, so GetCommand does not follow
// the new buffer.
HRESULT CLinkPacket::SetBuffer(std::vector<uint8_t> buffer) {
  if (buffer.empty()) return E_INVALIDARG;
  buffer_ = std::move(buffer);
  return S_OK;
}

uint16_t CLinkPacket::GetLengthField() const {
  return buffer_.size() >= kHeaderSize ? uint16_t(buffer_[2] | buffer_[3] << 8) : 0;
}

HRESULT CLinkPacket::WriteBuffer() {
  if (!stream_ || buffer_.empty()) return E_INVALIDARG;
  int32_t done = 0;
  return WriteWithTimeout(stream_, buffer_.data(), static_cast<int32_t>(buffer_.size()), &done,
                          SendLimitS(buffer_.size()));
}

HRESULT CLinkPacket::ReceiveBounded(uint32_t header, size_t room, uint32_t limit_s) {
  if (!stream_) return E_INVALIDARG;
  const size_t length = HeaderLength(header);
  // A peer's length is only believed as far as the packet has room for it.
  if (length > room) return LINK_E_NO_DATA;
  buffer_.assign(length + kFrameSize, 0);
  for (size_t i = 0; i < kHeaderSize; ++i) buffer_[i] = uint8_t(header >> (8 * i));
  int32_t done = 0;
  // One read takes data and sum together, so a single limit covers both. For a length of 11 the
  // buffer has 17 bytes and 13 are read behind the header.
  const HRESULT hr = ReadWithTimeout(stream_, buffer_.data() + kHeaderSize,
                                     static_cast<int32_t>(length + kSumSize), &done, limit_s);
  if (FAILED(hr)) return hr;
  return VerifySum();
}

HRESULT CLinkPacket::ReceiveSized(uint32_t header, uint32_t limit_s) {
  // 0xFFFF is the largest value the 16-bit length field can hold, so the room check never refuses
  // here.
  return ReceiveBounded(header, 0xFFFF, limit_s);
}

HRESULT CLinkPacket::VerifySum() const {
  const size_t n = GetDataLength();
  const uint8_t* data = GetDataPointer();
  // Keeps data[n + 1] inside the buffer. With the root class's data range, which runs to the
  // buffer's end, this ends in LINK_E_NO_DATA.
  if (!data || buffer_.size() < n + kFrameSize) return LINK_E_NO_DATA;
  const uint16_t sent = uint16_t(data[n] | data[n + 1] << 8);
  return ByteSum(data, n) == sent ? S_OK : LINK_E_CHECKSUM;
}

// Requires the data-carrying layout and at least kFrameSize bytes. The low byte goes first: a sum
// of 0x0123 is stored as 23 01.
void CLinkPacket::StoreSum() {
  const size_t n = GetDataLength();
  const uint16_t sum = ByteSum(GetDataPointer(), n);
  buffer_[kHeaderSize + n] = uint8_t(sum);
  buffer_[kHeaderSize + n + 1] = uint8_t(sum >> 8);
}

CHeaderPacket::CHeaderPacket(const ModelProfile& profile, uint8_t machine, uint8_t command)
    : CLinkPacket(profile, machine, command, kHeaderSize) {}

HRESULT CHeaderPacket::Send() {
  // Mapped from machine_ rather than from buffer_[0], so sending the same packet again writes the
  // same first byte.
  buffer_[0] = HeaderMachineByte(machine_);
  return WriteBuffer();
}

// Needs no stream, because the header is the whole packet.
HRESULT CHeaderPacket::Receive(uint32_t header) {
  for (size_t i = 0; i < kHeaderSize; ++i) buffer_[i] = uint8_t(header >> (8 * i));
  return S_OK;
}

size_t CDataCarryingPacket::GetDataLength() const {
  return buffer_.size() >= kFrameSize ? buffer_.size() - kFrameSize : 0;
}

const uint8_t* CDataCarryingPacket::GetDataPointer() const {
  return buffer_.size() >= kFrameSize ? buffer_.data() + kHeaderSize : nullptr;
}

bool KnowsCommand(const ModelProfile& profile, uint8_t command) {
  switch (command) {
    case CMD_VAR:
    case CMD_CTS:
    case CMD_DATA:
    case CMD_VER:
    case CMD_SKIP:
    case CMD_ACK:
    case CMD_ERR:
    case CMD_SCR:
    case CMD_KEY:
    case CMD_EOT:
    case CMD_REQ:
    case CMD_RTS: return true;
    case CMD_DEL: return profile.has_cmd_del;
    case CMD_RDY: return profile.has_cmd_rdy;
    default: return false;
  }
}

HRESULT CreatePacket(const ModelProfile& profile, uint8_t machine, uint8_t command, ISeqStream* stream,
                     std::unique_ptr<CLinkPacket>& out) {
  // Cleared first, so a refused machine or command leaves the caller with no packet instead of a
  // stale one.
  out.reset();
  if (machine != profile.calc_machine_id) return profile.plain_factory_errors ? E_FAIL : LINK_E_BAD_MACHINE;
  if (!KnowsCommand(profile, command)) return profile.plain_factory_errors ? E_FAIL : LINK_E_UNEXPECTED;
  switch (command) {
    case CMD_VAR: out = std::make_unique<CVarPacket>(profile, machine); break;
    case CMD_RTS: out = std::make_unique<CRtsPacket>(profile, machine); break;
    case CMD_DEL: out = std::make_unique<CDelPacket>(profile, machine); break;
    case CMD_REQ: out = std::make_unique<CReqPacket>(profile, machine); break;
    case CMD_SKIP: out = std::make_unique<CSkipPacket>(profile, machine); break;
    case CMD_DATA: out = std::make_unique<CDataPacket>(profile, machine); break;
    // KnowsCommand has already turned unknown commands away, so only header-only commands get
    // here.
    default: out = std::make_unique<CHeaderPacket>(profile, machine, command); break;
  }
  out->SetStream(stream);
  return S_OK;
}

}  // namespace qwlink
