// K5Xfer and K3Xfer against our firmware, as a host program uses them: the
// link module of the model and Emulink loaded by ProgID from their
// libraries, the simulated calculator's link server in this process (as
// inside Calcdbg) or in another process over the local socket. What goes in
// is listed and comes back the same: the example application (and a
// certificate on the QW-K5 Plus family), a variable sent twice, and one
// variable of every class the model holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "debugger/tests/sample_var_files.h"
#include "firmware/firmware_paths.h"
#include "idl/link.h"
#include "idl/seqstream.h"
#include "io/simulator/emulink/testing/stream_registry.h"
#include "link/common/client_code.h"
#include "link/convert/var_arrays.h"
#include "link/files/intel_hex.h"
#include "link/hostvar/link_var.h"
#include "platform/classes.h"
#include "platform/errorinfo.h"
#include "sim/link/sim_link.h"
#include "sim/model/machine_model.h"
#include "sim/testing/simulator_fixture.h"
#include "testsupport/fake_clock.h"

namespace {

namespace fs = std::filesystem;
using platform::Bstr;
using platform::Variant;
using Bytes = std::vector<uint8_t>;

// One run of the suite: the model under test and where its link server lives. With other_process
// set, the fixture builds no machine, so sim_ stays null and a test can check results only through
// the link.
struct Where {
  const char* model;
  bool other_process;
};

// gtest needs a distinct suffix for each parameter, made of letters, digits and underscores. The
// model alone would clash, since QWK5Plus runs both ways, hence QWK5Plus_InProcess and
// QWK5Plus_OtherProcess.
std::string Name(const ::testing::TestParamInfo<Where>& info) {
  return std::string(info.param.model) + (info.param.other_process ? "_OtherProcess" : "_InProcess");
}

// Empty when no error information is set, so it can be streamed into any failure message.
std::string LastError() {
  const auto info = platform::GetErrorInfo();
  return info ? info->description : std::string();
}

Variant Doubles(std::vector<double> v) { return qwlink::MakeDoubleArray(v); }
Variant Strings(std::vector<std::string> v) { return qwlink::MakeStringArray(v); }
Variant ByteArray(std::vector<uint8_t> v) { return qwlink::MakeByteArray(v); }

// Binary mode keeps 0x0A bytes as they are. The stream is a temporary that closes at the end of
// the statement, so the file is complete when a link module opens it.
void WriteFile(const fs::path& p, const Bytes& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                           static_cast<std::streamsize>(bytes.size()));
}

// A variable file of one entry, in the model's form, for the classes the
// host values do not reach easily.
Bytes VarFile(bool k3, uint8_t type, std::string_view name, const Bytes& data) {
  // The first word counts the bytes from the size field to the end of the name part: 2 for the
  // size, 1 for the type and 8 for the name make 11, and the two extra bytes outside the K3 form
  // make 13. Sizes are little-endian words, so data must stay below 65536 bytes.
  Bytes entry = {static_cast<uint8_t>(k3 ? 11 : 13), 0, static_cast<uint8_t>(data.size()),
                 static_cast<uint8_t>(data.size() >> 8), type};
  // The name field is eight bytes wide: shorter names are filled with zeros, longer ones cut.
  for (size_t i = 0; i < 8; ++i) entry.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
  if (!k3) entry.insert(entry.end(), {0, 0});
  // The data size stands a second time, right before the data. Nine data bytes thus give an entry
  // of 15 + 9 = 24 bytes for K3 and 17 + 9 = 26 otherwise.
  entry.insert(entry.end(), {static_cast<uint8_t>(data.size()), static_cast<uint8_t>(data.size() >> 8)});
  entry.insert(entry.end(), data.begin(), data.end());
  const std::string_view signature = k3 ? "**QWK3**" : "**QWK5F*";
  // Both signatures are eight characters. With the three bytes after them and the zero fill, the
  // header ends at 53, the length word takes 53 and 54, and entries start at 55. The group built
  // in the last test relies on these offsets.
  Bytes file(signature.begin(), signature.end());
  file.insert(file.end(), {0x1A, 0x0A, 0x00});
  file.resize(53, 0);
  file.insert(file.end(), {static_cast<uint8_t>(entry.size()), static_cast<uint8_t>(entry.size() >> 8)});
  file.insert(file.end(), entry.begin(), entry.end());
  // The sum covers the entry bytes only, not the header or the length word, and its low 16 bits
  // close the file.
  uint32_t sum = 0;
  for (uint8_t b : entry) sum += b;
  file.insert(file.end(), {static_cast<uint8_t>(sum), static_cast<uint8_t>(sum >> 8)});
  return file;
}

