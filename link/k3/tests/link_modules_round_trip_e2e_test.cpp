// Both link modules as a host meets them, created by ProgID from their server
// libraries, against our firmware on the simulated machine: every variable
// class of each model is saved to a file, sent from it, fetched back into a
// second file (byte for byte the first), loaded from that file and saved
// again (byte for byte once more). A group travels the same way; a flash
// application is sent from its file and fetched back into an application
// file that sends and fetches back the same.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "firmware/firmware_paths.h"
#include "idl/link.h"
#include "link/common/client_code.h"
#include "link/common/link_errors.h"
#include "link/files/intel_hex.h"
#include "link/files/var_file_format.h"
#include "link/files/var_file_handle.h"
#include "link/hostvar/link_var.h"
#include "link/common/byte_sum.h"
#include "link/protocol/tests/firmware_link.h"
#include "link/vars/flash_vars.h"
#include "link/vars/number_vars.h"
#include "platform/classes.h"
#include "platform/errorinfo.h"
#include "platform/picture.h"
#include "testsupport/temp_class_store.h"

namespace qwlink {
namespace {

using platform::Bstr;
using platform::SafeArray;
using platform::Variant;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

Bytes ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& p, const Bytes& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A variable file with its comment (which carries the time of saving) blanked.
Bytes WithoutComment(Bytes file) {
  if (file.size() >= kVarFileCommentOffset + kVarFileCommentSize)
    std::fill_n(file.begin() + kVarFileCommentOffset, kVarFileCommentSize, 0);
  return file;
}

ComPtr<IVar> Host(const char* key, int32_t type, const char* name, Variant value, int32_t rows = 0,
                  int32_t columns = 0, int32_t size = 0) {
  ComPtr<IVar> v = LinkVar::New();
  EXPECT_EQ(v->Create(Bstr(key), type, Bstr(name), std::move(value), rows, columns, size), S_OK);
  return v;
}

Variant Doubles(std::initializer_list<double> d) { return Variant(SafeArray::FromDoubles(std::vector<double>(d))); }
Variant Texts(std::initializer_list<const char*> t) {
  std::vector<Bstr> b;
  for (const char* s : t) b.emplace_back(s);
  return Variant(SafeArray::FromStrings(b));
}
Variant ByteArray(const Bytes& b) { return Variant(SafeArray::FromBytes(b)); }

Variant Picture() {
  Bytes bits(768);
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = uint8_t(i % 12 == 0 ? 0xF0 : i / 12 == 5 ? 0xFF : 0);
  ComPtr<IPicture> picture = platform::CreateMonochromePicture(96, 64, bits);
  return Variant(picture.As<IDispatch>());
}

// What a variable brings with it, as a host reads it after LoadVariable.
struct HostView {
  int32_t type = 0;
  std::string name;
  Variant value;
  int32_t rows = 0, columns = 0;
  int32_t locked = 0;
};

HostView View(IVar& v) {
  HostView h;
  v.GetType(&h.type);
  Bstr name;
  v.GetName(&name);
  h.name = name.Str();
  v.GetValue(&h.value);
  v.GetDim(&h.rows, &h.columns);
  v.IsVarLocked(&h.locked);
  // A picture object is compared by its bits.
  if (IDispatch* d = h.value.AsDispatch()) {
    ComPtr<IPicture> picture;
    if (SUCCEEDED(d->QueryInterface(IPicture::iid, picture.PutVoid())))
      h.value = Variant(SafeArray::FromBytes(platform::StretchToMonochrome(picture.Get(), 96, 64)));
  }
  return h;
}

// One variable class: the host variable it starts as (type, name, value,
// rows, columns, size, locked), or, for a class whose host form takes no
// value, the file it starts as.
struct Row {
  int32_t type;
  const char* name;
  Variant value;
  int32_t rows = 0;
  int32_t columns = 0;
  int32_t size = 0;
  bool locked = false;  // a protected program: sent and asked for locked
  Bytes (*file)() = nullptr;
  // What SaveVariable answers for the loaded host variable: a fraction's
  // host form carries no value the module takes (name only), so there is
  // nothing to save.
  HRESULT save_again = S_OK;
};

struct Model {
  const char* key;
  const char* progId;
  std::vector<Row> (*rows)();
};

// The classes both models have.
std::vector<Row> SharedRows() {
  return {
      {QW_RealNum, "A", Variant(-12.75)},
      {QW_RealList, "L_1_", Doubles({1, 2.5, -3e10}), 3},
      {QW_Equation, "Y_1_", Variant(Bstr("2X+1"))},
      {QW_String, "Str1", Variant(Bstr("HELLO"))},
      {QW_Program, "PRGM", Variant(Bstr("Disp \"HI\""))},
      {QW_Picture, "Pic1", Picture()},
      {QW_Gdb, "GDB1",
       Texts({"1", "", "", "Function", "-10", "10", "1", "-5", "5", "2", "", "", "0", "", "1", "1", "True",
              "NormLine", "X", "", "", "", ""}),
       23},
      {QW_AppVariable, "APPV", ByteArray({1, 2, 3, 0xFF}), 0, 0, 4},
  };
}

std::vector<Row> MainRows() {
  std::vector<Row> rows = SharedRows();
  const Row own[] = {
      {QW_RealList, "ABC", Doubles({4, 5}), 2},
      {QW_RealMatrix, "[B]", Doubles({1, 2, 3, 4, 5, 6}), 2, 3},
      {QW_Program, "SECRET", Variant(Bstr("Disp 42")), 0, 0, 0, true},
      {QW_ComplexNum, "Z", Doubles({1.5, -2.25}), 2},
      {QW_ComplexList, "CPL", Doubles({1, 2, 3, 4}), 4},
  };
  rows.insert(rows.end(), std::begin(own), std::end(own));
  return rows;
}

// The QW-K3's fraction takes no value from a host: its file is made from the
// calculator's bytes for 2 7/9.
Bytes FractionFile() {
  CFractionVar f(SecondModel());
  EXPECT_EQ(f.SetNameText("F"), S_OK);
  EXPECT_EQ(f.SetData(Bytes{0x15, 0x80, 0x00, 0x20, 0x00, 0x70, 0x00, 0x09, 0x00}), S_OK);
  MemoryFile out;
  EXPECT_EQ(f.Save(out), S_OK);
  return out.bytes();
}

std::vector<Row> SecondRows() {
  std::vector<Row> rows = SharedRows();
  const Row own[] = {
      {QW_Constant, "C2", Variant(Bstr("3"))},
      {QW_K3Last, "SECRET", Variant(Bstr("Disp 42")), 0, 0, 0, true},
      {QW_CategoricalList, "CAT", Texts({"RED", "BLUE"}), 2, 1},
      {QW_Fraction, "F", Variant(), 0, 0, 0, false, &FractionFile, LINK_E_NO_HEADER},
  };
  rows.insert(rows.end(), std::begin(own), std::end(own));
  return rows;
}

const Model kMain{"QWK5Plus", kK5XferProgId, &MainRows};
const Model kSecond{"QWK3", kK3XferProgId, &SecondRows};

class LinkModulesRoundTrip : public testing::FirmwareLink {
 protected:
  static void SetUpTestSuite() {
    // The built-in privileged code: no site settings file.
    ::setenv("QW_LINK_SETTINGS", "/nonexistent/qw-link.conf", 1);
    store_ = new testsupport::TempClassStore("roundtrip");
    ASSERT_EQ(store_->Register(QW_K5XFER_SERVER), S_OK);
    ASSERT_EQ(store_->Register(QW_K3XFER_SERVER), S_OK);
  }
  static void TearDownTestSuite() {
    delete store_;
    store_ = nullptr;
    ::unsetenv("QW_LINK_SETTINGS");
  }
  void SetUp() override {
    FirmwareLink::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(platform::CreateInstance(Which().progId, &link_), S_OK);
    ASSERT_TRUE(link_);
    const ClientCode c = DefaultClientCode();
    ASSERT_EQ(link_->AdviseModule(int32_t(c[0]), int32_t(c[1]), int32_t(c[2]), int32_t(c[3])), S_OK);
    ASSERT_EQ(link_->SetStream(stream_.Get()), S_OK);
    dir_ = fs::temp_directory_path() / ("qw-roundtrip-" + std::to_string(::getpid()) + "-" + Which().key);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    link_.Reset();
    platform::ClearErrorInfo();
    fs::remove_all(dir_);
    FirmwareLink::TearDown();
  }
  const Model& Which() const { return std::string_view(GetParam()) == "QWK3" ? kSecond : kMain; }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Described() const {
    auto info = platform::GetErrorInfo();
    return info ? info->description : std::string();
  }

