// Local servers: the private socket folder, the listener and its connections,
// ISimLink through a proxy, malformed messages, and the connector starting a
// registered program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/classes.h"
#include "platform/clock.h"
#include "platform/errorinfo.h"
#include "platform/localconnector.h"
#include "idl/simlink_marshal.h"
#include "platform/localserver.h"
#include "platform/localsocket.h"
#include "platform/tests/loop_link.h"
#include "testsupport/fake_clock.h"

namespace {

namespace fs = std::filesystem;
using platform::LocalServerListener;

// Waits in real time: these tests watch other threads and processes.
bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The condition is tried before the deadline is looked at, so it runs at least once even with ms
  // = 0. It is called on the waiting thread, so it must lock or use atomics for whatever other
  // threads change.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Gives an empty text when no error is recorded, so it can be streamed into an assertion or
// searched without a null check.
std::string LastError() {
  const auto info = platform::GetErrorInfo();
  return info ? info->description : std::string();
}

// The returned pointer has to hold a reference of its own, because f gives up its reference when
// the function returns.
ComPtr<IClassFactory> LoopFactory() {
  auto f = platform::ClassFactory<LoopLink>::Create();
  return ComPtr<IClassFactory>(f.Get());
}

// A host thread that runs posted tasks in order, as a GUI event loop would.
class HostThread {
 public:
  HostThread() : thread_([this] { Run(); }) {}
  // Sets quit_ under the lock, so that the thread cannot miss it between testing the condition and
  // going to sleep. The join then waits until the remaining tasks have run.
  ~HostThread() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  void Post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    cv_.notify_all();
  }
  std::thread::id Id() const { return thread_.get_id(); }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      // quit_ alone does not end the loop. Waking with an empty queue can only mean quit_, while
      // tasks still queued at that moment are run first, so nothing posted before the destructor
      // is lost.
      cv_.wait(lock, [&] { return quit_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      // The lock is given up while the task runs. Otherwise a task that calls Post() would
      // deadlock, and other threads could not queue anything until it was done.
      lock.unlock();
      task();
      lock.lock();
    }
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  bool quit_ = false;
  // Has to stay the last member. Members are initialised in the order of declaration, and Run()
  // uses the mutex, the condition variable, the queue and quit_ as soon as the thread exists.
  std::thread thread_;
};

// A fresh runtime folder and class store per test.
class LocalServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs before each test, so registering again in the same process has to be harmless.
    RegisterSimLinkMarshaller();
    // Short: a socket path has room for 107 bytes only.
    static int serial = 0;
    // The process id separates test programs and the serial separates the tests of one program.
    // With /tmp/qwls-12345-1 as the folder, the full socket path, including the class id and
    // .sock, has 74 characters.
    dir_ = fs::temp_directory_path() / ("qwls-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "run");
    ::setenv("XDG_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
    ::setenv("QW_CLASS_REGISTRY", (dir_ / "classes.reg").c_str(), 1);
    // Without this, LastError() could show a message left by an earlier test.
    platform::ClearErrorInfo();
  }
  // The environment belongs to the whole process, so variables left set would point later tests at
  // a folder that is gone.
  void TearDown() override {
    ::unsetenv("XDG_RUNTIME_DIR");
    ::unsetenv("QW_CLASS_REGISTRY");
    ::unsetenv("QW_TEST_SERVER_PID_FILE");
    fs::remove_all(dir_);
  }
  // Puts the class into the test's own store, which QW_CLASS_REGISTRY names. A failed ASSERT
  // leaves only this helper: the test is marked as failed, but its body goes on.
  void RegisterLoopLink(const std::string& program) {
    platform::ClassRecord rec;
    rec.clsid = CLSID_TestLoopLink;
    rec.description = "Loop Link";
    rec.progId = std::string(kTestLoopLinkProgId) + ".1";
    rec.versionIndependentProgId = kTestLoopLinkProgId;
    rec.localServer = program;
    ASSERT_EQ(platform::UpdateClassStore([&](platform::ClassStore& s) { return s.PutClass(rec); }), S_OK);
  }
  // Only works out the expected path; the folder itself is made by LocalServerFolder() or by
  // starting a listener.
  std::string Folder() { return (dir_ / "run" / "quellwyn").string(); }

  fs::path dir_;
};

// --- the folder and the socket ------------------------------------------------

TEST_F(LocalServerTest, FolderIsPrivateAndRefusedWhenItIsNotTheUsersOwn) {
  std::string folder;
  ASSERT_EQ(platform::LocalServerFolder(&folder), S_OK);
  EXPECT_EQ(folder, Folder());
  struct stat st{};
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Opened up by someone: closed again.
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  ASSERT_EQ(platform::LocalServerFolder(&folder), S_OK);
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A link planted in its place, or a file, is not followed.
  fs::remove_all(folder);
  // The link leads to a real folder of the same user, so code that followed it would find nothing
  // wrong. Only a look at the link itself can refuse it.
  fs::create_directories(dir_ / "elsewhere");
  fs::create_directory_symlink(dir_ / "elsewhere", folder);
  EXPECT_EQ(platform::LocalServerFolder(&folder), E_ACCESSDENIED);
  EXPECT_NE(LastError().find("is not a folder"), std::string::npos);
  fs::remove(folder);
  std::ofstream(folder) << "x";
  EXPECT_EQ(platform::LocalServerFolder(&folder), E_ACCESSDENIED);
  fs::remove(folder);

  // Giving a folder to another user needs root, so an ordinary run leaves this case out.
  if (::geteuid() == 0) {
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_EQ(platform::LocalServerFolder(&folder), E_ACCESSDENIED);
    EXPECT_NE(LastError().find("belongs to another user"), std::string::npos);
  }

  // Without a runtime folder: one of the user's own under /tmp.
  ::unsetenv("XDG_RUNTIME_DIR");
  ASSERT_EQ(platform::LocalServerFolder(&folder), S_OK);
  // /tmp is shared by all users, so the user id in the name keeps their folders apart.
  EXPECT_EQ(folder, "/tmp/quellwyn-" + std::to_string(::geteuid()));
}

TEST_F(LocalServerTest, SocketIsPrivateAndOneProgramServesAClass) {
  LocalServerListener a;
  ASSERT_EQ(a.Start(CLSID_TestLoopLink, LoopFactory()), S_OK) << LastError();
  // The file name is the class id, so two programs that serve the same class meet at the same
  // path, and the second can notice the first.
  EXPECT_EQ(a.SocketPath(), Folder() + "/{0A11CE00-0003-4000-8000-000000000001}.sock");
  struct stat st{};
  ASSERT_EQ(::lstat(a.SocketPath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  LocalServerListener b;
  EXPECT_EQ(b.Start(CLSID_TestLoopLink, LoopFactory()), CO_E_SERVER_EXEC_FAILURE);
  EXPECT_NE(LastError().find("Another program already serves"), std::string::npos);

  a.Stop();
  EXPECT_FALSE(fs::exists(a.SocketPath()));
  // A socket file left behind by a server that died is replaced.
  std::ofstream(Folder() + "/{0A11CE00-0003-4000-8000-000000000001}.sock") << "stale";
  // The same listener starts again after its failed attempt. The path is occupied both times, but
  // now nobody answers there, which is what tells a leftover from a running server.
  ASSERT_EQ(b.Start(CLSID_TestLoopLink, LoopFactory()), S_OK);
  ASSERT_EQ(::lstat(b.SocketPath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
}

TEST_F(LocalServerTest, AnotherUserIsRefusedBeforeAnyByteIsRead) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  LocalServerListener server;
  ASSERT_EQ(server.Start(CLSID_TestLoopLink, LoopFactory()), S_OK);
  // Open the way so the other user can reach the socket at all; the listener
  // must still turn it away.
  ASSERT_EQ(::chmod(Folder().c_str(), 0711), 0);
  ASSERT_EQ(::chmod(server.SocketPath().c_str(), 0666), 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, server.SocketPath().c_str(), sizeof addr.sun_path - 1);

  // The address is filled in before the fork. The listener works on other threads, and a child
  // forked from a process with several threads should keep to async-signal-safe calls until it
  // exits, so it makes plain system calls and leaves with _exit.
  const pid_t child = ::fork();
  if (child == 0) {
    // The group goes first, because after setuid the process no longer has the right to change it.
    // The exit codes tell which step failed: 3 for the ids, 4 for the connection, 5 for a server
    // that did not hang up.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(4);
    // Bounds the recv below, so a server that kept the connection open would lead to exit code 5
    // and not to a hang.
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // A length of 5 in four bytes, low byte first, then a body of kind 1 and the letters QWLS. If
    // the server closes with these bytes unread, the client may see a reset and not a plain end,
    // so both are accepted.
    const uint8_t create[] = {5, 0, 0, 0, 1, 'Q', 'W', 'L', 'S'};
    ::send(fd, create, sizeof create, MSG_NOSIGNAL);
    char c;
    const ssize_t r = ::recv(fd, &c, 1, 0);
    ::_exit(r == 0 || (r < 0 && errno == ECONNRESET) ? 0 : 5);  // 0: the server hung up
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(server.Connections(), 0);
  EXPECT_EQ(LoopLink::Live().load(), 0);
}

// --- ISimLink through the socket ---------------------------------------------

// The listener in this process, reached through the class store like any
// other local server (nothing has to be started).
class ServedLinkTest : public LocalServerTest {
 protected:
  void SetUp() override {
    LocalServerTest::SetUp();
    // This program does not exist, so Create() can succeed only by reaching the listener that is
    // already running.
    RegisterLoopLink("/nonexistent/never-started");
    LocalServerListener::Options options;
    // Calls that arrive on a connection are handed to host_ and run there, one after another.
    options.post = [this](std::function<void()> task) { host_.Post(std::move(task)); };
    options.on_idle = [this] { idle_.fetch_add(1); };
    ASSERT_EQ(server_.Start(CLSID_TestLoopLink, LoopFactory(), options), S_OK) << LastError();
  }
  void TearDown() override {
    // The callbacks use host_ and idle_, so the listener has to stop while both exist. idle_ is
    // declared after server_ and would be destroyed before it.
    server_.Stop();
    LocalServerTest::TearDown();
  }
  // A failure is recorded here and gives a null pointer, so callers check the pointer before using
  // it.
  ComPtr<ISimLink> Create() {
    ComPtr<ISimLink> link;
    EXPECT_EQ(platform::CreateInstance(kTestLoopLinkProgId, &link, CLSCTX_LOCAL_SERVER), S_OK) << LastError();
    return link;
  }

  HostThread host_;
  LocalServerListener server_;
  std::atomic<int32_t> idle_{0};
};

TEST_F(ServedLinkTest, BytesRoundTripWithPartialCounts) {
  ComPtr<ISimLink> link = Create();
  ASSERT_TRUE(link);
  EXPECT_EQ(LoopLink::Live().load(), 1);
  const uint8_t out[] = {0x23, 0x68, 0x00, 0x00, 0x55};
  EXPECT_EQ(link->SendBytes(out, 5), S_OK);

  uint8_t in[16] = {};
  // n is the wanted count on the way in and the delivered count on the way out. Of the five bytes
  // sent, three are taken here and two stay for the next call.
  int32_t n = 3;
  EXPECT_EQ(link->ReceiveBytes(in, &n), S_OK);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(std::vector<uint8_t>(in, in + 3), std::vector<uint8_t>(out, out + 3));

  // Two bytes are left: asking for ten gives those two and a failure.
  n = 10;
  std::fill(std::begin(in), std::end(in), 0xEE);
  EXPECT_EQ(link->ReceiveBytes(in, &n), E_FAIL);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(in[0], 0x00);
  EXPECT_EQ(in[1], 0x55);
  EXPECT_EQ(in[2], 0xEE);  // nothing written past what came

  // A count of zero, and a negative one when sending, succeeds without moving anything. The large
  // transfer below would come back shifted if one of these calls had left bytes behind.
  n = 0;
  EXPECT_EQ(link->ReceiveBytes(in, &n), S_OK);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(link->SendBytes(out, 0), S_OK);
  EXPECT_EQ(link->SendBytes(out, -4), S_OK);

  // The largest transfer goes through whole; the largest link packet fits.
  static_assert(platform::kMaxLocalTransfer >= 4 + 65535 + 2);
  std::vector<uint8_t> big(platform::kMaxLocalTransfer);
  // 7 is odd, so the values repeat only after 256 bytes and a lost or doubled byte shows up in the
  // comparison.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  EXPECT_EQ(link->SendBytes(big.data(), static_cast<int32_t>(big.size())), S_OK);
  std::vector<uint8_t> back(big.size());
  n = static_cast<int32_t>(back.size());
  EXPECT_EQ(link->ReceiveBytes(back.data(), &n), S_OK);
  EXPECT_EQ(n, platform::kMaxLocalTransfer);
  EXPECT_EQ(back, big);
}

TEST_F(ServedLinkTest, ArgumentsAreCheckedBeforeTheyTravel) {
  ComPtr<ISimLink> link = Create();
  ASSERT_TRUE(link);
  uint8_t buf[4];
  int32_t n = 1;
  EXPECT_EQ(link->SendBytes(nullptr, 1), E_POINTER);
  EXPECT_EQ(link->ReceiveBytes(nullptr, &n), E_POINTER);
  EXPECT_EQ(link->ReceiveBytes(buf, nullptr), E_POINTER);
  std::vector<uint8_t> huge(platform::kMaxLocalTransfer + 1);
  EXPECT_EQ(link->SendBytes(huge.data(), platform::kMaxLocalTransfer + 1), E_INVALIDARG);
  n = platform::kMaxLocalTransfer + 1;
  EXPECT_EQ(link->ReceiveBytes(huge.data(), &n), E_INVALIDARG);
  // A call that had reached the server would have set n to the delivered count. The unchanged
  // value shows that the refusal leaves the caller's count alone.
  EXPECT_EQ(n, platform::kMaxLocalTransfer + 1);
  // The server's own results come back as they are.
  EXPECT_EQ(link->SetCablePort(-1, 0), E_INVALIDARG);
  EXPECT_EQ(link->SetCablePort(3, 0), S_OK);
  EXPECT_EQ(link->PollCable(), S_OK);
  // S_FALSE is a success code other than S_OK, so the reply has to carry the HRESULT itself and
  // not merely success or failure.
  EXPECT_EQ(link->CloseCable(), S_FALSE);
  // Only ISimLink (and what it derives from) is answered by the proxy.
  EXPECT_TRUE(link.As<IDispatch>());
  EXPECT_FALSE(link.As<ISupportErrorInfo>());
  void* p = nullptr;
  // Even IUnknown is refused as the interface to create: the request must name one that can be
  // carried between processes, and the caller asks that for its other interfaces.
  EXPECT_EQ(platform::CreateInstance(CLSID_TestLoopLink, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &p),
            E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
}

TEST_F(ServedLinkTest, EachConnectionHoldsOneObjectAndManyClientsMayCall) {
  ComPtr<ISimLink> a = Create();
  ComPtr<ISimLink> b = Create();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(LoopLink::Live().load(), 2);
  EXPECT_EQ(server_.Connections(), 2);
  const uint8_t one = 1, two = 2;
  EXPECT_EQ(a->SendBytes(&one, 1), S_OK);
  EXPECT_EQ(b->SendBytes(&two, 1), S_OK);
  uint8_t got = 0;
  int32_t n = 1;
  // With one shared object this call would return 1, the byte that a sent first.
  EXPECT_EQ(b->ReceiveBytes(&got, &n), S_OK);
  EXPECT_EQ(got, 2);  // each connection has its own object

  // Many client threads at once, served one call at a time.
  std::vector<std::thread> clients;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    clients.emplace_back([&, t] {
      ComPtr<ISimLink> link = Create();
      // A null link ends the loop at once without adding to failures, because Create() has already
      // recorded that failure.
      for (int i = 0; i < 50 && link; ++i) {
        // t * 50 + i runs from 0 to 199 and is different for each call of the four threads, so a
        // reply delivered to the wrong client would be noticed.
        const uint8_t v = static_cast<uint8_t>(t * 50 + i);
        uint8_t r = 0;
        int32_t k = 1;
        if (link->SendBytes(&v, 1) != S_OK || link->ReceiveBytes(&r, &k) != S_OK || r != v) failures++;
      }
    });
  }
  for (auto& c : clients) c.join();
  EXPECT_EQ(failures.load(), 0);

  a.Reset();
  // Reset() only closes the client's side. The server notices the hang-up on its own threads and
  // releases the object a little later, so the count has to be waited for.
  EXPECT_TRUE(WaitFor([] { return LoopLink::Live().load() == 1; }));
  // At least one of a and b has been open all along, so the server was never without a connection,
  // even when the four client threads came and went.
  EXPECT_EQ(idle_.load(), 0);
  b.Reset();
  EXPECT_TRUE(WaitFor([] { return LoopLink::Live().load() == 0; }));
  EXPECT_TRUE(WaitFor([&] { return idle_.load() == 1; }));
  EXPECT_EQ(server_.Connections(), 0);
}

TEST_F(ServedLinkTest, CallsRunOnTheHostThread) {
  // A factory that hands out objects the test can look at.
  LocalServerListener::Options options;
  options.post = [this](std::function<void()> task) { host_.Post(std::move(task)); };
  // The fixture's listener has to give up the class first, since a class has one server at a time.
  // The new options leave out on_idle, so idle_ is not touched here.
  server_.Stop();
  ComPtr<LoopLink> made;
  // Keeps a second reference to the object it hands out, which lets the test look behind the
  // proxy. made_ points to a local variable of the test; it is written while the create request is
  // served and read only after Create() has returned.
  class Factory final : public platform::ComObject<Factory, IClassFactory> {
   public:
    explicit Factory(ComPtr<LoopLink>* made) : made_(made) {}
    HRESULT CreateInstance(IUnknown*, const IID& iid, void** out) override {
      *made_ = LoopLink::Create();
      return (*made_)->QueryInterface(iid, out);
    }
    HRESULT LockServer(bool) override { return S_OK; }
    ComPtr<LoopLink>* made_;
  };
  auto factory = Factory::Create(&made);
  ASSERT_EQ(server_.Start(CLSID_TestLoopLink, ComPtr<IClassFactory>(factory.Get()), options), S_OK);
  ComPtr<ISimLink> link = Create();
  ASSERT_TRUE(link && made);
  EXPECT_EQ(link->SetCablePort(4, 1), S_OK);
  EXPECT_EQ(made->Port(), 4);
  // The call came in through the socket but ran on the thread behind post, neither on the test's
  // thread nor on one of the listener's.
  EXPECT_EQ(made->LastCaller(), host_.Id());
  made.Reset();
}

// Raw connections that break the rules. Each is closed; the server goes on.
class RawClient {
 public:
  explicit RawClient(const std::string& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    // A server that neither answers nor closes makes the reads below fail after 10 seconds and
    // does not hang the test.
    timeval tv{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~RawClient() { ::close(fd_); }
  bool Connected() const { return connected_; }
  void SendRaw(const std::vector<uint8_t>& bytes) {
    ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  // A frame is the body's length in four bytes, low byte first, followed by the body: {2, 3}
  // travels as 2 0 0 0 2 3. SendRaw() leaves the length to the caller, which is how wrong lengths
  // get onto the wire.
  void SendMessage(const std::vector<uint8_t>& body) {
    std::vector<uint8_t> frame;
    platform::ByteWriter(frame).u32(static_cast<uint32_t>(body.size())).bytes(body);
    SendRaw(frame);
  }
  // The reply's HRESULT; nullopt when the server hung up.
  std::optional<HRESULT> Reply() {
    std::vector<uint8_t> body;
    if (!platform::ReadLocalMessage(fd_, &body)) return std::nullopt;
    platform::ByteReader r(body);
    // One byte stands before the HRESULT in a reply and is skipped.
    r.u8();
    return r.i32();
  }
  // A hang-up with our bytes still unread shows as a reset.
  bool HungUp() {
    // A result of 0 is an orderly close. A received byte means that the connection is still in
    // use, and a time-out sets another errno than ECONNRESET, so neither counts as a hang-up.
    char c;
    const ssize_t r = ::recv(fd_, &c, 1, 0);
    return r == 0 || (r < 0 && errno == ECONNRESET);
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// A valid create request: kind 1, the letters QWLS, version 1 in two bytes, then the wanted
// interface. Passing another iid changes only that last part.
std::vector<uint8_t> CreateBody(const IID& iid = IID_ISimLink) {
  std::vector<uint8_t> b;
  platform::ByteWriter w(b);
  w.u8(1).text("QWLS").u16(1);
  platform::WriteGuid(w, iid);
  return b;
}

TEST_F(ServedLinkTest, MalformedMessagesCloseOnlyTheirConnection) {
  ComPtr<ISimLink> good = Create();
  ASSERT_TRUE(good);
  struct Case {
    const char* what;
    bool create_first;
    std::vector<uint8_t> raw;  // sent as is
  };
  auto framed = [](std::vector<uint8_t> body) {
    std::vector<uint8_t> f;
    platform::ByteWriter(f).u32(static_cast<uint32_t>(body.size())).bytes(body);
    return f;
  };
  // Has the layout of CreateBody() with the letters and the version left open, so each of these
  // cases differs from a valid request in one place only.
  auto with_magic = [](const char* magic, uint16_t version) {
    std::vector<uint8_t> b;
    platform::ByteWriter w(b);
    w.u8(1).text(magic).u16(version);
    platform::WriteGuid(w, IID_ISimLink);
    return b;
  };
  // In a body the first byte is the kind, 1 for create and 2 for a call; a call's second byte is
  // the method: 1 send, 2 receive, 3 poll, 4 cable port. Numbers are stored low byte first, so 01
  // 00 02 00 is 0x20001 or 131073, above the transfer limit. The send that is too short announces
  // 10 bytes and brings 3, and the cable port case brings four bytes for two arguments.
  const Case cases[] = {
      {"zero length", false, {0, 0, 0, 0}},
      {"length above the limit", false, {0xFF, 0xFF, 0xFF, 0x7F, 1}},
      {"length one above the limit", false, framed(std::vector<uint8_t>(platform::kMaxLocalMessage + 1, 2))},
      {"unknown kind", false, framed({9, 1, 2})},
      {"call before create", false, framed({2, 3})},
      {"wrong magic", false, framed(with_magic("XXXX", 1))},
      {"unknown version", false, framed(with_magic("QWLS", 2))},
      {"create cut short", false, framed({1, 'Q', 'W', 'L', 'S', 1, 0, 1, 2})},
      {"second create", true, framed(CreateBody())},
      {"unknown method", true, framed({2, 99})},
      {"send count above the limit", true, framed({2, 1, 0x01, 0x00, 0x02, 0x00})},
      {"send shorter than its count", true, framed({2, 1, 10, 0, 0, 0, 1, 2, 3})},
      {"send longer than its count", true, framed({2, 1, 1, 0, 0, 0, 1, 2})},
      {"receive count above the limit", true, framed({2, 2, 0x01, 0x00, 0x02, 0x00})},
      {"receive with extra bytes", true, framed({2, 2, 1, 0, 0, 0, 7})},
      {"poll with arguments", true, framed({2, 3, 0})},
      {"cable port cut short", true, framed({2, 4, 1, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawClient raw(server_.SocketPath());
    ASSERT_TRUE(raw.Connected());
    if (c.create_first) {
      raw.SendMessage(CreateBody());
      // The reply has to be read here, because HungUp() would otherwise receive its first byte and
      // take the connection for open.
      ASSERT_EQ(raw.Reply(), S_OK);
    }
    raw.SendRaw(c.raw);
    EXPECT_TRUE(raw.HungUp());
    // The object of that connection is released; the good client still works.
    EXPECT_TRUE(WaitFor([] { return LoopLink::Live().load() == 1; }));
    const uint8_t v = 0x42;
    uint8_t r = 0;
    int32_t n = 1;
    EXPECT_EQ(good->SendBytes(&v, 1), S_OK);
    EXPECT_EQ(good->ReceiveBytes(&r, &n), S_OK);
    EXPECT_EQ(r, v);
  }

  // An interface that does not cross processes is answered, not dropped.
  RawClient raw(server_.SocketPath());
  raw.SendMessage(CreateBody(IID_IDispatch));
  EXPECT_EQ(raw.Reply(), E_NOINTERFACE);
  // The same connection is used again: a refused create does not count as its one create, so a
  // valid request may follow.
  raw.SendMessage(CreateBody());
  EXPECT_EQ(raw.Reply(), S_OK);

  // A message cut off by the client's end changes nothing either.
  {
    RawClient cut(server_.SocketPath());
    // Announces 100 bytes, sends two and then closes at the end of the block, so the server is
    // left waiting for the rest when the end of the stream arrives.
    cut.SendRaw({100, 0, 0, 0, 1, 'Q'});
  }
  EXPECT_TRUE(WaitFor([&] { return server_.Connections() == 2; }));
}

TEST_F(ServedLinkTest, StoppingWhileACallWaitsForTheHostDoesNotHang) {
  // A host that never runs what it is given.
  server_.Stop();
  std::mutex m;
  std::vector<std::function<void()>> parked;
  LocalServerListener::Options options;
  // Tasks are kept and not run, so the create request below stays waiting until the listener is
  // stopped. The lock is needed because post is called from a listener thread while the test looks
  // at the list.
  options.post = [&](std::function<void()> task) {
    std::lock_guard lock(m);
    parked.push_back(std::move(task));
  };
  ASSERT_EQ(server_.Start(CLSID_TestLoopLink, LoopFactory(), options), S_OK);
  // Starts as a success, so the check below fails if the client thread never stores its result.
  HRESULT created = S_OK;
  std::thread client([&] {
    ComPtr<ISimLink> link;
    created = platform::CreateInstance(kTestLoopLinkProgId, &link, CLSCTX_LOCAL_SERVER);
  });
  // Stop() may come only after a task has been handed over; earlier, it would not meet a call that
  // waits for the host.
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard lock(m);
    return !parked.empty();
  }));
  server_.Stop();
  client.join();
  EXPECT_EQ(created, CO_E_OBJNOTCONNECTED);
  // Tasks run after the listener gave up on them do nothing.
  std::lock_guard lock(m);
  // The calls that posted these tasks have already been given up, so a late task may not rely on
  // anything those calls owned, and may not create an object that no connection would release.
  for (auto& task : parked) task();
  EXPECT_EQ(LoopLink::Live().load(), 0);
}

TEST_F(ServedLinkTest, AProxyWhoseServerWentAwayFailsCleanly) {
  ComPtr<ISimLink> link = Create();
  ASSERT_TRUE(link);
  server_.Stop();
  // Read without WaitFor: the served objects have to be released by the time Stop() returns.
  EXPECT_EQ(LoopLink::Live().load(), 0);
  const uint8_t v = 1;
  EXPECT_EQ(link->SendBytes(&v, 1), CO_E_OBJNOTCONNECTED);
  EXPECT_NE(LastError().find("connection is lost"), std::string::npos);
  EXPECT_EQ(link->PollCable(), CO_E_OBJNOTCONNECTED);
}

// --- starting the registered program -----------------------------------------

TEST_F(LocalServerTest, TheConnectorStartsTheRegisteredProgramWithEmbedding) {
  // The path of the helper program comes from a macro that the build has to define.
  RegisterLoopLink(QW_LOCALSERVER_TEST_SERVER);
  // The started server inherits this variable and writes its process id to the file, which shows
  // that an object comes from another process.
  const std::string pid_file = (dir_ / "server.pid").string();
  ::setenv("QW_TEST_SERVER_PID_FILE", pid_file.c_str(), 1);

  ComPtr<ISimLink> a;
  ASSERT_EQ(platform::CreateInstance(kTestLoopLinkProgId, &a, CLSCTX_LOCAL_SERVER), S_OK) << LastError();
  EXPECT_EQ(LoopLink::Live().load(), 0);  // the object lives in the other process
  int pid = 0;
  std::ifstream(pid_file) >> pid;
  ASSERT_GT(pid, 0);
  EXPECT_NE(pid, ::getpid());

  // A second object comes from the same running server.
  fs::remove(pid_file);
  ComPtr<ISimLink> b;
  ASSERT_EQ(platform::CreateInstance(kTestLoopLinkProgId, &b, CLSCTX_LOCAL_SERVER), S_OK);
  // A newly started server would have written the file again, so its absence shows that the
  // running one was used.
  EXPECT_FALSE(fs::exists(pid_file));

  const uint8_t data[] = {1, 2, 3};
  EXPECT_EQ(a->SendBytes(data, 3), S_OK);
  uint8_t back[3] = {};
  int32_t n = 3;
  EXPECT_EQ(a->ReceiveBytes(back, &n), S_OK);
  EXPECT_EQ(back[2], 3);
  n = 1;
  // The bytes went to a's object, and b has an empty one of its own even though both live in the
  // same server process.
  EXPECT_EQ(b->ReceiveBytes(back, &n), E_FAIL);
  EXPECT_EQ(n, 0);

  // The server ends once the last object is released: its socket goes.
  const std::string socket = Folder() + "/{0A11CE00-0003-4000-8000-000000000001}.sock";
  a.Reset();
  // Gives a server that wrongly ended with its first released object time to remove its socket
  // before the check.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(fs::exists(socket));
  b.Reset();
  EXPECT_TRUE(WaitFor([&] { return !fs::exists(socket); }));
}

TEST_F(LocalServerTest, StartFailuresSayWhatWentWrong) {
  platform::FakeClock clock;
  // The connector takes its waiting time from the platform clock, so the 30 seconds of the last
  // case pass without a real delay.
  platform::ScopedClock use(clock);
  const std::string plain = (dir_ / "plain-file").string();
  // The file is created without execute permission, so it exists but cannot be started. The case
  // checks only the beginning of the message, since the reason comes from the system.
  std::ofstream(plain) << "not a program";
  struct Case {
    std::string program;
    const char* message;
  };
  const Case cases[] = {
      {"calcdbg", "is not a full path"},
      {"/nonexistent/calcdbg", "Cannot start \"/nonexistent/calcdbg\": No such file or directory"},
      {plain, "Cannot start"},
      // Runs, but never serves: the wait ends on the (fake) clock.
      {"/bin/true", "was started but did not begin serving QwTest.LoopLink within 30.0 seconds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    // The class keeps its id in all cases, so each new record takes the place of the one before.
    RegisterLoopLink(c.program);
    ComPtr<ISimLink> link;
    EXPECT_EQ(platform::CreateInstance(kTestLoopLinkProgId, &link, CLSCTX_LOCAL_SERVER), CO_E_SERVER_EXEC_FAILURE);
    EXPECT_FALSE(link);
    EXPECT_NE(LastError().find(c.message), std::string::npos);
  }
  // The fake clock went through the full 30 seconds, so the server that never answered was given
  // its whole time and not dropped as soon as its program ended.
  EXPECT_GE(clock.ElapsedMs(), 30000u);
}

TEST(LocalSocket, PeerCheckAndMessageLimits) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  platform::UniqueFd a(sv[0]), b(sv[1]);
  EXPECT_TRUE(platform::PeerIsSameUser(a.Get()));
  // A length of zero is a broken message to the reader, as the malformed cases show, so the writer
  // refuses to send one.
  EXPECT_FALSE(platform::WriteLocalMessage(a.Get(), {}));
  std::vector<uint8_t> too_big(platform::kMaxLocalMessage + 1);
  EXPECT_FALSE(platform::WriteLocalMessage(a.Get(), too_big));
  const uint8_t body[] = {7, 8, 9};
  // Written and read on the same thread: the few bytes fit into the socket's buffer, so the write
  // does not wait for the reader.
  ASSERT_TRUE(platform::WriteLocalMessage(a.Get(), body));
  std::vector<uint8_t> got;
  ASSERT_TRUE(platform::ReadLocalMessage(b.Get(), &got));
  EXPECT_EQ(got, std::vector<uint8_t>(body, body + 3));
  // A length above the limit is refused before anything is allocated.
  const uint8_t huge[] = {0xFF, 0xFF, 0xFF, 0xFF};
  // The four bytes announce a body of 4294967295 bytes, and none follows. A reader that accepted
  // the length would wait here for ever, as the other end stays open.
  ASSERT_EQ(::send(a.Get(), huge, 4, 0), 4);
  EXPECT_FALSE(platform::ReadLocalMessage(b.Get(), &got));
}

}  // namespace
