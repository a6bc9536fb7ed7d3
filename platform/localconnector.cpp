/*
 * Gives a client the class object of a class that runs in another program. SocketConnector
 * connects to the class's socket through Reach, which starts the registered program if nobody
 * listens and retries until the time limit. The open connection goes into a RemoteClassFactory,
 * whose first CreateInstance uses it up; later calls make their own, because one connection
 * carries one object. StartLocalServerProgram detaches the new process by forking twice and learns
 * through a pipe whether exec worked.
 */
#include "platform/localconnector.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/clock.h"
#include "platform/errorinfo.h"
#include "platform/marshal.h"

namespace platform {

namespace {

constexpr uint32_t kRetryMs = 50;

// Picks the most readable name for messages: the version-independent ProgID, then the versioned
// one, then the CLSID, which is the last resort.
std::string ClassName(const ClassRecord& cls) {
  if (!cls.versionIndependentProgId.empty()) return cls.versionIndependentProgId;
  if (!cls.progId.empty()) return cls.progId;
  return GuidToString(cls.clsid);
}

HRESULT ExecFailure(const std::string& why) {
  SetErrorDescription(why);
  return CO_E_SERVER_EXEC_FAILURE;
}

// A connection to the class's server, starting the registered program when
// nobody listens.
HRESULT Reach(const ClassRecord& cls, uint32_t timeout_ms, UniqueFd* out) {
  // S_FALSE means only that nobody listens. Success and real failures, such as a server run by
  // another user, both return here, so no program is started for them.
  if (HRESULT hr = ConnectLocalServer(cls.clsid, out); hr != S_FALSE) return hr;
  if (HRESULT hr = StartLocalServerProgram(cls.localServer); FAILED(hr)) return hr;
  Clock& clock = GetClock();
  const double start = clock.MonotonicSeconds();
  for (;;) {
    // The connection is tried before the clock is read, so even a limit of 0 allows one attempt
    // after the start.
    if (HRESULT hr = ConnectLocalServer(cls.clsid, out); hr != S_FALSE) return hr;
    if ((clock.MonotonicSeconds() - start) * 1000.0 >= timeout_ms) {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%.1f", timeout_ms / 1000.0);
      return ExecFailure("\"" + cls.localServer + "\" was started but did not begin serving " + ClassName(cls) +
                         " within " + seconds + " seconds");
    }
    clock.SleepMs(kRetryMs);
  }
}

// The class object of a class served by another program.
class RemoteClassFactory final : public ComObject<RemoteClassFactory, IClassFactory> {
 public:
  static constexpr bool kNoModuleLock = true;

  RemoteClassFactory(ClassRecord cls, uint32_t timeout_ms, UniqueFd first)
      : cls_(std::move(cls)), timeout_ms_(timeout_ms), spare_(std::move(first)) {}

  // Sends one create request for iid over a connection of its own and wraps that channel in a
  // proxy. An interface without a marshaller is refused before any connection is used.
  HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    const LocalMarshaller* m = FindLocalMarshaller(iid);
    if (!m) {
      SetErrorDescription("The asked interface of " + ClassName(cls_) + " cannot be used from another program");
      return E_NOINTERFACE;
    }
    UniqueFd fd;
    {
      // The lock covers only the taking of the spare connection. Of two threads calling at once,
      // one gets it and the other finds fd empty and calls Reach, without holding up the first.
      std::lock_guard lock(mutex_);
      fd = std::move(spare_);
    }
    if (!fd)
      if (HRESULT hr = Reach(cls_, timeout_ms_, &fd); FAILED(hr)) return hr;
    auto channel = std::make_shared<LocalChannel>(std::move(fd));
    std::vector<uint8_t> req;
    ByteWriter w(req);
    w.u8(static_cast<uint8_t>(LocalMsg::kCreate)).text(kLocalProtocolMagic).u16(kLocalProtocolVersion);
    WriteGuid(w, iid);
    HRESULT hr;
    std::vector<uint8_t> results;
    // There are two results here: t says whether the exchange itself worked, and hr is the
    // server's answer, which means something only when t succeeded.
    if (HRESULT t = channel->Call(req, &hr, &results); FAILED(t)) return t;
    // A create reply carries nothing after its HRESULT, so extra bytes mean the two sides disagree
    // and the channel is not used again.
    if (!results.empty()) return channel->MarkBroken("the reply was malformed");
    if (FAILED(hr)) return hr;
    return m->makeProxy(std::move(channel), out);
  }

