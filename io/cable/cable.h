#pragma once
// A link cable to a real calculator, one implementation per cable kind, used
// by Calcdbg's cable bridge (one byte per poll) and by the cable stream
// modules (whole link-module transfers):
//  - ByteCable: the gray serial cable and the USB cable, whole bytes;
//  - TwoLineCable: the black serial cable, each bit handed over on the two
//    link lines with an acknowledge, as two calculators do.
//
// Not thread-safe: one caller at a time (the bridge and the streams each
// hold their own lock around every call).
#include <cstdint>
#include <memory>
#include <string>

#include "io/cable/transport.h"

namespace cable {

enum class CableKind { kGray, kBlack, kUsb };

// What became of one byte sent.
enum class SendResult {
  kSent,
  kNotStarted,  // the calculator never acknowledged the first bit; nothing moved
  kFailed,      // the device failed, or the calculator stopped within the byte
};

class Cable {
 public:
  virtual ~Cable() = default;
  virtual CableKind Kind() const = 0;
  // Up to n bytes; the first may take up to firstWaitMs to start coming
  // (0: only what is there already). Returns the count, or -1 when the
  // device failed or a byte broke off half-way (LastError says which).
  virtual int32_t Receive(uint8_t* buf, int32_t n, int32_t firstWaitMs) = 0;
  // One byte, the calculator given up to firstWaitMs to start taking it.
  virtual SendResult SendByte(uint8_t byte, int32_t firstWaitMs) = 0;
  // Up to n bytes within about waitMs: the count sent, or -1 on failure.
  // Stops early (with the count so far) when the device or the calculator
  // does not take more in time.
  virtual int32_t Send(const uint8_t* data, int32_t n, int32_t waitMs) = 0;
  // Send with the shape of Receive, for callers that treat both alike.
  int32_t SendFrom(uint8_t* data, int32_t n, int32_t waitMs) { return Send(data, n, waitMs); }
  // Checks that the cable still works and, on the black cable, that a
  // calculator answers: the black cable sends probeByte (when given).
  virtual bool Probe(int probeByte) = 0;
  // Whether the device is still there (not removed, its far end not hung
  // up): a cheap check, no byte and no line moves. Asked after a failure.
  virtual bool DeviceUsable() = 0;
  virtual std::string LastError() const = 0;
};

inline constexpr int kNoProbeByte = -1;

// ---- the gray serial cable and the USB cable ----

class ByteCable final : public Cable {
 public:
  ByteCable(CableKind kind, std::unique_ptr<ByteTransport> transport)
      : kind_(kind), transport_(std::move(transport)) {}
  CableKind Kind() const override { return kind_; }
  int32_t Receive(uint8_t* buf, int32_t n, int32_t firstWaitMs) override;
  SendResult SendByte(uint8_t byte, int32_t firstWaitMs) override;
  int32_t Send(const uint8_t* data, int32_t n, int32_t waitMs) override;
  // Sends nothing: a whole-byte cable cannot tell whether a calculator
  // listens, so only the device is checked.
  bool Probe(int probeByte) override;
  bool DeviceUsable() override { return transport_->Usable(); }
  std::string LastError() const override { return transport_->LastError(); }

 private:
  CableKind kind_;
  std::unique_ptr<ByteTransport> transport_;
};

// ---- the black serial cable ----

class TwoLineCable final : public Cable {
 public:
  // How long the calculator may take for each step within a byte.
  static constexpr int32_t kLineWaitMs = 1500;

  // `owner` keeps the device alive when `lines` is part of it (may be null).
  TwoLineCable(ModemLines& lines, std::shared_ptr<void> owner = nullptr) : lines_(lines), owner_(std::move(owner)) {}
  CableKind Kind() const override { return CableKind::kBlack; }
  int32_t Receive(uint8_t* buf, int32_t n, int32_t firstWaitMs) override;
  SendResult SendByte(uint8_t byte, int32_t firstWaitMs) override;
  int32_t Send(const uint8_t* data, int32_t n, int32_t waitMs) override;
  // Fails at once when the lines are not both idle (no calculator at rest
  // there: an unplugged cable reads both lines low), else sends probeByte.
  bool Probe(int probeByte) override;
  bool DeviceUsable() override { return lines_.GetModemLines() >= 0; }
  std::string LastError() const override { return error_; }

  // One byte: false when nothing came (at once when firstWaitMs is 0 and the
  // lines are idle) or the byte broke off (then *broken is set).
  bool ReceiveByte(uint8_t* byte, int32_t firstWaitMs, bool* broken);

 private:
  enum class Wait { kMet, kTimedOut, kFailed };
  // Polls the lines until `want(value)` holds, at most limitMs on the
  // platform clock.
  template <class Pred>
  Wait WaitLines(Pred want, int32_t limitMs, int32_t* value);
  bool DriveOrFail(int32_t value);

  ModemLines& lines_;
  std::shared_ptr<void> owner_;
  std::string error_;
};

}  // namespace cable