  // Saves, sends, fetches back, loads and saves again; each file is
  // compared with the one before it.
  void RoundTrip(const Row& row, const std::string& stem) {
    SCOPED_TRACE(stem);
    const std::string a = Path(stem + ".a"), b = Path(stem + ".b"), c = Path(stem + ".c");
    if (row.file) {
      WriteFile(a, row.file());
    } else {
      ComPtr<IVar> v = Host(Which().key, row.type, row.name, row.value, row.rows, row.columns, row.size);
      if (row.locked) v->LockVar();
      v->SetFile(Bstr(a));
      ASSERT_EQ(link_->SaveVariable(v.Get()), S_OK) << Described();
    }
    ComPtr<IVar> sent = LinkVar::New();
    sent->SetType(row.type);
    sent->SetFile(Bstr(a));
    ASSERT_EQ(link_->SendVariable(sent.Get()), S_OK) << Described();

    ComPtr<IVar> back = LinkVar::New();
    back->SetType(row.type);
    back->SetName(Bstr(row.name));
    if (row.locked) back->LockVar();
    back->SetFile(Bstr(b));
    ASSERT_EQ(link_->GetVariable(back.Get()), S_OK) << Described();
    EXPECT_EQ(WithoutComment(ReadFile(b)), WithoutComment(ReadFile(a)));

    ComPtr<IVar> from_a = LinkVar::New(), from_b = LinkVar::New();
    from_a->SetFile(Bstr(a));
    from_b->SetFile(Bstr(b));
    ASSERT_EQ(link_->LoadVariable(from_a.Get()), S_OK) << Described();
    ASSERT_EQ(link_->LoadVariable(from_b.Get()), S_OK) << Described();
    const HostView va = View(*from_a), vb = View(*from_b);
    EXPECT_EQ(vb.type, va.type);
    EXPECT_EQ(vb.name, va.name);
    EXPECT_TRUE(vb.value == va.value);
    EXPECT_EQ(vb.rows, va.rows);
    EXPECT_EQ(vb.columns, va.columns);
    EXPECT_EQ(vb.locked, va.locked);

    from_b->SetFile(Bstr(c));
    ASSERT_EQ(link_->SaveVariable(from_b.Get()), row.save_again) << Described();
    if (row.save_again == S_OK) EXPECT_EQ(ReadFile(c), ReadFile(b));
    else EXPECT_FALSE(fs::exists(c));
  }

