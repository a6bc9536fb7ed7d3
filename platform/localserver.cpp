/*
 * Serves one class over a Unix socket from a single thread that polls the listening socket, a wake
 * pipe and the open connections. Accept adds a connection, Pump moves its bytes and cuts out whole
 * requests, and Handle creates the connection's object or passes a call to its stub. Work that
 * touches served objects goes through OnHost, which hands it to the host's thread and blocks the
 * listener until it has run. Stop sets the flag in Sync, wakes both kinds of wait, joins the
 * thread and only then releases what is left.
 */
#include "platform/localserver.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/errorinfo.h"
#include "platform/marshal.h"

namespace platform {

namespace {

// Enough for every program of one user; more are closed at once.
constexpr size_t kMaxConnections = 64;
constexpr size_t kReadChunk = 64 * 1024;

HRESULT StartFailure(const std::string& why) {
  SetErrorDescription(why);
  return CO_E_SERVER_EXEC_FAILURE;
}

}  // namespace

// State of one client. The bytes of out before out_pos are already sent; Loop polls for writing
// while some remain and for reading otherwise.
struct LocalServerListener::Connection {
  UniqueFd fd;
  std::vector<uint8_t> in;
  std::vector<uint8_t> out;
  size_t out_pos = 0;
  std::unique_ptr<LocalStub> stub;  // the connection's object, once created
};

struct LocalServerListener::Sync {
  // A task moves from kQueued to kRunning to kDone, or from kQueued to kCancelled. Changes are
  // made under the mutex, so a task cannot both start and be cancelled.
  enum class Phase { kQueued, kRunning, kDone, kCancelled };
  std::mutex mutex;
  std::condition_variable cv;
  bool stopping = false;
};

LocalServerListener::LocalServerListener() = default;
LocalServerListener::~LocalServerListener() { Stop(); }

// The new descriptors stay in locals until the last step that can fail has passed, so a failed
// Start closes them and leaves the members as they were.
HRESULT LocalServerListener::Start(const CLSID& clsid, ComPtr<IClassFactory> factory, Options options) {
  if (!factory) return E_POINTER;
  if (Running()) return E_UNEXPECTED;
  std::string folder;
  if (HRESULT hr = LocalServerFolder(&folder); FAILED(hr)) return hr;

  // The lock file says who serves; a socket left by a program that died is
  // then safe to remove.
  const std::string lock_path = LocalServerLockPath(folder, clsid);
  UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock) return StartFailure("Cannot open \"" + lock_path + "\": " + std::strerror(errno));
  // The lock belongs to the open file, so the kernel drops it when the holder dies. LOCK_NB makes
  // a second server fail at once instead of waiting for the first to end.
  if (::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0)
    return StartFailure("Another program already serves " + GuidToString(clsid));

  const std::string path = LocalServerSocketPath(folder, clsid);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Equality is refused too, because the terminator needs a byte: with the 108-byte sun_path of
  // Linux, the longest path is 107 bytes. The zeroed addr supplies that terminator.
  if (path.size() >= sizeof addr.sun_path) return StartFailure("The socket path \"" + path + "\" is too long");
  std::memcpy(addr.sun_path, path.data(), path.size());
  ::unlink(path.c_str());
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return StartFailure(std::string("Cannot make a socket: ") + std::strerror(errno));
  if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
    return StartFailure("Cannot bind \"" + path + "\": " + std::strerror(errno));
  // Rights are narrowed before listen, and until listen no client can connect, so there is no
  // moment when the socket accepts connections with looser rights.
  if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd.Get(), 16) != 0) {
    const int err = errno;
    ::unlink(path.c_str());
    return StartFailure("Cannot listen on \"" + path + "\": " + std::strerror(err));
  }
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::unlink(path.c_str());
    return StartFailure(std::string("Cannot make a pipe: ") + std::strerror(errno));
  }

  factory_ = std::move(factory);
  options_ = std::move(options);
  lock_fd_ = std::move(lock);
  listen_fd_ = std::move(fd);
  wake_read_.Reset(wake[0]);
  wake_write_.Reset(wake[1]);
  socket_path_ = path;
  // Each Start gets a fresh Sync. A task left over from an earlier run keeps the old one and
  // cannot be confused by the new run's flag.
  sync_ = std::make_shared<Sync>();
  // Started last, because Loop reads the members set above without a lock.
  thread_ = std::thread([this] { Loop(); });
  return S_OK;
}

