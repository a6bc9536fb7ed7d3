#pragma once
// The wire under local servers: one Unix-domain socket per served class in a
// folder only the user can enter, and length-prefixed messages on it.
//
//   folder   $XDG_RUNTIME_DIR/quellwyn, else /tmp/quellwyn-<uid>; mode 0700,
//            owned by the user, never a symbolic link
//   socket   <folder>/{CLSID}.sock, mode 0600; <folder>/{CLSID}.lock is held
//            (flock) by the serving program for as long as it serves
//   message  u32 length (little-endian) of the body, then the body; bodies
//            are 1..kMaxLocalMessage bytes and begin with a kind byte
//
// Both ends check the other's uid (SO_PEERCRED): a peer that is not the same
// user is dropped before a byte is read.
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/cursor.h"
#include "platform/files.h"
#include "platform/guid.h"
#include "platform/hresult.h"

namespace platform {

// The largest byte count one call may carry, in either direction: room for
// the largest link packet (4 header bytes, 65535 data bytes, 2 sum bytes),
// which a stream writes in one piece.
inline constexpr int32_t kMaxLocalTransfer = 128 * 1024;
// The largest message body: a transfer plus its call header.
inline constexpr uint32_t kMaxLocalMessage = kMaxLocalTransfer + 64;

// Message kinds (the first byte of a body).
enum class LocalMsg : uint8_t {
  kCreate = 1,  // client: "QWLS", u16 version, IID -- make this connection's object
  kCall = 2,    // client: u8 method, arguments
  kReply = 0x80,  // server: i32 HRESULT, results
};
inline constexpr uint16_t kLocalProtocolVersion = 1;
inline constexpr char kLocalProtocolMagic[] = "QWLS";

// A GUID on the wire: u32, u16, u16, then 8 bytes.
void WriteGuid(ByteWriter& w, const Guid& g);
Guid ReadGuid(ByteReader& r);

// Makes (or checks) the user's folder for local-server sockets and gives its
// path. E_ACCESSDENIED with error info when the folder exists but belongs to
// someone else or is not a plain folder; STG_E_PATHNOTFOUND when it cannot
// be made.
HRESULT LocalServerFolder(std::string* out);
// The socket and lock file of a class inside `folder`.
std::string LocalServerSocketPath(const std::string& folder, const CLSID& clsid);
std::string LocalServerLockPath(const std::string& folder, const CLSID& clsid);

// True when the process at the other end of a connected Unix socket runs as
// this process's effective user.
bool PeerIsSameUser(int fd);

// Writes one message (length prefix and body) on a blocking socket.
bool WriteLocalMessage(int fd, std::span<const uint8_t> body);
// Reads one message from a blocking socket; false at end of stream, on a read
// error, or when the length is 0 or above kMaxLocalMessage.
bool ReadLocalMessage(int fd, std::vector<uint8_t>* body);

// Connects to the socket of `clsid`. S_FALSE: no socket, or nobody accepts on
// it (a program may be started). Failures carry error info: E_ACCESSDENIED
// when the folder or the serving program is not the user's, the folder's own
// failure when it cannot be made, E_INVALIDARG when the socket path is too
// long, E_FAIL when the socket cannot be made or connected otherwise.
HRESULT ConnectLocalServer(const CLSID& clsid, UniqueFd* out);

// The client end of one connection: one request and its reply at a time.
class LocalChannel {
 public:
  explicit LocalChannel(UniqueFd fd) : fd_(std::move(fd)) {}
  // Sends `request` and waits for the reply, whose kind byte and HRESULT are
  // checked and stripped: *hr is the server's result, *results what follows
  // it. CO_E_OBJNOTCONNECTED (with error info) when the connection broke or
  // the reply was malformed; the channel then stays broken.
  HRESULT Call(std::span<const uint8_t> request, HRESULT* hr, std::vector<uint8_t>* results);
  // Marks the channel broken after a reply whose results did not parse.
  HRESULT MarkBroken(const char* why);

 private:
  HRESULT Fail(const char* why);  // with mutex_ held

  std::mutex mutex_;
  UniqueFd fd_;
  bool broken_ = false;
};

}  // namespace platform