  // The server's life follows its objects, not its class object.
  HRESULT LockServer(bool) override { return S_OK; }

 private:
  ClassRecord cls_;
  uint32_t timeout_ms_;
  std::mutex mutex_;
  UniqueFd spare_;  // the connection made by GetClassObject, for the first object
};

}  // namespace

HRESULT SocketConnector::GetClassObject(const ClassRecord& cls, const IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid != IID_IClassFactory && iid != IID_IUnknown) return E_NOINTERFACE;
  UniqueFd fd;
  // Connecting already here makes a server that cannot start fail at GetClassObject instead of at
  // the first CreateInstance.
  if (HRESULT hr = Reach(cls, start_timeout_ms_, &fd); FAILED(hr)) return hr;
  return RemoteClassFactory::Create(cls, start_timeout_ms_, std::move(fd))->QueryInterface(iid, out);
}

LocalServerConnector& DefaultLocalServerConnector() {
  static SocketConnector connector;
  return connector;
}

HRESULT StartLocalServerProgram(const std::string& program) {
  if (program.empty() || program[0] != '/')
    return ExecFailure("The registered local server \"" + program + "\" is not a full path; it is not started");
  if (::access(program.c_str(), X_OK) != 0)
    return ExecFailure("Cannot start \"" + program + "\": " + std::strerror(errno));

  // Everything the children need is made before fork: between fork and exec
  // only async-signal-safe calls are allowed in a threaded program.
  std::string path = program;
  char embedding[] = "-Embedding";
  char* argv[] = {path.data(), embedding, nullptr};
  UniqueFd devnull(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  int report[2];  // the grandchild writes errno here when exec fails
  // Both ends are close-on-exec. A successful exec therefore closes the grandchild's write end,
  // which the parent reads as end of file.
  if (!devnull || ::pipe2(report, O_CLOEXEC) != 0)
    return ExecFailure(std::string("Cannot prepare to start a program: ") + std::strerror(errno));
  UniqueFd report_read(report[0]);
  UniqueFd report_write(report[1]);

  // Fork twice so the server belongs to no one here and leaves no zombie.
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    // The middle process exits at once, so the grandchild is adopted by another process and this
    // one never has to wait for it. Its exit code reports only whether this second fork worked.
    const pid_t grandchild = ::fork();
    // dup2 leaves standard input open across exec. Descriptors from 3 up are marked close-on-exec
    // rather than closed, because report[1] is still needed if execv returns.
    if (grandchild == 0) {
      ::dup2(devnull.Get(), STDIN_FILENO);
      ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
      ::execv(argv[0], argv);
      // Saved at once, since the write that follows may change errno.
      const int err = errno;
      [[maybe_unused]] ssize_t w = ::write(report[1], &err, sizeof err);
      ::_exit(127);
    }
    ::_exit(grandchild < 0 ? 1 : 0);
  }
  // While the parent holds its own write end open, the read below could never see end of file and
  // would hang after a successful start.
  report_write.Reset();
  if (child < 0) return ExecFailure(std::string("Cannot start a program: ") + std::strerror(errno));
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return ExecFailure("Cannot start \"" + program + "\": the process could not be made");
  int err = 0;
  ssize_t r;
  do {
    r = ::read(report_read.Get(), &err, sizeof err);
  } while (r < 0 && errno == EINTR);
  // A full int is the errno of a failed exec. Zero bytes mean the pipe closed during exec, so the
  // program is running, though it may not be listening yet; Reach waits for that.
  if (r == static_cast<ssize_t>(sizeof err))
    return ExecFailure("Cannot start \"" + program + "\": " + std::strerror(err));
  return S_OK;
}

}  // namespace platform