class XferFirmware : public ::testing::TestWithParam<Where> {
 protected:
  // The order matters: the libraries are registered before anything is created by ProgID, and the
  // link server is made reachable before AdvisePort asks for it.
  void SetUp() override {
    ASSERT_EQ(registry_.Library(QW_EMULINK_LIBRARY).Library(QW_K5XFER_LIBRARY).Library(QW_K3XFER_LIBRARY).Status(),
              S_OK);
    model_ = sim::FindModel(GetParam().model);
    ASSERT_TRUE(model_);
    files_ = firmware::FindDefaultFirmware(GetParam().model);
    ASSERT_TRUE(files_);
    // The other process learns its model from the environment, so the variable is set before
    // AdvisePort can start that process. In this process the booted machine becomes the current
    // one before its class object is served.
    if (GetParam().other_process) {
      ::setenv("QW_EMULINK_TEST_MODEL", GetParam().model, 1);
    } else {
      fw_ = simtest::FirmwareFor(GetParam().model);
      sim_ = simtest::BootedMachine(GetParam().model, fw_);
      ASSERT_TRUE(sim_);
      sim::SetCurrentLinkMachine(sim_.get());
      ASSERT_EQ(registry_.Serve(sim::CreateSimLinkClassObject().Get()), S_OK);
    }
    ASSERT_EQ(platform::CreateInstance(K3() ? "K3Xfer.K3Xfer" : "K5Xfer.K5Xfer", &link_), S_OK);
    qwlink::ClientCode code{};
    const platform::Result loaded = qwlink::LoadClientCode(&code);
    ASSERT_TRUE(loaded.ok()) << loaded.message();
    link_->AdviseModule(int32_t(code[0]), int32_t(code[1]), int32_t(code[2]), int32_t(code[3]));
    // This reference ends with SetUp. From then on the tests rely on the one the link module
    // holds, so releasing link_ in TearDown also lets go of the stream.
    ComPtr<ISeqStream> stream;
    ASSERT_EQ(platform::CreateInstance("Emulink.EmulinkStream", &stream), S_OK);
    ASSERT_EQ(stream->AdvisePort("QWK5PlusSim.Link"), S_OK) << LastError();
    ASSERT_EQ(link_->SetStream(stream.Get()), S_OK);
    // The link modules pause for seconds (after a device query, a
    // certificate, an application got back); the test clock takes them at
    // once. Installed only now: starting another process waits on real time.
    clock_.emplace(fake_clock_);
  }
  // Runs even when an assertion ended SetUp early, so each step must cope with members never
  // filled. The link goes first, while its server and machine still exist, and the current-machine
  // pointer is cleared before sim_ is destroyed, or it would dangle.
  void TearDown() override {
    clock_.reset();
    link_.Reset();
    registry_.StopServing();
    sim::SetCurrentLinkMachine(nullptr);
    sim_.reset();
    ::unsetenv("QW_EMULINK_TEST_MODEL");
  }

  // Valid only once SetUp has found the model.
  bool K3() const { return model_->secondModel; }
  // The key LinkVar::Create is given, one per family rather than per model: QWK5pg uses QWK5Plus
  // too.
  const char* Key() const { return K3() ? "QWK3" : "QWK5Plus"; }