void LocalServerListener::Stop() {
  // Makes a second Stop, or the destructor after Stop, do nothing.
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(sync_->mutex);
    sync_->stopping = true;
  }
  // The thread may be blocked in either of two places: the notify ends a wait in OnHost, and the
  // byte written to the pipe ends a poll that has no time limit.
  sync_->cv.notify_all();
  const char byte = 0;
  while (::write(wake_write_.Get(), &byte, 1) < 0 && errno == EINTR) {
  }
  // conns_ belongs to the listener thread, so it may be touched here only after the join.
  thread_.join();
  // Whatever the thread could not release on the host is released here.
  conns_.clear();
  connections_.store(0);
  ::unlink(socket_path_.c_str());
  listen_fd_.Reset();
  wake_read_.Reset();
  wake_write_.Reset();
  lock_fd_.Reset();
  factory_.Reset();
  options_ = {};
}

bool LocalServerListener::OnHost(const std::function<void()>& task) {
  if (!options_.post) {
    task();
    return true;
  }
  using Phase = Sync::Phase;
  struct Slot {
    Phase phase = Phase::kQueued;
    const std::function<void()>* task;
  };
  // Shared with the posted closure, which may run after OnHost has returned. The task pointer
  // inside refers to the caller's object, so it is followed only once the phase has become
  // kRunning.
  auto slot = std::make_shared<Slot>();
  slot->task = &task;
  std::shared_ptr<Sync> sync = sync_;
  options_.post([sync, slot] {
    {
      std::lock_guard lock(sync->mutex);
      if (slot->phase != Phase::kQueued) return;  // the listener gave up on it
      slot->phase = Phase::kRunning;
    }
    (*slot->task)();
    {
      std::lock_guard lock(sync->mutex);
      slot->phase = Phase::kDone;
    }
    sync->cv.notify_all();
  });
  std::unique_lock lock(sync->mutex);
  // Stopping cancels only a task that is still queued. One already running is waited for to the
  // end, because it uses references to the caller's locals.
  sync->cv.wait(lock, [&] {
    return slot->phase == Phase::kDone || (sync->stopping && slot->phase == Phase::kQueued);
  });
  if (slot->phase == Phase::kDone) return true;
  // Set while the mutex is still held, so that the closure, if the host runs it later, sees it and
  // returns without touching the task.
  slot->phase = Phase::kCancelled;
  return false;
}

