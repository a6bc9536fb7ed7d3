// Reference counting, class objects, the class store and creation by ProgID,
// and per-thread error info.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/classes.h"
#include "platform/dispatch.h"
#include "platform/errorinfo.h"
#include "platform/files.h"
#include "platform/tests/test_server.h"

namespace {

namespace fs = std::filesystem;

// Derives from IDispatch, so an object with this interface has an IDispatch part to find.
struct IDemo : IDispatch {
  static constexpr IID iid{0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 9}};
  virtual int Value() = 0;
};

// Two interfaces at different addresses give the identity test something to compare; the constant
// 7 shows that a call reached this class.
class DemoDispatch : public platform::ComObject<DemoDispatch, IDemo, ISupportErrorInfo> {
 public:
  int Value() override { return 7; }
  HRESULT InterfaceSupportsErrorInfo(const IID& iid) override { return iid == IDemo::iid ? S_OK : S_FALSE; }
};

constexpr CLSID kDemoClsid{0x22222222, 0x1111, 0x4000, {1, 2, 3, 4, 5, 6, 7, 8}};

TEST(ComObject, AnswersIDispatchThroughTheFirstDualInterface) {
  auto obj = DemoDispatch::Create();
  ComPtr<IDispatch> disp = obj.As<IDispatch>();
  ASSERT_TRUE(disp);
  // The casts spell out the expected route: the IDispatch handed out must be the base inside
  // IDemo.
  EXPECT_EQ(disp.Get(), static_cast<IDispatch*>(static_cast<IDemo*>(obj.Get())));
  // Late binding is not offered by default.
  EXPECT_EQ(disp->Invoke(1, nullptr, 0, nullptr), DISP_E_MEMBERNOTFOUND);
  // Identity: IUnknown from any interface is the same pointer.
  void* a = nullptr;
  void* b = nullptr;
  // Each successful QueryInterface into a raw pointer leaves one reference, which the Release
  // calls below give back.
  ASSERT_EQ(obj->QueryInterface(IID_IUnknown, &a), S_OK);
  ASSERT_EQ(obj.As<ISupportErrorInfo>()->QueryInterface(IID_IUnknown, &b), S_OK);
  EXPECT_EQ(a, b);
  static_cast<IUnknown*>(a)->Release();
  static_cast<IUnknown*>(b)->Release();
  EXPECT_EQ(obj.As<ISupportErrorInfo>()->InterfaceSupportsErrorInfo(IDemo::iid), S_OK);
  EXPECT_EQ(obj.As<ISupportErrorInfo>()->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
}

TEST(ComObject, ReferenceCountsAndReleasesOnLastRelease) {
  // Counts are compared with a starting value, so objects that are already alive do not disturb
  // the test.
  const int32_t before = platform::ThisModule().Count();
  // Detach gives up the pointer without releasing it. Once the temporaries are gone, raw holds the
  // sole reference, which is why AddRef returns 2.
  IDemo* raw = DemoDispatch::Create().As<IDemo>().Detach();
  EXPECT_EQ(platform::ThisModule().Count(), before + 1);
  EXPECT_EQ(raw->AddRef(), 2u);
  EXPECT_EQ(raw->Release(), 1u);
  // The third figure reaches 0 and destroys the object, so raw must not be used after this line.
  EXPECT_EQ(raw->Release(), 0u);
  EXPECT_EQ(platform::ThisModule().Count(), before);
}

TEST(ClassFactory, CreatesRefusesAggregationAndLocksTheModule) {
  auto factory = platform::ClassFactory<DemoDispatch>::Create();
  const int32_t before = platform::ThisModule().Count();
  ComPtr<IDemo> demo;
  EXPECT_EQ(factory->CreateInstance(nullptr, IDemo::iid, demo.PutVoid()), S_OK);
  EXPECT_EQ(demo->Value(), 7);
  void* p = nullptr;
  // Any non-null outer object is refused; demo serves as one here. The output stays null, so there
  // is nothing to release.
  EXPECT_EQ(factory->CreateInstance(demo.Get(), IDemo::iid, &p), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(p, nullptr);
  // DemoDispatch does not implement ITestCounter, so an instance cannot be handed out under that
  // IID.
  EXPECT_EQ(factory->CreateInstance(nullptr, ITestCounter::iid, &p), E_NOINTERFACE);
  // Drops the last reference to the created object, so the count must fall back before the lock is
  // tested on its own.
  demo.Reset();
  EXPECT_EQ(platform::ThisModule().Count(), before);  // the factory itself does not count
  // A lock raises the same count as a living object does, and unlocking lowers it by the same one.
  factory->LockServer(true);
  EXPECT_EQ(platform::ThisModule().Count(), before + 1);
  factory->LockServer(false);
  EXPECT_EQ(platform::ThisModule().Count(), before);
}

// Points the class store at a fresh file for the test's lifetime.
class ClassStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name make the folder unique, so tests running side by side do
    // not share a store.
    dir_ = fs::temp_directory_path() /
           ("qw-classes-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The "sub" folder is left uncreated on purpose: the first update of the store has to make it.
    path_ = (dir_ / "sub" / "classes.reg").string();
    ::setenv("QW_CLASS_REGISTRY", path_.c_str(), 1);
  }
  void TearDown() override {
    // Unloads libraries that a test has finished with, so they do not linger into the next one.
    platform::FreeUnusedLibraries();
    ::unsetenv("QW_CLASS_REGISTRY");
    fs::remove_all(dir_);
  }
  // Reads the file itself and not through ClassStore, so tests see what was really written.
  std::string StoreText() {
    std::string text;
    platform::ReadWholeText(path_, platform::UserFile::kClassRegistry, &text);
    return text;
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(ClassStoreTest, DefaultPathHonoursTheOverrideThenXdg) {
  EXPECT_EQ(platform::ClassStore::DefaultPath(), path_);
  ::unsetenv("QW_CLASS_REGISTRY");
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // Copied because setenv may invalidate the pointer that getenv returned; the copy is what gets
  // restored below.
  const std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(platform::ClassStore::DefaultPath(), "/cfg/quellwyn/classes.reg");
  if (old)
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(ClassStoreTest, CreatesByProgIdFromARegisteredLibraryAndUnregisters) {
  ASSERT_EQ(platform::RegisterServerLibrary(QW_TEST_SERVER), S_OK);
  const std::string text = StoreText();
  EXPECT_NE(text.find("[QwTest.Counter.1]"), std::string::npos) << text;
  // The slash right after the equals sign shows that an absolute path was stored, which works from
  // any current directory.
  EXPECT_NE(text.find("InprocServer32=/"), std::string::npos) << text;
  EXPECT_NE(text.find("ThreadingModel=Apartment"), std::string::npos) << text;

  // The block below ends before the library is unregistered, so both counters are released by
  // then.
  const int32_t here = platform::ThisModule().Count();
  {
    ComPtr<ITestCounter> c1;
    ASSERT_EQ(platform::CreateInstance("QwTest.Counter.1", &c1), S_OK);
    EXPECT_EQ(c1->Version(), 1);
    EXPECT_EQ(c1->Increment(), 1);
    EXPECT_EQ(c1->Increment(), 2);
    // The object counts in its own library, not in the program.
    EXPECT_EQ(c1->ModuleObjects(), 1);
    EXPECT_EQ(platform::ThisModule().Count(), here);

    ComPtr<ITestCounter> current;
    ASSERT_EQ(platform::CreateInstance("QwTest.Counter", &current), S_OK);
    EXPECT_EQ(current->Version(), 2);  // CurVer names the newest version
    // Both c1 and current are alive, and both versions count in the one library.
    EXPECT_EQ(current->ModuleObjects(), 2);

    CLSID clsid;
    EXPECT_EQ(platform::ClsidFromProgId("QwTest.Counter", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_TestCounter2);
    std::string progId;
    // The reverse lookup gives the versioned name, not the version-independent one.
    EXPECT_EQ(platform::ProgIdFromClsid(CLSID_TestCounter1, &progId), S_OK);
    EXPECT_EQ(progId, "QwTest.Counter.1");

    // Error info set inside the library reaches the caller's thread.
    platform::ClearErrorInfo();
    EXPECT_EQ(c1->FailWith("C:\\x.q5p:The file was not found."), E_FAIL);
    auto info = platform::GetErrorInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->description, "C:\\x.q5p:The file was not found.");
  }

  ASSERT_EQ(platform::RegisterServerLibrary(QW_TEST_SERVER, /*unregister=*/true), S_OK);
  EXPECT_EQ(StoreText().find("QwTest"), std::string::npos) << StoreText();
  ComPtr<ITestCounter> gone;
  // The two errors differ because the steps do: a CLSID goes straight to the class lookup, while a
  // ProgID already fails when its name is resolved.
  EXPECT_EQ(platform::CreateInstance(CLSID_TestCounter1, &gone), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(platform::CreateInstance("QwTest.Counter", &gone), CO_E_CLASSSTRING);
}

TEST_F(ClassStoreTest, UnknownAndMalformedNamesAreRefused) {
  ComPtr<ITestCounter> c;
  EXPECT_EQ(platform::CreateInstance(CLSID_TestCounter1, &c), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(platform::CreateInstance("No.Such.Class", &c), CO_E_CLASSSTRING);
  CLSID clsid;
  // In turn: empty, a leading digit, a space, an underscore, a slash, and a name of 26 + 14 = 40
  // letters, one more than the 39 characters a ProgID may have.
  for (const char* bad : {"", "1Bad.Name", "Bad Name", "Bad_Name", "Bad.Name/x",
                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn"}) {
    EXPECT_EQ(platform::ClsidFromProgId(bad, &clsid), CO_E_CLASSSTRING) << bad;
  }
  // None of the refused creations may leave an object behind.
  EXPECT_FALSE(c);
}

TEST_F(ClassStoreTest, CurVerFollowsTheNewestAndSurvivesUnregisteringTheOld) {
  // Two versions with their own CLSIDs and ProgIDs share the version-independent name Qw.Demo. The
  // libraries need not exist, since this test creates no object.
  platform::ClassRecord v1{CLSID_TestCounter1, "Demo", "Qw.Demo.1", "Qw.Demo", "/x/a.so", "Apartment", "", {}};
  platform::ClassRecord v2{CLSID_TestCounter2, "Demo", "Qw.Demo.2", "Qw.Demo", "/x/b.so", "Apartment", "", {}};
  ASSERT_EQ(platform::UpdateClassStore([&](platform::ClassStore& s) {
              // Both records go in within one update, the newer one last; its result decides the
              // outcome of the update.
              EXPECT_EQ(s.PutClass(v1), S_OK);
              return s.PutClass(v2);
            }),
            S_OK);
  CLSID clsid;
  EXPECT_EQ(platform::ClsidFromProgId("Qw.Demo", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_TestCounter2);
  EXPECT_EQ(platform::ClsidFromProgId("Qw.Demo.1", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_TestCounter1);

  ASSERT_EQ(platform::UpdateClassStore([&](platform::ClassStore& s) {
              // Removing version 1 must take its own ProgID away but leave the shared name, which
              // points to version 2 by now.
              s.RemoveClass(CLSID_TestCounter1);
              return S_OK;
            }),
            S_OK);
  EXPECT_EQ(platform::ClsidFromProgId("Qw.Demo.1", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(platform::ClsidFromProgId("Qw.Demo", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_TestCounter2);

  // A store loaded afresh shows that the records came through the file and not from memory.
  platform::ClassStore store;
  ASSERT_EQ(store.Load(), S_OK);
  auto rec = store.FindClass(CLSID_TestCounter2);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->inprocServer, "/x/b.so");
  EXPECT_EQ(rec->versionIndependentProgId, "Qw.Demo");
}

TEST_F(ClassStoreTest, HandEditedRepeatsReadAsOneSectionAndOneValueEach) {
  // A later section of the same name continues the first; a later value of a
  // key replaces the earlier one in its place. The file is written back so.
  platform::ClassStore store(path_);
  // The repeated section names its keys in the opposite order and ends its lines with CR LF. The
  // output below keeps the first section's place and key order, takes the later values, and has
  // plain LF.
  ASSERT_EQ(store.LoadFromText("[Qw.Demo]\nCLSID={0A11CE00-0002-4000-8000-000000000001}\n@=Old\n"
                               "[Qw.Other]\n@=Other\n"
                               "[Qw.Demo]\r\n@=New\r\nCLSID={0A11CE00-0002-4000-8000-000000000002}\r\n"),
            S_OK);
  EXPECT_EQ(store.Serialize(),
            "# Class registrations of the calculator workbench; written by the programs.\n"
            "\n[Qw.Demo]\nCLSID={0A11CE00-0002-4000-8000-000000000002}\n@=New\n"
            "\n[Qw.Other]\n@=Other\n");
  CLSID clsid;
  // Lookup has to agree with the written text: the CLSID ending in 2 wins over the one ending in
  // 1.
  ASSERT_EQ(store.ResolveProgId("Qw.Demo", &clsid), S_OK);
  EXPECT_EQ(platform::GuidToString(clsid), "{0A11CE00-0002-4000-8000-000000000002}");
}

TEST_F(ClassStoreTest, AMissingLibraryFailsWithAMessage) {
  // The path lies in the test's own folder, where no such file is made. Storing the record still
  // succeeds; the missing library is noticed on creation.
  platform::ClassRecord rec{kDemoClsid, "Demo", "Qw.Gone.1", "Qw.Gone", (dir_ / "gone.so").string(), "", "", {}};
  ASSERT_EQ(platform::UpdateClassStore([&](platform::ClassStore& s) { return s.PutClass(rec); }), S_OK);
  // Clears what earlier calls may have left, so the message checked below comes from this
  // creation.
  platform::ClearErrorInfo();
  ComPtr<IDemo> demo;
  EXPECT_EQ(platform::CreateInstance("Qw.Gone", &demo), CO_E_DLLNOTFOUND);
  auto info = platform::GetErrorInfo();
  ASSERT_TRUE(info);
  EXPECT_NE(info->description.find("gone.so"), std::string::npos) << info->description;
}

TEST_F(ClassStoreTest, AMalformedStoreIsReportedAndNotOverwritten) {
  fs::create_directories(fs::path(path_).parent_path());
  // The section and its CLSID are well formed and come before the bad third line, yet the lookup
  // must fail: a store is not used up to the point of the error.
  const std::string junk = "[QwTest.Counter]\nCLSID={0A11CE00-0002-4000-8000-000000000001}\nthis line is junk\n";
  ASSERT_TRUE(platform::ReplaceFile(path_, junk).ok());
  platform::ClearErrorInfo();
  CLSID clsid;
  EXPECT_EQ(platform::ClsidFromProgId("QwTest.Counter", &clsid), REGDB_E_READREGDB);
  auto info = platform::GetErrorInfo();
  ASSERT_TRUE(info);
  EXPECT_NE(info->description.find("line 3"), std::string::npos) << info->description;
  // Registering reads the store before changing it. Going on after a failed read would write back
  // a file without the lines that were not understood, so the text must stay exactly as it was.
  EXPECT_EQ(platform::RegisterServerLibrary(QW_TEST_SERVER), REGDB_E_READREGDB);
  EXPECT_EQ(StoreText(), junk);
}

TEST_F(ClassStoreTest, ConcurrentRegistrationsLoseNothing) {
  // Makes 4 * 10 = 40 registrations. Each one reads, changes and rewrites the same file, so two
  // overlapping updates without a lock would lose a class.
  constexpr int kThreads = 4, kEach = 10;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) {
        platform::ClassRecord r;
        // With i below 10, t * 100 + i differs for every pair: thread 2, step 3 gives 203. No
        // record can replace another.
        r.clsid = CLSID{0x33330000u + uint32_t(t * 100 + i), 0, 0, {}};
        r.progId = "Qw.T" + std::to_string(t) + "x" + std::to_string(i);
        r.inprocServer = "/x.so";
        EXPECT_EQ(platform::UpdateClassStore([&](platform::ClassStore& s) { return s.PutClass(r); }), S_OK);
      }
    });
  }
  // All writers must be done before the store is loaded and counted through.
  for (auto& th : threads) th.join();
  platform::ClassStore store;
  ASSERT_EQ(store.Load(), S_OK);
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kEach; ++i)
      EXPECT_TRUE(store.FindClass(CLSID{0x33330000u + uint32_t(t * 100 + i), 0, 0, {}}));
}

TEST_F(ClassStoreTest, RunTimeClassObjectsServeFirstAndLocalServersAlsoInProcess) {
  auto factory = platform::ClassFactory<DemoDispatch>::Create();
  uint32_t cookie = 0;
  // Registered for local-server use but requested below as in-process: within the same program the
  // class object serves both. The store has no record of this class, so the object cannot have
  // come from there.
  ASSERT_EQ(platform::RegisterClassObject(kDemoClsid, factory.Get(), CLSCTX_LOCAL_SERVER, &cookie), S_OK);
  ComPtr<IDemo> demo;
  EXPECT_EQ(platform::CreateInstance(kDemoClsid, &demo, CLSCTX_INPROC_SERVER), S_OK);
  ASSERT_TRUE(demo);
  EXPECT_EQ(demo->Value(), 7);
  EXPECT_EQ(platform::RevokeClassObject(cookie), S_OK);
  // A cookie is good for one revocation.
  EXPECT_EQ(platform::RevokeClassObject(cookie), E_INVALIDARG);
  // With the class object gone the request falls through to the store, which does not know the
  // class.
  EXPECT_EQ(platform::CreateInstance(kDemoClsid, &demo), REGDB_E_CLASSNOTREG);
}

// Takes the place of starting a program: it notes the command from the class record and answers
// with a factory living in this process.
class RecordingConnector : public platform::LocalServerConnector {
 public:
  HRESULT GetClassObject(const platform::ClassRecord& cls, const IID& iid, void** out) override {
    program = cls.localServer;
    auto factory = platform::ClassFactory<DemoDispatch>::Create();
    // QueryInterface gives the caller its own reference, so the factory outlives the local
    // pointer.
    return factory->QueryInterface(iid, out);
  }
  std::string program;
};

TEST_F(ClassStoreTest, LocalServerClassesGoThroughTheConnector) {
  const platform::Guid app{0x44444444, 0, 0, {}};
  // The in-process path is empty and only the local server is set, so the context flags decide
  // whether this class can be created.
  platform::ClassRecord rec{kDemoClsid, "Link Class", "QWK5PlusSim.Link.1", "QWK5PlusSim.Link", "", "", "/opt/calcdbg", app};
  ASSERT_EQ(platform::UpdateClassStore([&](platform::ClassStore& s) {
              // The class refers to this AppID, and both are stored in the same update.
              EXPECT_EQ(s.PutAppId({app, "Vosk", "calcdbg"}), S_OK);
              return s.PutClass(rec);
            }),
            S_OK);
  ComPtr<IDemo> demo;
  // Not served in process; the default connector cannot start the program.
  EXPECT_EQ(platform::CreateInstance("QWK5PlusSim.Link", &demo, CLSCTX_INPROC_SERVER), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(platform::CreateInstance("QWK5PlusSim.Link", &demo, CLSCTX_SERVER), CO_E_SERVER_EXEC_FAILURE);
  const auto why = platform::GetErrorInfo();
  ASSERT_TRUE(why);
  EXPECT_NE(why->description.find("/opt/calcdbg"), std::string::npos) << why->description;

  RecordingConnector connector;
  // The connector is a local variable and is installed by plain pointer, so it must be taken out
  // again before the test returns. The check in between is an EXPECT, which carries on after a
  // failure; an ASSERT would return and skip the removal.
  platform::SetLocalServerConnector(&connector);
  EXPECT_EQ(platform::CreateInstance("QWK5PlusSim.Link", &demo, CLSCTX_LOCAL_SERVER), S_OK);
  platform::SetLocalServerConnector(nullptr);
  EXPECT_EQ(connector.program, "/opt/calcdbg");
  ASSERT_TRUE(demo);

  platform::ClassStore store;
  // Reads the file back to show that the AppID, its two values and the link from the class were
  // all saved.
  ASSERT_EQ(store.Load(), S_OK);
  auto appRec = store.FindAppId(app);
  ASSERT_TRUE(appRec);
  EXPECT_EQ(appRec->name, "Vosk");
  EXPECT_EQ(appRec->executable, "calcdbg");
  EXPECT_EQ(store.FindClass(kDemoClsid)->appId, app);
}

TEST(ErrorInfo, IsPerThreadAndTakenByTheReader) {
  // Set before the thread starts, so a description shared between threads would be seen there.
  platform::SetErrorDescription("main");
  std::optional<platform::ErrorInfo> seen_in_thread;
  std::thread t([&] {
    seen_in_thread = platform::GetErrorInfo();
    // Left unread on the worker's side; it must not replace the description waiting on the main
    // thread.
    platform::SetErrorDescription("worker");
  });
  // Joining first makes it sound to read seen_in_thread, which the worker wrote without a lock.
  t.join();
  EXPECT_FALSE(seen_in_thread);
  auto info = platform::GetErrorInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->description, "main");
  EXPECT_FALSE(platform::GetErrorInfo());  // taken
}

}  // namespace