  // The name and type inside a file, the name without the zeros that pad an
  // application variable's name field.
  HRESULT Inside(const fs::path& path, Bstr* name, int32_t* type) {
    const HRESULT hr = link_->GetInfoInsideFile(Bstr(path.string()), name, type);
    std::string text = name->Str();
    while (!text.empty() && text.back() == '\0') text.pop_back();
    *name = Bstr(text);
    return hr;
  }
  // Sends the variable of a file as Calcdbg's sender does: under the name
  // GetInfoInsideFile gives, zeros of an application variable's name field
  // and all.
  HRESULT SendFile(const fs::path& path, bool archived = false) {
    Bstr name;
    int32_t type = 0;
    if (HRESULT hr = link_->GetInfoInsideFile(Bstr(path.string()), &name, &type); FAILED(hr)) return hr;
    auto v = LinkVar::New();
    if (archived) v->SetMemoryType(0x80);
    v->SetType(type);
    v->SetName(name);
    v->SetFile(Bstr(path.string()));
    return link_->SendVariable(v.Get());
  }
  // Asks the calculator for the variable by type and name; the file set on the variable is where
  // GetVariable puts the result.
  HRESULT Fetch(int32_t type, const Bstr& name, const fs::path& path) {
    auto v = LinkVar::New();
    v->SetType(type);
    v->SetName(name);
    v->SetFile(Bstr(path.string()));
    return link_->GetVariable(v.Get());
  }
  // Creates a variable from a host value and has the link module write it to a file in the test
  // directory. ASSERT macros need a void function, so failures are only recorded here and the path
  // is returned regardless.
  fs::path Save(int32_t type, const char* name, const Variant& value, int32_t rows, int32_t columns,
                const std::string& file) {
    auto v = LinkVar::New();
    EXPECT_EQ(v->Create(Bstr(Key()), type, Bstr(name), value, rows, columns, 0), S_OK) << name;
    const fs::path path = dir() / file;
    v->SetFile(Bstr(path.string()));
    EXPECT_EQ(link_->SaveVariable(v.Get()), S_OK) << name << ": " << LastError();
    return path;
  }
  // The device information's system version and application list.
  HRESULT DeviceInfo(double* os, std::string* xml) {
    double boot = 0, revision = 0;
    int32_t battery = 0, language = 0, sublanguage = 0, busy = 0, present = 0, rdi = 0, download = 0, low = 0,
            home = 0;
    Bstr product, memory, device, ram, text;
    // Device information needs the second interface. Without it the call ends here and the
    // caller's outputs keep their old values.
    ComPtr<ILink2> link2 = link_.As<ILink2>();
    if (!link2) return E_NOINTERFACE;
    const HRESULT hr = link2->GetDeviceInfo(os, &boot, &battery, &revision, &language, &sublanguage, &product,
                                            &memory, &device, &busy, &present, &rdi, &download, &low, &home, &ram,
                                            &text);
    *xml = text.Str();
    return hr;
  }
  std::vector<std::string> StatusLines() {
    Bstr calc, tag;
    int32_t free_memory = 0, elements = 0;
    Variant dir;
    EXPECT_EQ(link_->GetStatus(&calc, &free_memory, &dir, &elements, &tag), S_OK) << LastError();
    std::vector<std::string> lines;
    // A directory that is not an array gives no lines, which the certificate test treats as a
    // failure.
    if (dir.AsArray())
      for (const Bstr& line : dir.AsArray()->Strings()) lines.push_back(line.Str());
    return lines;
  }
  const fs::path& dir() const { return registry_.Dir(); }

  emulink_testing::StreamRegistry registry_{QW_EMULINK_SIM_SERVER};
  const sim::ModelInfo* model_ = nullptr;
  const firmware::DefaultFirmware* files_ = nullptr;
  simtest::Firmware fw_;
  // Null when the link server runs in another process; check it before looking into the machine's
  // flash.
  std::unique_ptr<sim::Simulator> sim_;
  ComPtr<ILink> link_;
  // Must outlive clock_, which refers to it. Members are destroyed in reverse order, so keep it
  // declared first.
  platform::FakeClock fake_clock_;
  std::optional<platform::ScopedClock> clock_;
};

TEST_P(XferFirmware, TheExampleApplicationGoesInIsListedAndComesBackTheSame) {
  const fs::path app = files_->exampleApp;
  ASSERT_EQ(SendFile(app, true), S_OK) << LastError();

  double os = 0;
  std::string xml;
  ASSERT_EQ(DeviceInfo(&os, &xml), S_OK) << LastError();
  if (!K3()) {
    EXPECT_DOUBLE_EQ(os, 2.0);
  }
  EXPECT_NE(xml.find("<shortName>HELLOAPP</shortName>"), std::string::npos) << xml;

  // Sent again, it replaces itself: listed once.
  ASSERT_EQ(SendFile(app, true), S_OK) << LastError();
  ASSERT_EQ(DeviceInfo(&os, &xml), S_OK) << LastError();
  // The closing tag is left out, and the next search starts one character further on for any short
  // name at all. It therefore proves that HELLOAPP is the only application listed, not just that
  // it is listed once.
  const size_t first = xml.find("<shortName>HELLOAPP");
  ASSERT_NE(first, std::string::npos) << xml;
  EXPECT_EQ(xml.find("<shortName>", first + 1), std::string::npos) << xml;

  const fs::path back = dir() / (std::string("back") + app.extension().string());
  const HRESULT hr = Fetch(QW_FlashApp, Bstr("HELLOAPP"), back);
  ASSERT_EQ(hr, S_OK) << LastError();
  qwlink::HexPageTable sent, got;
  const qwlink::ModelProfile& profile = K3() ? qwlink::SecondModel() : qwlink::MainModel();
  // The files are compared as decoded pages, not as text, so a different split into hex records
  // does not matter.
  ASSERT_EQ(qwlink::ReadHexImage(app.string(), qwlink::kHexApplication, nullptr, sent, nullptr, profile), 0);
  ASSERT_EQ(qwlink::ReadHexImage(back.string(), qwlink::kHexApplication, nullptr, got, nullptr, profile), 0);
  ASSERT_EQ(got.Count(), 1u);
  ASSERT_TRUE(sent.pages[0] && got.pages[0]);
  EXPECT_TRUE(*sent.pages[0] == *got.pages[0]) << "the page came back as it went in";
}

