// Every reader of a file a user names, given a FIFO with no writer, /dev/zero
// and a folder where the file should be: each returns at once with a failure
// (and, where it has a way to say so, a message that names the file) instead
// of waiting for a writer or reading without end. Readers are reached the way
// their users reach them: the link modules and Sealdesk by ProgID, Padhex and
// Appseal as programs, the simulator and the debugger through their own calls.
//
// The table below is the list of readers: the sources are searched for every
// place that names a kind of user file (platform/user_files.h), which is how
// a caller of the platform's read helpers chooses its limit, and each such
// place must have its row here; and for any other way of opening a file to
// read, which only the platform's helpers may do.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "debugger/core/loading/flash_loader.h"
#include "debugger/core/loading/module_loader.h"
#include "debugger/core/document/sim_doc.h"
#include "debugger/core/views/symbol_table.h"
#include "debugger/core/tools/tools_files.h"
#include "idl/link.h"
#include "io/cable/cable_settings.h"
#include "link/common/client_code.h"
#include "link/common/link_errors.h"
#include "link/common/model_profile.h"
#include "link/files/file_replace.h"
#include "link/vars/calc_var.h"
#include "link/files/intel_hex.h"
#include "link/hostvar/link_var.h"
#include "link/vars/var_factory.h"
#include "platform/classes.h"
#include "platform/errorinfo.h"
#include "platform/user_files.h"
#include "sim/keys/key_map.h"
#include "sim/keys/key_script.h"
#include "sim/machine/machine_session.h"
#include "sim/machine/simulator.h"
#include "testsupport/fake_seq_stream.h"
#include "testsupport/temp_class_store.h"
#include "tools/sealdesk/sign_codes.h"
#include "tools/sealdesk/sign_driver.h"
#include "tools/sealdesk/tests/sealdesk_fixtures.h"

