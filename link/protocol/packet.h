#pragma once
// Link packets: machine id, command id, 16-bit little-endian length L, then L
// data bytes and their 16-bit sum. Header-only commands are the 4 header bytes
// alone (KEY carries its key code in the length field).
//
// The buffer always holds the packet exactly as it goes on the wire. Every
// length a peer declares is checked against the room the packet has before
// anything is read with it.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "idl/seqstream.h"
#include "link/common/model_profile.h"

namespace qwlink {

enum LinkCommand : uint8_t {
  CMD_VAR = 0x06,
  CMD_CTS = 0x09,
  CMD_DATA = 0x15,
  CMD_VER = 0x2D,
  CMD_SKIP = 0x36,
  CMD_ACK = 0x56,
  CMD_ERR = 0x5A,
  CMD_RDY = 0x68,
  CMD_SCR = 0x6D,
  CMD_KEY = 0x87,
  CMD_DEL = 0x88,
  CMD_EOT = 0x92,
  CMD_REQ = 0xA2,
  CMD_RTS = 0xC9,
};

constexpr uint8_t MACHINE_K5 = 0x73;
constexpr uint8_t MACHINE_K3 = 0x74;

constexpr size_t kHeaderSize = 4;
constexpr size_t kSumSize = 2;
// Bytes besides the data in a data-carrying packet.
constexpr size_t kFrameSize = kHeaderSize + kSumSize;
// Receive limits of the fixed-size bodies and of every packet header, seconds.
constexpr uint32_t kHeaderLimitS = 2;
constexpr uint32_t kShortBodyLimitS = 2;
constexpr uint32_t kRtsBodyLimitS = 5;

// The 4 header bytes as one value, byte 0 in the low 8 bits.
constexpr uint32_t PackHeader(uint8_t machine, uint8_t command, uint16_t length) {
  return uint32_t(machine) | uint32_t(command) << 8 | uint32_t(length) << 16;
}
constexpr uint8_t HeaderMachine(uint32_t h) { return uint8_t(h); }
constexpr uint8_t HeaderCommand(uint32_t h) { return uint8_t(h >> 8); }
constexpr uint16_t HeaderLength(uint32_t h) { return uint16_t(h >> 16); }

// The first byte of a header-only packet sent for `machine`.
uint8_t HeaderMachineByte(uint8_t machine);
// The first byte of a data packet whose buffer begins with `current`.
uint8_t DataMachineByte(uint8_t current);

// Send time limit of a packet of `total` bytes, seconds.
constexpr uint32_t SendLimitS(size_t total) { return static_cast<uint32_t>(total / 60 + 4); }

class CLinkPacket {
 public:
  virtual ~CLinkPacket() = default;
  CLinkPacket(const CLinkPacket&) = delete;
  CLinkPacket& operator=(const CLinkPacket&) = delete;

  virtual HRESULT Send();
  // Completes a receive whose 4 header bytes were read already.
  virtual HRESULT Receive(uint32_t header);

  ISeqStream* GetStream() const { return stream_; }
  void SetStream(ISeqStream* s) { stream_ = s; }

  // Root rule: `n` must equal the length - 2; the bytes go to offset 2.
  virtual HRESULT SetData(const uint8_t* bytes, size_t n);
  virtual size_t GetDataLength() const;
  virtual const uint8_t* GetDataPointer() const;
  std::span<const uint8_t> Data() const { return {GetDataPointer(), GetDataLength()}; }

  uint8_t GetCommand() const { return command_; }
  uint8_t GetMachine() const { return machine_; }
  // Replaces the buffer; an empty one is refused with E_INVALIDARG.
  HRESULT SetBuffer(std::vector<uint8_t> buffer);
  size_t GetLength() const { return buffer_.size(); }
  const std::vector<uint8_t>& GetBuffer() const { return buffer_; }
  // The 16-bit length field (0 without a buffer).
  uint16_t GetLengthField() const;
  // Receive time limit in seconds; 0: by the packet's rule.
  uint32_t GetTimeout() const { return timeout_s_; }
  void SetTimeout(uint32_t seconds) { timeout_s_ = seconds; }

 protected:
  CLinkPacket(const ModelProfile& profile, uint8_t machine, uint8_t command, size_t size);