TEST_P(XferFirmware, ACertificateGoesToTheCertificatePage) {
  Bytes file = qwlink::MakeFlashHeader("CERT", {2026, 1, 2, 0, 0, 0}, K3() ? 0x74 : 0x73, 0);
  file[49] = 0x25;
  // Since 7 is odd, any 256 bytes in a row are all different, so a shifted or swapped block shows
  // up: the second block starts 232 bytes on, where the value differs by 88.
  for (int i = 0; i < 300; ++i) file.push_back(static_cast<uint8_t>(i * 7 + 3));
  const fs::path path = dir() / (K3() ? "test.k3q" : "test.q5q");
  WriteFile(path, file);
  auto cert = LinkVar::New();
  cert->SetType(QW_FlashCertificate);
  cert->SetName(Bstr("CERT"));
  cert->SetFile(Bstr(path.string()));
  ASSERT_EQ(link_->SendVariable(cert.Get()), S_OK) << LastError();
  if (sim_) {
    // A page is 0x4000 bytes, so page 30 starts at 0x78000 and page 126 at 0x1F8000. The 300 bytes
    // fill one block of 232 and 68 bytes of the next, leaving 164 bytes of 0xFF up to 464.
    const uint32_t page = model_->giltChip ? 126 : 30;
    for (uint32_t i = 0; i < 464; ++i) {
      const uint8_t want = i < 300 ? file[78 + i] : 0xFF;  // two blocks of 232, the last filled
      ASSERT_EQ(sim_->m_flash.Peek(page * 0x4000 + i), want) << i;
    }
  }
  // The link goes on.
  EXPECT_EQ(StatusLines().empty(), false);
}

TEST_P(XferFirmware, TheSameVariableSentTwiceIsListedOnceWithTheSecondValue) {
  for (double value : {1.5, 2.5}) {
    auto a = LinkVar::New();
    ASSERT_EQ(a->Create(Bstr(Key()), QW_RealNum, Bstr("A"), Variant(value), 0, 0, 0), S_OK);
    ASSERT_EQ(link_->SendVariable(a.Get()), S_OK) << LastError();
  }
  int listed = 0;
  // rfind with position 0 matches only at the start of the line, so a longer name ending in A is
  // not counted.
  for (const std::string& line : StatusLines()) listed += line.rfind("A Real ", 0) == 0;
  EXPECT_EQ(listed, 1);
  // No file is set this time; the value is read from the variable itself.
  auto back = LinkVar::New();
  back->SetType(QW_RealNum);
  back->SetName(Bstr("A"));
  ASSERT_EQ(link_->GetVariable(back.Get()), S_OK) << LastError();
  Variant value;
  ASSERT_EQ(back->GetValue(&value), S_OK);
  ASSERT_TRUE(value.AsR8());
  EXPECT_DOUBLE_EQ(*value.AsR8(), 2.5);
}

// One host value and the arguments Create takes with it. For lists, rows is the number of array
// entries, so the complex list L4 has four doubles and 4 rows; the matrix gives its real shape, 2
// by 3.
struct ClassCase {
  int32_t type;
  const char* name;
  Variant value;
  int32_t rows, columns;
};

