#pragma once
// A serial port for a link cable: opened by device path for reading and
// writing, exclusively (TIOCEXCL and an advisory lock, so a second program,
// or a second cable of ours, is refused), raw at 9600 baud 8N1 with no flow
// control and NUL bytes kept. Bytes through read/write with poll(2) waits;
// the modem lines through TIOCMBIS/TIOCMBIC/TIOCMGET.
#include <memory>
#include <string>

#include "io/cable/transport.h"
#include "platform/files.h"

namespace cable {

class SerialPort final : public ByteTransport, public ModemLines {
 public:
  // Null with a reason in *error (naming the path) when the port cannot be
  // opened and set up.
  static std::unique_ptr<SerialPort> Open(const std::string& path, std::string* error);
  ~SerialPort() override;

  int32_t Read(uint8_t* buf, int32_t n, int32_t timeoutMs) override;
  int32_t Write(const uint8_t* data, int32_t n, int32_t timeoutMs) override;
  bool Usable() override;

  bool SetControlLines(int32_t value) override;
  int32_t GetModemLines() override;

  std::string LastError() const override { return error_; }

 private:
  SerialPort(platform::UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
  int32_t Fail(const char* what);
  // Waits for `events`, then one read or write (`io`) without blocking.
  template <class Io>
  int32_t Transfer(short events, int32_t n, int32_t timeoutMs, const char* what, Io io);

  platform::UniqueFd fd_;
  std::string path_;
  std::string error_;
};

}  // namespace cable
