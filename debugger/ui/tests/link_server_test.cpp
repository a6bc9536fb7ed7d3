// The link server class served to other programs: calls on the UI thread, a
// start by another program that ends when it lets go, and the connector
// starting Calcdbg when none runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "debugger/ui/program/link_server.h"
#include "debugger/ui/windows/main_frame.h"
#include "debugger/ui/program/sim_app.h"
#include "debugger/ui/tests/ui_fixture.h"
#include "idl/simlink.h"
#include "idl/simlink_marshal.h"
#include "platform/classes.h"
#include "platform/errorinfo.h"
#include "platform/localconnector.h"
#include "platform/localsocket.h"
#include "sim/link/sim_link.h"
#include "sim/testing/fake_link_machine.h"

namespace calcdbg {
namespace {

std::string LastError() {
  const auto info = platform::GetErrorInfo();
  return info ? info->description : std::string();
}

// Pumps the UI thread's events until `done` or the time is up.
bool PumpUntil(const std::function<bool()>& done, int ms = 20000) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return true;
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const QString& value) : name_(name), had_(qEnvironmentVariableIsSet(name)) {
    old_ = qgetenv(name);
    qputenv(name, value.toLocal8Bit());
  }
  ~ScopedEnv() {
    if (had_)
      qputenv(name_, old_);
    else
      qunsetenv(name_);
  }

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

// The current machine for the link server: a scripted calculator that also
// remembers the thread each transfer ran on.
class RecordingMachine final : public sim::FakeLinkMachine {
 public:
  RecordingMachine() : sim::FakeLinkMachine(kK5Plus) {}
  bool RunLinkTransfer(const std::function<void()>& transfer) override {
    caller = std::this_thread::get_id();
    transfer();
    return true;
  }
  std::thread::id caller;
};

// A folder of its own for the class store, the socket and the settings of
// the Calcdbg processes a test starts.
class LinkServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    QDir(home_.path()).mkdir("run");
    QFile::setPermissions(home_.path() + "/run",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env_.insert("HOME", home_.path());
    env_.insert("XDG_CONFIG_HOME", home_.path() + "/config");
    env_.insert("XDG_RUNTIME_DIR", home_.path() + "/run");
    env_.insert("QW_CLASS_REGISTRY", home_.path() + "/classes.reg");
    env_.insert("QT_QPA_PLATFORM", "offscreen");
    env_.insert("QW_NO_SPLASH", "1");
    env_.remove("DISPLAY");
    env_.remove("WAYLAND_DISPLAY");
    for (const char* v : {"XDG_RUNTIME_DIR", "QW_CLASS_REGISTRY", "XDG_CONFIG_HOME", "HOME"})
      scoped_.push_back(std::make_unique<ScopedEnv>(v, env_.value(v)));
    platform::ClearErrorInfo();
    RegisterSimLinkMarshaller();  // this program is the other programs' client
  }
  void TearDown() override {
    scoped_.clear();
    sim::SetCurrentLinkMachine(nullptr);
  }
  QString SocketPath() const {
    return home_.path() + "/run/quellwyn/" + QString::fromStdString(platform::GuidToString(CLSID_Link)) + ".sock";
  }
  void RegisterCalcdbg() {
    QProcess p;
    p.setProcessEnvironment(env_);
    p.start(QStringLiteral(CALCDBG_EXE), {"-RegServer"});
    ASSERT_TRUE(p.waitForFinished(20000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  }

  QTemporaryDir home_;
  QProcessEnvironment env_ = QProcessEnvironment::systemEnvironment();
  std::vector<std::unique_ptr<ScopedEnv>> scoped_;
};

TEST_F(LinkServerTest, CallsFromAnotherProgramRunOffTheUiThread) {
  testing::RecordingUi ui;
  StartOptions opts;
  opts.ui = &ui;
  CSimApp app(opts);
  CommandLine cl;
  cl.embedding = true;
  ASSERT_TRUE(app.InitInstance(cl));
  RecordingMachine machine;

  // Inside Calcdbg the class is created directly; with no machine current
  // it answers as every instance does.
  ComPtr<ISimLink> own;
  ASSERT_EQ(platform::CreateInstance(CLSID_Link, &own, CLSCTX_INPROC_SERVER), S_OK);
  const uint8_t one = 0x23;
  EXPECT_EQ(own->SendBytes(&one, 1), E_FAIL);
  EXPECT_EQ(app.LinkClients(), 0);
  own.Reset();
  sim::SetCurrentLinkMachine(&machine);

  // Another program: its calls come through the socket, and go through
  // while this (the user-interface) thread is blocked -- in a dialog of the
  // user's, or a wait of its own -- without pumping any event.
  std::atomic<bool> done{false};
  HRESULT created = E_FAIL, sent = E_FAIL;
  std::thread client([&] {
    platform::SocketConnector connector;
    platform::ClassRecord rec;
    rec.clsid = CLSID_Link;
    rec.localServer = "/nonexistent/calcdbg";  // running already: nothing is started
    ComPtr<IClassFactory> factory;
    created = connector.GetClassObject(rec, IID_IClassFactory, factory.PutVoid());
    if (SUCCEEDED(created)) {
      ComPtr<ISimLink> link;
      created = factory->CreateInstance(nullptr, ISimLink::iid, link.PutVoid());
      const uint8_t bytes[] = {0x23, 0x09};
      if (link) sent = link->SendBytes(bytes, 2);
    }
    done = true;
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(done.load()) << "the call waited for the user-interface thread";
  client.join();
  EXPECT_EQ(created, S_OK) << LastError();
  EXPECT_EQ(sent, S_OK);
  EXPECT_NE(machine.caller, std::this_thread::get_id());
  EXPECT_EQ(machine.received, (std::vector<uint8_t>{0x23, 0x09}));
  sim::SetCurrentLinkMachine(nullptr);

  // The client let go; nobody took control: the program asks to end.
  EXPECT_TRUE(PumpUntil([&] { return app.EndRequested(); }));
  app.ExitInstance();
  EXPECT_FALSE(QFileInfo::exists(SocketPath()));
}

TEST_F(LinkServerTest, ANormalStartEndsOnlyWhenTheUserSaysSo) {
  testing::RecordingUi ui;
  StartOptions opts;
  opts.ui = &ui;
  opts.splash_ms = 0;
  CSimApp app(opts);
  ASSERT_TRUE(app.InitInstance({}));
  EXPECT_TRUE(app.UserControl());
  {
    platform::SocketConnector connector;
    platform::ClassRecord rec;
    rec.clsid = CLSID_Link;
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(connector.GetClassObject(rec, IID_IClassFactory, factory.PutVoid()), S_OK) << LastError();
  }
  QCoreApplication::processEvents();
  EXPECT_FALSE(PumpUntil([&] { return app.EndRequested(); }, 300));
  app.ExitInstance();
}

TEST_F(LinkServerTest, ClosedByTheUserWhileAProgramHoldsAnObjectItStaysUntilThatLetsGo) {
  testing::RecordingUi ui;
  StartOptions opts;
  opts.ui = &ui;
  opts.splash_ms = 0;
  CSimApp app(opts);
  ASSERT_TRUE(app.InitInstance({}));
  std::atomic<int> step{0};  // 1: object held, 2: let go, 3: released
  std::thread client([&] {
    platform::SocketConnector connector;
    platform::ClassRecord rec;
    rec.clsid = CLSID_Link;
    ComPtr<IClassFactory> factory;
    ComPtr<ISimLink> link;
    if (SUCCEEDED(connector.GetClassObject(rec, IID_IClassFactory, factory.PutVoid())))
      factory->CreateInstance(nullptr, ISimLink::iid, link.PutVoid());
    factory.Reset();
    step = 1;
    while (step.load() != 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    link.Reset();
    step = 3;
  });
  ASSERT_TRUE(PumpUntil([&] { return step.load() == 1; }));
  ASSERT_TRUE(PumpUntil([&] { return app.LinkClients() == 1; }));
  app.MainFrame()->close();
  EXPECT_FALSE(app.MainFrame()->isVisible());
  EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
  EXPECT_FALSE(PumpUntil([&] { return app.EndRequested(); }, 200));
  step = 2;
  EXPECT_TRUE(PumpUntil([&] { return app.EndRequested(); }));
  client.join();
  QGuiApplication::setQuitOnLastWindowClosed(true);
  app.ExitInstance();
}

TEST_F(LinkServerTest, CalcdbgStartedByAnotherProgramServesItAndEndsAfterTheRelease) {
  RegisterCalcdbg();
  QProcess calcdbg;
  calcdbg.setProcessEnvironment(env_);
  calcdbg.start(QStringLiteral(CALCDBG_EXE), {"-Embedding"});
  ASSERT_TRUE(calcdbg.waitForStarted(20000));
  QDeadlineTimer deadline(20000);
  while (!QFileInfo::exists(SocketPath()) && !deadline.hasExpired()) QThread::msleep(20);
  ASSERT_TRUE(QFileInfo::exists(SocketPath())) << calcdbg.readAllStandardError().toStdString();

  ComPtr<ISimLink> link;
  ASSERT_EQ(platform::CreateInstance(kSimLinkProgId, &link, CLSCTX_LOCAL_SERVER), S_OK) << LastError();
  // No machine runs in a program started this way: no byte moves.
  const uint8_t bytes[] = {0x23, 0x68, 0, 0};
  EXPECT_EQ(link->SendBytes(bytes, 4), E_FAIL);
  EXPECT_EQ(link->SendBytes(bytes, 0), S_OK);
  uint8_t in[4];
  int32_t n = 4;
  EXPECT_EQ(link->ReceiveBytes(in, &n), E_FAIL);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(link->PollCable(), S_OK);
  // There is no machine to bridge to a cable either: the open is refused.
  EXPECT_EQ(link->SetCablePort(2, 1), E_FAIL);
  EXPECT_EQ(link->CloseCable(), S_OK);
  EXPECT_EQ(link->SendBytes(nullptr, 1), E_POINTER);

  EXPECT_FALSE(calcdbg.waitForFinished(300));  // still serving
  link.Reset();
  ASSERT_TRUE(calcdbg.waitForFinished(20000));
  EXPECT_EQ(calcdbg.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(calcdbg.exitCode(), 0) << calcdbg.readAllStandardError().toStdString();
  EXPECT_FALSE(QFileInfo::exists(SocketPath()));
}

TEST_F(LinkServerTest, TheConnectorStartsCalcdbgWhenNoneRuns) {
  RegisterCalcdbg();
  // Programs started by the connector inherit this process's environment.
  ScopedEnv qpa("QT_QPA_PLATFORM", "offscreen");
  ComPtr<ISimLink> link;
  ASSERT_EQ(platform::CreateInstance(kSimLinkProgId, &link, CLSCTX_LOCAL_SERVER), S_OK) << LastError();
  EXPECT_TRUE(QFileInfo::exists(SocketPath()));
  int32_t n = 1;
  uint8_t b;
  EXPECT_EQ(link->ReceiveBytes(&b, &n), E_FAIL);
  link.Reset();
  // It ends with its last client: the socket goes with it.
  QDeadlineTimer deadline(20000);
  while (QFileInfo::exists(SocketPath()) && !deadline.hasExpired()) QThread::msleep(20);
  EXPECT_FALSE(QFileInfo::exists(SocketPath()));
}

}  // namespace
}  // namespace calcdbg