  static inline testsupport::TempClassStore* store_ = nullptr;
  ComPtr<ILink> link_;
  fs::path dir_;
};

TEST_P(LinkModulesRoundTrip, EveryVariableClassGoesAndComesBackByteForByte) {
  int n = 0;
  for (const Row& row : Which().rows()) RoundTrip(row, std::to_string(n++) + "-" + std::to_string(row.type));
}

class GroupRoundTrip : public LinkModulesRoundTrip {};  // the main model: the QW-K3 has no groups

// A variable file of a group of two reals.
Bytes TwoRealGroupFile() {
  const auto entry = [](char name, uint8_t value) {
    Bytes e = {13, 0, 9, 0, 0x00, uint8_t(name), 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 9, 0};
    const Bytes real = {0x00, 0x80, value, 0, 0, 0, 0, 0, 0};
    e.insert(e.end(), real.begin(), real.end());
    return e;
  };
  Bytes entries = entry('A', 0x20);
  const Bytes second = entry('B', 0x35);
  entries.insert(entries.end(), second.begin(), second.end());
  Bytes file = NewVarFileHeader(MainModel());
  file[kVarFileEntriesLengthOffset] = uint8_t(entries.size());
  file[kVarFileEntriesLengthOffset + 1] = uint8_t(entries.size() >> 8);
  file.insert(file.end(), entries.begin(), entries.end());
  const uint16_t sum = ByteSum(entries);
  file.push_back(uint8_t(sum));
  file.push_back(uint8_t(sum >> 8));
  return file;
}

// The file loads into a host variable, which saves the same file; sent, the
// calculator keeps the group (named by the file's name), and fetched back it
// is that file.
TEST_P(GroupRoundTrip, AGroupGoesAndComesBackByteForByte) {
  RoundTrip({QW_Group, "GRP", Variant(), 0, 0, 0, false, &TwoRealGroupFile}, "GRP");
}

// An application file of one page.
// The example application our firmware build makes: a real one, whose
// header inside its page names it, so the calculator finds it when asked.
Bytes AppFile(std::string_view model_key) {
  const firmware::DefaultFirmware* fw = firmware::FindDefaultFirmware(model_key);
  EXPECT_NE(fw, nullptr);
  return fw ? ReadFile(std::string(fw->exampleApp)) : Bytes{};
}

// Sent from its file, the application is fetched back into an application
// file that reads as the same application, and that file sends and fetches
// back byte for byte.
TEST_P(LinkModulesRoundTrip, AFlashApplicationGoesAndComesBack) {
  const std::string a = Path("HELLOAPP.app"), b = Path("HELLOAPP.b"), c = Path("HELLOAPP.c");
  WriteFile(a, AppFile(GetParam()));
  ComPtr<IVar> sent = LinkVar::New();
  sent->SetMemoryType(0x80);
  sent->SetType(QW_FlashApp);
  sent->SetName(Bstr("HELLOAPP"));
  sent->SetFile(Bstr(a));
  const HRESULT send = link_->SendVariable(sent.Get());
  ASSERT_EQ(send, S_OK) << Described();

  ComPtr<IVar> back = LinkVar::New();
  back->SetType(QW_FlashApp);
  back->SetName(Bstr("HELLOAPP"));
  back->SetFile(Bstr(b));
  const HRESULT get = link_->GetVariable(back.Get());
  ASSERT_EQ(get, S_OK) << Described();

  // The same application: the pages read from both files are the same (the
  // calculator hands every page back whole, in blocks of its own size).
  HexPageTable sent_pages, back_pages;
  ASSERT_EQ(ReadHexImage(a, kHexApplication, nullptr, sent_pages, nullptr, Profile()), 0);
  ASSERT_EQ(ReadHexImage(b, kHexApplication, nullptr, back_pages, nullptr, Profile()), 0);
  ASSERT_EQ(back_pages.Count(), sent_pages.Count());
  for (size_t i = 0; i < sent_pages.pages.size(); ++i) {
    ASSERT_EQ(!sent_pages.pages[i], !back_pages.pages[i]) << "page " << i;
    if (sent_pages.pages[i]) EXPECT_TRUE(*sent_pages.pages[i] == *back_pages.pages[i]) << "page " << i;
  }
  Bstr name;
  int32_t type = 0;
  ASSERT_EQ(link_->GetInfoInsideFile(Bstr(b), &name, &type), S_OK);
  EXPECT_EQ(type, QW_FlashApp);

  // The fetched file sends and comes back the same.
  sent->SetFile(Bstr(b));
  ASSERT_EQ(link_->SendVariable(sent.Get()), S_OK) << Described();
  back->SetFile(Bstr(c));
  ASSERT_EQ(link_->GetVariable(back.Get()), S_OK) << Described();
  EXPECT_EQ(ReadFile(c), ReadFile(b));
}

// The other family's example application and program, as our firmware's
// build writes them: each module refuses them before anything goes over the
// link, with the code of a file that is not its own and a text that names
// the file and says why. The QW-K3 names any flash file by its first pair,
// so it tells an application's name and type and refuses it when sent.
TEST_P(LinkModulesRoundTrip, TheOtherFamilysFilesAreRefusedSayingWhy) {
  const char* other = std::string_view(GetParam()) == "QWK3" ? "QWK5Plus" : "QWK3";
  const std::string app(firmware::FindDefaultFirmware(other)->exampleApp);
  const std::string program(firmware::FindDefaultFirmware(other)->exampleProgram);
  const std::string flash_text = app + ":The flash file is for another calculator model.";
  const std::string var_text = program + ":The variable file is for another calculator model.";
  const bool k3 = std::string_view(GetParam()) == "QWK3";
  constexpr std::string_view kInfo = "GetInfoInsideFile", kSend = "SendVariable", kLoad = "LoadVariable";
  struct Case {
    const std::string& file;
    int32_t type;  // what the file holds, as the sender gives it
    std::string_view call;
    HRESULT result;
    std::string description;
  };
  const Case cases[] = {
      {app, QW_FlashApp, kInfo, k3 ? S_OK : LINK_E_NOT_VAR_FILE, k3 ? "" : flash_text},
      {app, QW_FlashApp, kSend, LINK_E_NOT_VAR_FILE, flash_text},
      {app, QW_FlashApp, kLoad, LINK_E_NOT_VAR_FILE, flash_text},
      {program, QW_Program, kInfo, LINK_E_NOT_VAR_FILE, var_text},
      {program, QW_Program, kSend, LINK_E_NOT_VAR_FILE, var_text},
      {program, QW_Program, kLoad, LINK_E_NOT_VAR_FILE, var_text},
  };
  const auto listed = [&] {
    Bstr calc, tag;
    int32_t free_memory = 0, elements = 0;
    Variant dir;
    EXPECT_EQ(link_->GetStatus(&calc, &free_memory, &dir, &elements, &tag), S_OK) << Described();
    return std::make_pair(free_memory, elements);
  };
  const auto before = listed();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " " + c.file);
    platform::ClearErrorInfo();
    HRESULT hr = E_UNEXPECTED;
    if (c.call == kInfo) {
      Bstr name;
      int32_t type = 0;
      hr = link_->GetInfoInsideFile(Bstr(c.file), &name, &type);
      if (SUCCEEDED(hr)) EXPECT_EQ(type, c.type);
    } else {
      ComPtr<IVar> v = LinkVar::New();
      v->SetType(c.type);
      v->SetName(Bstr("HELLO"));
      v->SetFile(Bstr(c.file));
      hr = c.call == kSend ? link_->SendVariable(v.Get()) : link_->LoadVariable(v.Get());
    }
    EXPECT_EQ(hr, c.result);
    EXPECT_EQ(Described(), c.description);
  }
  EXPECT_EQ(listed(), before);
}

INSTANTIATE_TEST_SUITE_P(MainModel, GroupRoundTrip, ::testing::Values("QWK5Plus"),
                         [](const auto& info) { return std::string(info.param); });
INSTANTIATE_TEST_SUITE_P(BothModels, LinkModulesRoundTrip, ::testing::Values("QWK5Plus", "QWK3"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace qwlink
