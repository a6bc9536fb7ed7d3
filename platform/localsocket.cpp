/*
 * Holds what both ends of a local server share: where the socket and lock files live, how a
 * message is framed, and the client's connection. ConnectLocalServer finds and checks the folder,
 * connects, and checks who is on the other side. LocalChannel then sends one request at a time and
 * waits for its reply. Each message is a 32-bit length followed by that many bytes. After the
 * first transport or framing failure a channel stays broken, since the place in the byte stream is
 * no longer known.
 */
#include "platform/localsocket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/cursor.h"
#include "platform/errorinfo.h"

namespace platform {

namespace {

// A relative XDG_RUNTIME_DIR is ignored, since it would name a different folder for each working
// directory. The fallback in /tmp carries the user id to keep users apart.
std::string FolderCandidate() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return std::string(runtime) + "/quellwyn";
  return "/tmp/quellwyn-" + std::to_string(::geteuid());
}

// The folder must be the user's own, a real folder, and closed to others; a
// folder we own with looser rights is closed, anything else is refused (in
// /tmp another user could have made it first).
HRESULT CheckFolder(const std::string& path) {
  struct stat st{};
  // lstat does not follow a symbolic link, so a link placed at this path fails the folder test
  // below instead of leading elsewhere.
  if (::lstat(path.c_str(), &st) != 0) {
    SetErrorDescription("Cannot reach \"" + path + "\": " + std::strerror(errno));
    return STG_E_PATHNOTFOUND;
  }
  if (!S_ISDIR(st.st_mode)) {
    SetErrorDescription("\"" + path + "\" is not a folder; local servers cannot use it");
    return E_ACCESSDENIED;
  }
  if (st.st_uid != ::geteuid()) {
    SetErrorDescription("\"" + path + "\" belongs to another user; local servers cannot use it");
    return E_ACCESSDENIED;
  }
  // The mask picks the group and other bits: 0755 gives 055 and is tightened to 0700, while 0700
  // gives 0 and is left alone.
  if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) {
    SetErrorDescription("Cannot close \"" + path + "\" to other users: " + std::strerror(errno));
    return E_ACCESSDENIED;
  }
  return S_OK;
}

bool FillAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  if (path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.data(), path.size());
  return true;
}

// send may take only part of the data, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a closed peer into an error return instead of a SIGPIPE that could end the process.
bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool ReadAll(int fd, uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t r = ::recv(fd, p, n, 0);
    if (r < 0 && errno == EINTR) continue;
    // Zero means the peer closed the connection; before all n bytes are in, that is a failure too.
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

}  // namespace

void WriteGuid(ByteWriter& w, const Guid& g) {
  w.u32(g.data1).u16(g.data2).u16(g.data3).bytes(g.data4.data(), g.data4.size());
}

// Does not report short input itself; the caller must check r.ok() afterwards, as the create
// handler does. The field order must match WriteGuid.
Guid ReadGuid(ByteReader& r) {
  Guid g;
  g.data1 = r.u32();
  g.data2 = r.u16();
  g.data3 = r.u16();
  r.read(g.data4.data(), g.data4.size());
  return g;
}

HRESULT LocalServerFolder(std::string* out) {
  if (!out) return E_POINTER;
  *out = FolderCandidate();
  // An existing folder is the normal case after the first use, so EEXIST passes; CheckFolder then
  // decides whether that folder is acceptable.
  if (::mkdir(out->c_str(), 0700) != 0 && errno != EEXIST) {
    SetErrorDescription("Cannot make the local-server folder \"" + *out + "\": " + std::strerror(errno));
    return STG_E_PATHNOTFOUND;
  }
  return CheckFolder(*out);
}

std::string LocalServerSocketPath(const std::string& folder, const CLSID& clsid) {
  return folder + "/" + GuidToString(clsid) + ".sock";
}

std::string LocalServerLockPath(const std::string& folder, const CLSID& clsid) {
  return folder + "/" + GuidToString(clsid) + ".lock";
}