void LocalServerListener::Loop() {
  std::vector<pollfd> fds;
  for (;;) {
    {
      std::lock_guard lock(sync_->mutex);
      if (sync_->stopping) return;
    }
    fds.clear();
    fds.push_back({wake_read_.Get(), POLLIN, 0});
    fds.push_back({listen_fd_.Get(), POLLIN, 0});
    for (const auto& c : conns_)
      fds.push_back({c->fd.Get(), static_cast<short>(c->out_pos < c->out.size() ? POLLOUT : POLLIN), 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Only Stop writes to this pipe, so an event on it ends the thread.
    if (fds[0].revents) return;
    // Walk backwards so dropping a connection leaves the others' slots alone.
    for (size_t i = conns_.size(); i-- > 0;) {
      // Slots 0 and 1 are the wake pipe and the listening socket, so connection 0 is at fds[2].
      const short ev = fds[i + 2].revents;
      if (!ev) continue;
      if (!Pump(*conns_[i])) Drop(i);
    }
    // Accepting comes after the walk, because a connection added earlier would have no slot in
    // fds.
    if (fds[1].revents & POLLIN) Accept();
  }
}

void LocalServerListener::Accept() {
  UniqueFd fd(::accept4(listen_fd_.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  if (!fd) return;
  // Returning here destroys fd, which closes the refused connection.
  if (!PeerIsSameUser(fd.Get()) || conns_.size() >= kMaxConnections) return;
  auto c = std::make_unique<Connection>();
  c->fd = std::move(fd);
  conns_.push_back(std::move(c));
  // An atomic copy of the count, so Connections can be called from other threads without touching
  // conns_.
  connections_.store(static_cast<int32_t>(conns_.size()));
}

bool LocalServerListener::Pump(Connection& c) {
  for (;;) {
    while (c.out_pos < c.out.size()) {
      const ssize_t w = ::send(c.fd.Get(), c.out.data() + c.out_pos, c.out.size() - c.out_pos, MSG_NOSIGNAL);
      if (w < 0 && errno == EINTR) continue;
      // The socket's buffer is full. The connection is kept, and since out_pos is still short of
      // the end, Loop waits for room to write.
      if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      if (w <= 0) return false;
      c.out_pos += static_cast<size_t>(w);
    }
    c.out.clear();
    c.out_pos = 0;

    ByteReader prefix(c.in.data(), c.in.size());
    const uint32_t length = prefix.u32();
    // Checked as soon as the four length bytes are in, before any of the body is waited for.
    if (prefix.ok() && (length == 0 || length > kMaxLocalMessage)) return false;
    // With a length of 5, the buffer must hold at least 9 bytes. Anything beyond them is the start
    // of the next request and stays after the erase.
    if (prefix.ok() && c.in.size() - 4 >= length) {
      std::vector<uint8_t> reply;
      if (!Handle(c, std::span<const uint8_t>(c.in).subspan(4, length), &reply)) return false;
      c.in.erase(c.in.begin(), c.in.begin() + 4 + length);
      ByteWriter(c.out).u32(static_cast<uint32_t>(reply.size())).bytes(reply);
      // Back to the top to send this reply first; the next request is not looked at until the
      // reply is fully sent.
      continue;
    }

    // Nothing complete: read more. A request in the buffer is never larger
    // than one message, so the buffer stays bounded.
    const size_t had = c.in.size();
    c.in.resize(had + kReadChunk);
    const ssize_t r = ::recv(c.fd.Get(), c.in.data() + had, kReadChunk, 0);
    // Cut back to what really arrived. A result of 0 or -1 restores the old size, so no filler
    // bytes are taken for data.
    c.in.resize(had + static_cast<size_t>(r > 0 ? r : 0));
    if (r > 0) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
    return false;  // end of stream or error
  }
}

// Returning false closes the connection. A failed creation is not such a case: its HRESULT is sent
// as an ordinary reply and the connection stays open.
bool LocalServerListener::Handle(Connection& c, std::span<const uint8_t> body, std::vector<uint8_t>* reply) {
  ByteReader r(body);
  ByteWriter w(*reply);
  w.u8(static_cast<uint8_t>(LocalMsg::kReply));
  switch (static_cast<LocalMsg>(r.u8())) {
    case LocalMsg::kCreate: {
      const std::string magic = r.text(4);
      const uint16_t version = r.u16();
      const IID iid = ReadGuid(r);
      // A second create on a connection that already has an object is refused along with malformed
      // ones.
      if (!r.ok() || !r.at_end() || magic != kLocalProtocolMagic || version != kLocalProtocolVersion || c.stub)
        return false;
      const LocalMarshaller* m = FindLocalMarshaller(iid);
      HRESULT hr = E_NOINTERFACE;
      // The lambda may capture locals by reference because OnHost returns only when the task is
      // done or can no longer start. The temporary reference to the object is also released on the
      // host's thread.
      if (m && !OnHost([&] {
            ComPtr<IUnknown> object;
            hr = factory_->CreateInstance(nullptr, iid, object.PutVoid());
            if (SUCCEEDED(hr) && object) c.stub = m->makeStub(object);
            if (SUCCEEDED(hr) && !c.stub) hr = E_NOINTERFACE;
          }))
        return false;
      w.i32(hr);
      return true;
    }
    case LocalMsg::kCall: {
      if (!c.stub) return false;
      bool ok = false;
      if (!OnHost([&] { ok = c.stub->Call(r, w); })) return false;
      return ok;
    }
    default:
      return false;
  }
}

void LocalServerListener::Drop(size_t i) {
  Connection& c = *conns_[i];
  c.fd.Reset();
  // The stub is released on the host's thread, like the calls to it. If stopping cancels that, the
  // entry stays in conns_ with its stub for Stop to clear.
  if (c.stub && !OnHost([&] { c.stub.reset(); })) return;  // stopping: Stop releases it
  conns_.erase(conns_.begin() + static_cast<ptrdiff_t>(i));
  connections_.store(static_cast<int32_t>(conns_.size()));
  if (conns_.empty() && options_.on_idle) OnHost(options_.on_idle);
}

}  // namespace platform