TEST_P(XferFirmware, EveryVariableClassGoesInAndComesBackTheSame) {
  const bool k3 = K3();
  const char* ext = k3 ? ".q3v" : ".q5v";
  std::vector<ClassCase> cases = {
      {QW_RealNum, "R", Variant(-6.02214076e23), 0, 0},
      {QW_RealList, "L2", Doubles({1.5, -2, 3e50}), 3, 0},
      {QW_String, "Str1", Variant(Bstr("HELLO")), 0, 0},
      {QW_Equation, "Y_1_", Variant(Bstr("2X+1")), 0, 0},
      {QW_Program, "PRG", Variant(Bstr("Disp 1")), 0, 0},
      {QW_Gdb, "GDB1", Strings({"Func"}), 1, 0},
      {QW_WindowRange, "WindowRange", Strings(std::vector<std::string>(25, "2.5")), 25, 0},
      {QW_UserZoomWin, "UserZoomWin", Strings(std::vector<std::string>(24, "-4")), 24, 0},
      {QW_TableSetup, "TableSetup", Strings({"0", "0.5"}), 2, 0},
      {QW_AppVariable, "APPV", ByteArray({1, 2, 3, 0xFF}), 0, 0},
  };
  if (k3) {
    cases.push_back({QW_CategoricalList, "L3", Strings({"RED", "BLUE"}), 2, 1});
  } else {
    cases.push_back({QW_ComplexNum, "C", Doubles({1.5, -2.25}), 2, 0});
    cases.push_back({QW_ComplexList, "L4", Doubles({1, 2, 3, 4}), 4, 0});
    cases.push_back({QW_RealMatrix, "[B]", Doubles({1, 2, 3, 4, 5, 6}), 2, 3});
  }
  std::vector<std::pair<int32_t, fs::path>> sent;
  for (size_t i = 0; i < cases.size(); ++i) {
    const ClassCase& c = cases[i];
    // The index names the file, which keeps files apart and a name such as [B] out of the path.
    sent.emplace_back(c.type, Save(c.type, c.name, c.value, c.rows, c.columns, "v" + std::to_string(i) + ext));
  }
  // The classes the host values reach no further: written as the calculator keeps them.
  Bytes picture = {0x00, 0x03};
  // The first two bytes are the little-endian length 0x0300, which is 768, and that many bytes
  // follow.
  picture.resize(2 + 768, 0x5A);
  sent.emplace_back(QW_Picture, dir() / (std::string("pic") + ext));
  WriteFile(sent.back().second, VarFile(k3, 0x07, std::string_view("\x60\x01", 2), picture));
  if (k3) {
    sent.emplace_back(QW_Fraction, dir() / "frac.q3v");
    WriteFile(sent.back().second,
              VarFile(true, 0x14, "F", {0x14, 0x80, 0x00, 0x00, 0x07, 0x00, 0x00, 0x09, 0x00}));
  } else {
    // A group (always archived): a real and a program packed together.
    const Bytes real = {0x00, 0x80, 0x31, 0x41, 0x59, 0x26, 0x53, 0x58, 0x98};
    // The packed file starts as the file of the real: 55 bytes of header and length, a 26-byte
    // entry and the sum. The sum is dropped and the program's 21-byte entry, cut free of its own
    // header and sum, is appended.
    Bytes group = VarFile(false, 0x00, "G", real);
    const Bytes program = VarFile(false, 0x05, "GP", {0x02, 0x00, 0xDE, 0x2A});
    group.erase(group.end() - 2, group.end());
    group.insert(group.end(), program.begin() + 55, program.end() - 2);
    // Taken before the new sum is added, since the length word counts entries only: 26 + 21 = 47,
    // so byte 53 becomes 0x2F and byte 54 zero.
    const uint16_t n = static_cast<uint16_t>(group.size() - 55);
    group[53] = static_cast<uint8_t>(n);
    group[54] = static_cast<uint8_t>(n >> 8);
    uint32_t sum = 0;
    for (size_t i = 55; i < group.size(); ++i) sum += group[i];
    group.insert(group.end(), {static_cast<uint8_t>(sum), static_cast<uint8_t>(sum >> 8)});
    sent.emplace_back(QW_Group, dir() / "GRP.q5g");  // a group is named by its file
    WriteFile(sent.back().second, group);
  }

  // Everything is sent before anything is fetched, so the variables must also live side by side
  // without one replacing another.
  for (const auto& [type, path] : sent) {
    SCOPED_TRACE(path.filename().string());
    ASSERT_EQ(SendFile(path), S_OK) << LastError();
  }
  for (const auto& [type, path] : sent) {
    SCOPED_TRACE(path.filename().string());
    Bstr name;
    int32_t file_type = 0;
    ASSERT_EQ(Inside(path, &name, &file_type), S_OK);
    const fs::path back = dir() / ("back " + path.filename().string());
    // Fetched under the type the case was built with; the type read from the file is not used. The
    // "back " prefix keeps the sent file intact for the comparison.
    ASSERT_EQ(Fetch(type, name, back), S_OK) << "[" << name.Str() << "] " << LastError();
    calcdbg::testing::ExpectSameVariableFile(path, back);
  }
}

// QWK5pg runs only in this process; the other two models run both ways.
INSTANTIATE_TEST_SUITE_P(Models, XferFirmware,
                         ::testing::Values(Where{"QWK5Plus", false}, Where{"QWK5pg", false}, Where{"QWK3", false},
                                           Where{"QWK5Plus", true}, Where{"QWK3", true}),
                         Name);

}  // namespace