namespace {

namespace fs = std::filesystem;
using platform::Bstr;
using platform::UserFile;

// ---- what stands where the file should be ----

enum class Special { kFifo, kZero, kFolder };

// The watchdog: a reader still busy after 10 s has failed. The watchdog then
// opens the FIFOs for writing and closes them again, every 200 ms, so that a
// reader (or a program) blocked on it sees the end of the file and the test
// goes on. It runs on a thread of its own: a signal would interrupt the
// blocked open, and a FIFO nobody is opening cannot be opened for writing.
class Watchdog {
 public:
  Watchdog() : thread_([this] { Run(); }) {}
  ~Watchdog() { Stop(); }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  void Stop() {
    {
      std::lock_guard lock(m_);
      done_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  bool Fired() {
    std::lock_guard lock(m_);
    return fired_;
  }
  // A FIFO to open while a reader may be blocked on it; none: forget them.
  static void Fifo(const std::string& path) {
    std::lock_guard lock(m_);
    if (path.empty()) fifos_.clear();
    else fifos_.push_back(path);
  }

 private:
  void Run() {
    std::unique_lock lock(m_);
    if (cv_.wait_for(lock, std::chrono::seconds(10), [&] { return done_; })) return;
    fired_ = true;
    while (!cv_.wait_for(lock, std::chrono::milliseconds(200), [&] { return done_; })) {
      for (const std::string& fifo : fifos_) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
      }
    }
  }

  static inline std::mutex m_;
  static inline std::vector<std::string> fifos_;
  std::condition_variable cv_;
  bool done_ = false;
  bool fired_ = false;
  std::thread thread_;
};

// A fresh folder for one reader; Make puts the special thing at a name in it.
class Place {
 public:
  explicit Place(Special special) : special_(special) {
    static int serial = 0;
    dir_ = fs::temp_directory_path() / ("qw-place-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~Place() {
    Watchdog::Fifo({});
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;

  std::string Make(const std::string& name) {
    const fs::path path = dir_ / name;
    fs::create_directories(path.parent_path());
    switch (special_) {
      case Special::kFifo:
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        Watchdog::Fifo(path.string());
        break;
      case Special::kZero:
        fs::create_symlink("/dev/zero", path);
        break;
      case Special::kFolder:
        fs::create_directory(path);
        break;
    }
    return path.string();
  }
  // An ordinary file beside it (what a reader needs besides the special one).
  std::string Write(const std::string& name, const std::string& text) {
    const fs::path path = dir_ / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  std::string Dir() const { return dir_.string() + "/"; }
  Special Kind() const { return special_; }

 private:
  Special special_;
  fs::path dir_;
};

// What a reader did: refused (whatever its way of saying so) and the text it
// gave, which must name the file where the row says the reader has one.
struct Outcome {
  bool refused = false;
  std::string message;
  std::string path;  // the special file's path, to find in the message
};

Outcome At(std::string path) {
  Outcome o;
  o.path = std::move(path);
  return o;
}

std::string ErrorInfoText() {
  const auto info = platform::GetErrorInfo();
  return info ? info->description : std::string();
}

// A program run to its end; what it wrote to the standard error stream.
struct ProgramRun {
  int exit_code = -1;
  std::string err;
};

ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& folder = ".") {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], 2);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::close(pipe_fds[0]);
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  ProgramRun run;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.err.append(buf, static_cast<size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class QuietSessionHost final : public sim::SessionHost {
 public:
  void ShowRunMessage(const std::string&) override {}
  void PostStopped(const sim::StopRecord&) override {}
};

class RecordingLoadHost final : public calcdbg::IFlashLoadHost {
 public:
  void Message(std::string_view t) override { text += std::string(t); }
  void Warning(std::string_view t) override { text += std::string(t); }
  void SetProgressPos(int32_t) override {}
  std::string text;
};

Outcome LoadImage(Place& p, calcdbg::FlashLoadKind kind) {
  Outcome o = At(p.Make("image.hex"));
  std::unique_ptr<sim::Simulator> sim = sim::Simulator::Create("QWK5Plus");
  calcdbg::CLoadMod loader;
  RecordingLoadHost host;
  o.refused = !calcdbg::LoadFlashImage(*sim, loader, o.path, "hex", kind, host).written;
  o.message = host.text;
  return o;
}

// A link module by ProgID; an empty pointer fails the test.
ComPtr<ILink> LinkModule(const char* progId) {
  ComPtr<ILink> link;
  EXPECT_EQ(platform::CreateInstance(progId, &link), S_OK) << progId;
  return link;
}

Outcome InfoInsideFile(Place& p, const char* progId) {
  Outcome o = At(p.Make("prog.q5p"));
  ComPtr<ILink> link = LinkModule(progId);
  if (!link) return o;
  Bstr name;
  int32_t type = 0;
  o.refused = FAILED(link->GetInfoInsideFile(Bstr(o.path), &name, &type));
  o.message = ErrorInfoText();
  return o;
}

Outcome LoadVariable(Place& p, const char* progId) {
  Outcome o = At(p.Make("prog.q5p"));
  ComPtr<ILink> link = LinkModule(progId);
  if (!link) return o;
  auto var = LinkVar::New();
  var->SetFile(Bstr(o.path));
  o.refused = FAILED(link->LoadVariable(var.Get()));
  o.message = ErrorInfoText();
  return o;
}

Outcome Appseal(Place& p, bool key_is_special) {
  const std::string key = key_is_special ? p.Make("app.key") : p.Write("app.key", "1\n2\n3\n");
  const std::string input = key_is_special ? p.Write("app.hex", ":00000001FF\n") : p.Make("app.hex");
  Outcome o = At(key_is_special ? key : input);
  const ProgramRun run = RunProgram({APPSEAL_EXE, key, input, p.Dir() + "app.sig"});
  o.refused = run.exit_code != 0;
  o.message = run.err;
  return o;
}

// Sealdesk's server by ProgID; its key folders live under XDG_CONFIG_HOME.
sealdesk::SignDriver Sealdesk() {
  sealdesk::SignDriver driver;
  EXPECT_EQ(driver.Create(), S_OK);
  return driver;
}

// ---- the readers ----

struct Reader {
  const char* name;       // test name
  const char* source;     // the source file that names the kind of file read
  UserFile kind;
  bool names_file;        // the reader has a message, and it names the file
  Outcome (*run)(Place&);
};

const Reader kReaders[] = {
    {"ClassRegistry", "platform/classstore.cpp", UserFile::kClassRegistry, true,
     [](Place& p) {
       Outcome o = At(p.Make("classes.reg"));
       const std::string before = std::getenv("QW_CLASS_REGISTRY");
       ::setenv("QW_CLASS_REGISTRY", o.path.c_str(), 1);
       ComPtr<ILink> link;
       o.refused = FAILED(platform::CreateInstance(kK5XferProgId, &link));
       o.message = ErrorInfoText();
       ::setenv("QW_CLASS_REGISTRY", before.c_str(), 1);
       return o;
     }},
    {"StateFile", "sim/machine/state_file.cpp", UserFile::kStateFile, true,
     [](Place& p) {
       Outcome o = At(p.Make("doc.clc"));
       QuietSessionHost host;
       auto session = sim::MachineSession::Create("QWK5Plus", host);
       const platform::Result loaded = session->LoadStateFile(o.path);
       o.refused = !loaded.ok();
       o.message = loaded.message();
       return o;
     }},
    {"OsImageBySimulator", "sim/machine/flash_image.cpp", UserFile::kOsImage, true,
     [](Place& p) {
       Outcome o = At(p.Make("os.hex"));
       const platform::Result loaded = sim::Simulator::Create("QWK5Plus")->LoadOperatingSystemFile(o.path);
       o.refused = !loaded.ok();
       o.message = loaded.message();
       return o;
     }},
    {"KeypressFile", "sim/keys/key_script.cpp", UserFile::kKeypressFile, true,
     [](Place& p) {
       Outcome o = At(p.Make("Keypress.txt"));
       std::string text;
       const platform::Result read = keys::KeyScriptPlayer::ReadScript(o.path, &text);
       o.refused = !read.ok();
       o.message = read.message();
       return o;
     }},
    {"KeyMap", "sim/keys/key_map.cpp", UserFile::kKeyMap, true,
     [](Place& p) {
       Outcome o = At(p.Make("pckeys.cfg"));
       keys::KeyMap map;
       map.Load(p.Dir());
       o.refused = !map.Warnings().empty();
       for (const std::string& w : map.Warnings()) o.message += w;
       return o;
     }},
    {"LoadOs", "debugger/core/loading/flash_loader.cpp", UserFile::kOsImage, true,
     [](Place& p) { return LoadImage(p, calcdbg::FlashLoadKind::kOperatingSystem); }},
    {"LoadApplication", "debugger/core/loading/flash_loader.cpp", UserFile::kApplication, true,
     [](Place& p) { return LoadImage(p, calcdbg::FlashLoadKind::kApplication); }},
    {"DebuggerFile", "debugger/core/document/sim_doc.cpp", UserFile::kDebuggerFile, true,
     [](Place& p) {
       Outcome o = At(p.Make("doc.k5d"));
       QuietSessionHost host;
       auto session = sim::MachineSession::Create("QWK5Plus", host);
       calcdbg::CSimDoc doc(*session);
       const calcdbg::DocLoadResult r = doc.LoadFile(o.path);
       o.refused = r.status == calcdbg::DebuggerFileRead::kBadMagic;
       o.message = r.message;
       return o;
     }},
    {"MemoryMonitorFile", "debugger/core/tools/tools_files.cpp", UserFile::kMonitorFile, true,
     [](Place& p) {
       Outcome o = At(p.Make("monitor.txt"));
       std::unique_ptr<sim::Simulator> sim = sim::Simulator::Create("QWK5Plus");
       const platform::Result r = calcdbg::LoadMonitorFile(o.path, sim->m_flash, sim->m_ram);
       o.refused = !r.ok();
       o.message = r.message();
       return o;
     }},
    {"ScreenImage", "debugger/core/tools/tools_files.cpp", UserFile::kScreenImage, true,
     [](Place& p) {
       Outcome o = At(p.Make("screen.dat"));
       const std::vector<std::string> messages = calcdbg::CompareScreenFiles(o.path, o.path);
       o.refused = messages.size() == 2;
       for (const std::string& m : messages) o.message += m;
       return o;
     }},
    {"SymbolFiles", "debugger/core/views/symbol_table.cpp", UserFile::kSymbolFile, false,
     [](Place& p) {
       // Both are optional: a file that cannot be read leaves no symbols.
       Outcome o = At(p.Make("QWK5PLUS.INC"));
       p.Make("app.sym");
       calcdbg::CSymbolTable table;
       table.LoadOsSymbols("QWK5Plus", p.Dir());
       o.refused = table.Size() == 0 && calcdbg::LoadAppSymbolFile(p.Dir() + "app").empty();
       return o;
     }},
    {"CableSettings", "io/cable/cable_settings.cpp", UserFile::kCableSettings, true,
     [](Place& p) {
       Outcome o = At(p.Make("cables.conf"));
       ::setenv("QW_CABLE_SETTINGS", o.path.c_str(), 1);
       cable::CableSettings settings;
       const platform::Result loaded = cable::LoadCableSettings(&settings);
       o.refused = !loaded.ok();
       o.message = loaded.message();
       ::unsetenv("QW_CABLE_SETTINGS");
       return o;
     }},
    {"LinkSettings", "link/common/client_code.cpp", UserFile::kLinkSettings, true,
     [](Place& p) {
       Outcome o = At(p.Make("link.conf"));
       ::setenv("QW_LINK_SETTINGS", o.path.c_str(), 1);
       qwlink::ClientCode code{};
       const platform::Result loaded = qwlink::LoadClientCode(&code);
       o.refused = !loaded.ok();
       o.message = loaded.message();
       ::unsetenv("QW_LINK_SETTINGS");
       return o;
     }},
    {"InfoInsideFileK5", "link/object/link_object.cpp", UserFile::kLinkFile, true,
     [](Place& p) { return InfoInsideFile(p, kK5XferProgId); }},
    {"InfoInsideFileK3", "link/object/link_object.cpp", UserFile::kLinkFile, true,
     [](Place& p) { return InfoInsideFile(p, kK3XferProgId); }},
    {"LoadVariableK5", "link/hostvar/link_var.cpp", UserFile::kLinkFile, true,
     [](Place& p) { return LoadVariable(p, kK5XferProgId); }},
    {"LoadVariableK3", "link/hostvar/link_var.cpp", UserFile::kLinkFile, true,
     [](Place& p) { return LoadVariable(p, kK3XferProgId); }},
    {"SendFlashApplication", "link/vars/flash_vars.cpp", UserFile::kFlashFile, false,
     [](Place& p) {
       Outcome o = At(p.Make("app.q5k"));
       ComPtr<ILink> link = LinkModule(kK5XferProgId);
       if (!link) return o;
       auto stream = testsupport::FakeSeqStream::Create();
       EXPECT_EQ(link->SetStream(stream.Get()), S_OK);
       auto var = LinkVar::New();
       var->SetType(QW_FlashApp);
       var->SetFile(Bstr(o.path));
       o.refused = link->SendVariable(var.Get()) == qwlink::LINK_E_NOT_VAR_FILE;
       return o;
     }},
    {"HexImageByLinkLibrary", "link/files/intel_hex.cpp", UserFile::kFlashFile, false,
     [](Place& p) {
       Outcome o = At(p.Make("app.hex"));
       qwlink::HexPageTable pages;
       o.refused = qwlink::ReadHexImage(o.path, qwlink::kHexApplication, nullptr, pages, nullptr, qwlink::MainModel()) != 0;
       return o;
     }},
    {"VariableFileByLinkLibrary", "link/vars/calc_var.cpp", UserFile::kVariableFile, false,
     [](Place& p) {
       Outcome o = At(p.Make("x.q5n"));
       std::unique_ptr<qwlink::CCalcVar> var;
       EXPECT_EQ(qwlink::CreateVarForType(qwlink::MainModel(), qwlink::MainModel().calc_machine_id, 0x00, var), S_OK);
       o.refused = var && FAILED(qwlink::LoadVariableFile(o.path, *var));
       return o;
     }},
    {"Padhex", "tools/padhex/file_io.cpp", UserFile::kApplication, false,
     [](Place& p) {
       // Padhex takes a name of the current folder, as its users type it.
       Outcome o = At(p.Make("app.hex"));
       const ProgramRun run = RunProgram({PADHEX_EXE, "app.hex"}, p.Dir());
       // A folder has always been a file Padhex cannot open.
       o.refused = run.exit_code == 2 && run.err == std::string("***ERROR*** ") +
                                                     (p.Kind() == Special::kFolder ? "cannot open input file."
                                                                                   : "input is not a regular file.") +
                                                     "\n";
       o.message = run.err;
       return o;
     }},
    {"AppsealKey", "tools/appseal/appseal_run.cpp", UserFile::kSigningKey, true,
     [](Place& p) { return Appseal(p, true); }},
    {"AppsealInput", "tools/appseal/appseal_run.cpp", UserFile::kApplication, true,
     [](Place& p) { return Appseal(p, false); }},
    {"SealdeskKeyFolders", "tools/sealdesk/server/search_dirs.cpp", UserFile::kSearchDirs, false,
     [](Place& p) {
       Outcome o = At(p.Make("config/quellwyn/sealdesk_dirs"));
       ::setenv("XDG_CONFIG_HOME", (p.Dir() + "config").c_str(), 1);
       sealdesk::SignDriver driver = Sealdesk();
       o.refused = driver.GetSearchDir(0).empty();
       return o;
     }},
    {"SealdeskApplication", "tools/sealdesk/server/signer.cpp", UserFile::kApplication, false,
     [](Place& p) {
       Outcome o = At(p.Make("app.hex"));
       sealdesk::SignDriver driver = Sealdesk();
       o.refused = driver.DetectKeyFile(o.path).empty();
       return o;
     }},
    {"SealdeskKey", "tools/sealdesk/server/signer.cpp", UserFile::kSigningKey, false,
     [](Place& p) {
       Outcome o = At(p.Make("0104.key"));
       const std::string app = p.Write("app.hex", sealdesk_test::DemoApp());
       sealdesk::SignDriver driver = Sealdesk();
       o.refused = driver.SignApp(app, o.path, p.Dir() + "app.sig") == sealdesk::kSealInvalidKey;
       return o;
     }},
};

// ---- the table run ----

class SpecialFiles : public ::testing::TestWithParam<std::tuple<size_t, Special>> {
 protected:
  void SetUp() override {
    ASSERT_EQ(store_.Register(QW_K5XFER_LIBRARY), S_OK);
    ASSERT_EQ(store_.Register(QW_K3XFER_LIBRARY), S_OK);
    ASSERT_EQ(store_.Register(SEALDESK_SERVER), S_OK);
    ::setenv("XDG_CONFIG_HOME", (store_.Dir() / "config").c_str(), 1);
  }
  void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }

  testsupport::TempClassStore store_{"special"};
};

TEST_P(SpecialFiles, AreRefusedAtOnce) {
  const Reader& reader = kReaders[std::get<0>(GetParam())];
  Outcome o;
  Watchdog watchdog;
  {
    Place place(std::get<1>(GetParam()));
    platform::ClearErrorInfo();
    o = reader.run(place);
  }
  watchdog.Stop();
  EXPECT_FALSE(watchdog.Fired()) << reader.name << " was still reading after 10 s";
  EXPECT_TRUE(o.refused) << reader.name << ": " << o.message;
  if (reader.names_file) {
    EXPECT_NE(o.message.find(o.path), std::string::npos) << reader.name << ": " << o.message;
  }
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<size_t, Special>>& info) {
  static const char* const kSpecials[] = {"Fifo", "DevZero", "Folder"};
  return std::string(kReaders[std::get<0>(info.param)].name) + "_" + kSpecials[int(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(EveryReader, SpecialFiles,
                         ::testing::Combine(::testing::Range(size_t(0), std::size(kReaders)),
                                            ::testing::Values(Special::kFifo, Special::kZero, Special::kFolder)),
                         CaseName);

// ---- the sources: every reader is in the table ----

// Folders whose code is not part of a program a user runs on a user's files:
// tests and their doubles, benchmarks, fuzz targets, and the generators the
// build runs on its own files.
const char* const kNotProgramCode[] = {"/tests/", "/testing/", "/bench/", "fuzz/", "testsupport/",
                                       "sim/machine/tools/", "debugger/tools/", "firmware/tools/",
                                       "sim/cpu/vectors/"};
const char* const kAreas[] = {"platform", "idl", "io", "sim", "firmware", "link", "tools", "debugger"};

// Every program source, path relative to the source folder, with its lines.
std::map<std::string, std::vector<std::string>> ProgramSources() {
  std::map<std::string, std::vector<std::string>> out;
  const fs::path root = QW_SOURCE_DIR;
  for (const char* area : kAreas) {
    for (const auto& e : fs::recursive_directory_iterator(root / area)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      const std::string rel = fs::relative(e.path(), root).generic_string();
      if (std::any_of(std::begin(kNotProgramCode), std::end(kNotProgramCode),
                      [&](const char* skip) { return ("/" + rel).find(skip) != std::string::npos; }))
        continue;
      std::ifstream in(e.path());
      std::vector<std::string>& lines = out[rel];
      for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
  }
  return out;
}

std::string KindName(UserFile kind) { return std::string(platform::FactsOf(kind).what); }

TEST(SpecialFilesSources, EveryPlaceThatNamesAKindOfUserFileHasItsRow) {
  const std::regex named(R"(UserFile::(k\w+))");
  std::set<std::pair<std::string, std::string>> found, listed;
  for (const auto& [file, lines] : ProgramSources()) {
    if (file == "platform/user_files.h" || file == "platform/files.h" || file == "platform/files.cpp") continue;
    for (const std::string& line : lines)
      for (std::sregex_iterator m(line.begin(), line.end(), named), end; m != end; ++m)
        found.insert({file, (*m)[1]});
  }
  const std::map<UserFile, std::string> enumerators = {
      {UserFile::kStateFile, "kStateFile"},       {UserFile::kOsImage, "kOsImage"},
      {UserFile::kApplication, "kApplication"},   {UserFile::kDebuggerFile, "kDebuggerFile"},
      {UserFile::kSymbolFile, "kSymbolFile"},     {UserFile::kMonitorFile, "kMonitorFile"},
      {UserFile::kScreenImage, "kScreenImage"},   {UserFile::kKeypressFile, "kKeypressFile"},
      {UserFile::kKeyMap, "kKeyMap"},             {UserFile::kCableSettings, "kCableSettings"},
      {UserFile::kLinkSettings, "kLinkSettings"}, {UserFile::kClassRegistry, "kClassRegistry"},
      {UserFile::kVariableFile, "kVariableFile"}, {UserFile::kFlashFile, "kFlashFile"},
      {UserFile::kLinkFile, "kLinkFile"},         {UserFile::kSearchDirs, "kSearchDirs"},
      {UserFile::kSigningKey, "kSigningKey"},
  };
  ASSERT_EQ(enumerators.size(), std::size(platform::kUserFiles));
  for (const Reader& r : kReaders) listed.insert({r.source, enumerators.at(r.kind)});
  for (const auto& f : found)
    EXPECT_TRUE(listed.count(f)) << f.first << " reads " << f.second << " files but has no row in kReaders";
  for (const auto& l : listed)
    EXPECT_TRUE(found.count(l)) << "kReaders lists " << l.first << " for " << l.second << ", which it no longer names";
  // Every kind of user file is read somewhere, and so is tried here.
  for (const auto& [kind, enumerator] : enumerators)
    EXPECT_TRUE(std::any_of(std::begin(kReaders), std::end(kReaders), [&](const Reader& r) { return r.kind == kind; }))
        << KindName(kind);
}

// Opening a file to read any other way would skip the checks; the few
// places that open something else say why.
TEST(SpecialFilesSources, NoProgramOpensAFileToReadAnotherWay) {
  const std::regex other(R"(\bifstream\b|\bfstream\b|\bfopen\s*\(|(^|[^\w.>])open\s*\(|O_RDONLY|\bQFile\b)");
  struct Allowed {
    const char* file;
    const char* fragment;  // on the line; empty: the whole file
    const char* why;
  };
  const Allowed allowed[] = {
      {"platform/files.cpp", "", "the helpers themselves, and the process's own /proc/self/status"},
      {"platform/localconnector.cpp", "\"/dev/null\"", "a started server's standard streams"},
      {"platform/localserver.cpp", "lock_path", "the server's own lock file in its private folder"},
      {"link/hostvar/link_var.cpp", "::open(self, O_RDONLY", "a second description of a descriptor already checked"},
  };
  for (const auto& [file, lines] : ProgramSources()) {
    for (size_t n = 0; n < lines.size(); ++n) {
      const std::string& line = lines[n];
      const size_t first = line.find_first_not_of(" \t");
      if (first == std::string::npos || line.compare(first, 2, "//") == 0 || line.compare(first, 8, "#include") == 0)
        continue;
      if (!std::regex_search(line, other)) continue;
      const bool ok = std::any_of(std::begin(allowed), std::end(allowed), [&](const Allowed& a) {
        return file == a.file && line.find(a.fragment) != std::string::npos;
      });
      EXPECT_TRUE(ok) << file << ":" << n + 1 << " opens a file another way: " << line;
    }
  }
}

}  // namespace