  // One timed write of the whole buffer.
  HRESULT WriteBuffer();
  // Copies the header into the buffer and reads L data bytes and their sum
  // behind it; L above `room` is refused before reading.
  HRESULT ReceiveBounded(uint32_t header, size_t room, uint32_t limit_s);
  // For packets of any size: a new buffer of L + 6 bytes, body read with the
  // limit `limit_s`.
  HRESULT ReceiveSized(uint32_t header, uint32_t limit_s);
  // LINK_E_CHECKSUM unless the sum behind the data matches.
  HRESULT VerifySum() const;
  // Writes the sum of the data bytes behind them.
  void StoreSum();
  uint32_t LimitOr(uint32_t rule_s) const { return timeout_s_ ? timeout_s_ : rule_s; }

  const ModelProfile& profile_;
  ISeqStream* stream_ = nullptr;
  uint8_t command_;
  uint8_t machine_;
  std::vector<uint8_t> buffer_;
  uint32_t timeout_s_ = 0;
};

// CTS, VER, ACK, ERR, RDY, SCR, KEY and EOT: 4 bytes, no data. Data access
// addresses the length field, so SetData of 2 bytes sets a KEY's code.
class CHeaderPacket final : public CLinkPacket {
 public:
  CHeaderPacket(const ModelProfile& profile, uint8_t machine, uint8_t command);
  HRESULT Send() override;
  HRESULT Receive(uint32_t header) override;
};

// Packets with data; their data begin at offset 4 and a sum follows them.
class CDataCarryingPacket : public CLinkPacket {
 public:
  size_t GetDataLength() const override;
  const uint8_t* GetDataPointer() const override;

 protected:
  using CLinkPacket::CLinkPacket;
};

// A variable header (13 or 15 bytes with its length field) or an image block
// header (12 bytes).
class CVarPacket final : public CDataCarryingPacket {
 public:
  CVarPacket(const ModelProfile& profile, uint8_t machine);
  HRESULT SetData(const uint8_t* bytes, size_t n) override;
  HRESULT Send() override;
  HRESULT Receive(uint32_t header) override;
};

// Request to send: a variable header, sent as header and body with a pause
// between them where the model needs it.
class CRtsPacket final : public CDataCarryingPacket {
 public:
  CRtsPacket(const ModelProfile& profile, uint8_t machine);
  HRESULT SetData(const uint8_t* bytes, size_t n) override;
  HRESULT Send() override;
  HRESULT Receive(uint32_t header) override;
};

// REQ and DEL: data size (sent as 0), type byte and 8-byte name.
class CNamePacket : public CDataCarryingPacket {
 public:
  HRESULT Send() override;
  HRESULT Receive(uint32_t header) override;

 protected:
  CNamePacket(const ModelProfile& profile, uint8_t machine, uint8_t command);
  HRESULT PlaceBlock(const uint8_t* bytes, size_t copied);
};

class CDelPacket final : public CNamePacket {
 public:
  CDelPacket(const ModelProfile& profile, uint8_t machine) : CNamePacket(profile, machine, CMD_DEL) {}
  HRESULT SetData(const uint8_t* bytes, size_t n) override;
};

class CReqPacket final : public CNamePacket {
 public:
  CReqPacket(const ModelProfile& profile, uint8_t machine) : CNamePacket(profile, machine, CMD_REQ) {}
  HRESULT SetData(const uint8_t* bytes, size_t n) override;
};

// The calculator's refusal; its receive always ends with the reason's failure.
class CSkipPacket final : public CDataCarryingPacket {
 public:
  CSkipPacket(const ModelProfile& profile, uint8_t machine);
  HRESULT Send() override;
  HRESULT Receive(uint32_t header) override;
  // The reason byte of a received packet; nullopt-like -1 when it has none.
  int Reason() const;
};

class CDataPacket final : public CDataCarryingPacket {
 public:
  CDataPacket(const ModelProfile& profile, uint8_t machine);
  HRESULT SetData(const uint8_t* bytes, size_t n) override;
  HRESULT Send() override;
  HRESULT Receive(uint32_t header) override;
  // Receive limit of a body of `body` bytes, seconds.
  uint32_t BodyLimitS(size_t body) const;
};

// Whether the profile's module knows `command`.
bool KnowsCommand(const ModelProfile& profile, uint8_t command);

// Makes the packet class of `command` for `machine`, on `stream`. Refuses a
// machine other than the profile's calculator (LINK_E_BAD_MACHINE) and unknown
// commands (LINK_E_UNEXPECTED); E_FAIL for both where the profile says so.
HRESULT CreatePacket(const ModelProfile& profile, uint8_t machine, uint8_t command, ISeqStream* stream,
                     std::unique_ptr<CLinkPacket>& out);

}  // namespace qwlink