bool PeerIsSameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  // The kernel supplies these credentials, so they do not depend on anything the peer sends.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
  return cred.uid == ::geteuid();
}

bool WriteLocalMessage(int fd, std::span<const uint8_t> body) {
  if (body.empty() || body.size() > kMaxLocalMessage) return false;
  std::vector<uint8_t> frame;
  // Length and body go into one buffer, so that they are sent together.
  ByteWriter(frame).u32(static_cast<uint32_t>(body.size())).bytes(body);
  return WriteAll(fd, frame.data(), frame.size());
}

bool ReadLocalMessage(int fd, std::vector<uint8_t>* body) {
  uint8_t prefix[4];
  if (!ReadAll(fd, prefix, sizeof prefix)) return false;
  ByteReader r(prefix, sizeof prefix);
  const uint32_t length = r.u32();
  // Checked before the resize, so a wrong length cannot cause a huge allocation.
  if (length == 0 || length > kMaxLocalMessage) return false;
  body->resize(length);
  return ReadAll(fd, body->data(), length);
}

// Returns S_OK with a connected socket in out, S_FALSE when nobody listens, or a failure with a
// description. out is written only on S_OK.
HRESULT ConnectLocalServer(const CLSID& clsid, UniqueFd* out) {
  std::string folder;
  if (HRESULT hr = LocalServerFolder(&folder); FAILED(hr)) return hr;
  const std::string path = LocalServerSocketPath(folder, clsid);
  sockaddr_un addr;
  if (!FillAddress(path, &addr)) {
    SetErrorDescription("The socket path \"" + path + "\" is too long");
    return E_INVALIDARG;
  }
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) {
    SetErrorDescription(std::string("Cannot make a socket: ") + std::strerror(errno));
    return E_FAIL;
  }
  int rc;
  do {
    rc = ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // ENOENT means there is no socket file, and ECONNREFUSED that a file exists but nobody listens
    // on it, as after a server died. Both lead the caller to start the program.
    if (errno == ENOENT || errno == ECONNREFUSED) return S_FALSE;
    SetErrorDescription("Cannot connect to \"" + path + "\": " + std::strerror(errno));
    return errno == EACCES ? E_ACCESSDENIED : E_FAIL;
  }
  if (!PeerIsSameUser(fd.Get())) {
    SetErrorDescription("The program serving \"" + path + "\" runs as another user");
    return E_ACCESSDENIED;
  }
  *out = std::move(fd);
  return S_OK;
}

// For callers outside Call that find a reply wrong. Call already holds the mutex, so it uses Fail
// directly.
HRESULT LocalChannel::MarkBroken(const char* why) {
  std::lock_guard lock(mutex_);
  return Fail(why);
}

HRESULT LocalChannel::Fail(const char* why) {
  broken_ = true;
  // Closing the socket also tells the server, which then drops the connection and releases its
  // object.
  fd_.Reset();
  SetErrorDescription(std::string("The local server connection is lost: ") + why);
  return CO_E_OBJNOTCONNECTED;
}

HRESULT LocalChannel::Call(std::span<const uint8_t> request, HRESULT* hr, std::vector<uint8_t>* results) {
  // Held from sending through reading, so when threads share a channel each one gets the reply to
  // its own request.
  std::lock_guard lock(mutex_);
  results->clear();
  *hr = E_FAIL;
  if (broken_) return Fail("an earlier call failed");
  if (!WriteLocalMessage(fd_.Get(), request)) return Fail("the request could not be sent");
  std::vector<uint8_t> reply;
  if (!ReadLocalMessage(fd_.Get(), &reply)) return Fail("no reply came");
  ByteReader r(reply);
  const uint8_t kind = r.u8();
  const HRESULT result = r.i32();
  if (!r.ok() || kind != static_cast<uint8_t>(LocalMsg::kReply)) return Fail("the reply was malformed");
  const auto rest = r.rest();
  results->assign(rest.begin(), rest.end());
  *hr = result;
  return S_OK;
}

}  // namespace platform
