// What K3Xfer reads out of files: the QW-K3's type bytes, its names, its flash
// files, and a file load. The files are written by our own writers (variable
// classes, the file header, the flash-file builder) and changed where a case
// needs it.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "idl/var.h"
#include "link/common/link_errors.h"
#include "link/files/intel_hex.h"
#include "link/files/var_file_format.h"
#include "link/hostvar/link_var.h"
#include "link/k3/k3_link_model.h"
#include "link/object/link_files.h"
#include "link/object/link_object.h"
#include "link/common/byte_sum.h"
#include "link/vars/number_vars.h"
#include "link/vars/byte_vars.h"
#include "link/vars/text_vars.h"
#include "link/vars/var_factory.h"
#include "platform/files.h"

namespace qwlink::testing {
namespace {

using platform::Bstr;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

const Bytes kRealTwo = {0x00, 0x80, 0x20, 0, 0, 0, 0, 0, 0};  // 2.0
const Bytes kSevenNinths = {0x14, 0x80, 0x00, 0x00, 0x07, 0x00, 0x00, 0x09, 0x00};

// One QW-K3 entry: 13-byte header, the data size again, the data.
Bytes Entry(uint8_t type, Bytes name, const Bytes& data) {
  name.resize(8, 0);
  Bytes e = {11, 0, uint8_t(data.size()), uint8_t(data.size() >> 8), type};
  e.insert(e.end(), name.begin(), name.end());
  e.insert(e.end(), {uint8_t(data.size()), uint8_t(data.size() >> 8)});
  e.insert(e.end(), data.begin(), data.end());
  return e;
}

// The model's own file header around `entries`, with their length and sum.
Bytes VarFile(const Bytes& entries, std::string_view signature = "**QWK3**") {
  Bytes f = NewVarFileHeader(SecondModel());
  std::copy(signature.begin(), signature.end(), f.begin());
  f[kVarFileEntriesLengthOffset] = uint8_t(entries.size());
  f[kVarFileEntriesLengthOffset + 1] = uint8_t(entries.size() >> 8);
  f.insert(f.end(), entries.begin(), entries.end());
  const uint16_t sum = ByteSum(entries);
  f.insert(f.end(), {uint8_t(sum), uint8_t(sum >> 8)});
  return f;
}

// The entries of a file written by a variable class.
Bytes EntriesOf(const Bytes& file) {
  const size_t n = size_t(file.at(53)) | size_t(file.at(54)) << 8;
  return Bytes(file.begin() + 55, file.begin() + 55 + std::ptrdiff_t(n));
}

// A flash file of one application for `device`, from our builder.
Bytes FlashApp(std::string_view name, uint8_t device) {
  FlashPageEntry page;
  page.block_address = 0x004000;
  page.buffer = {0x80, 0x0F, 0, 0, 0, 0x20, 0x80, 0x12, 0x01, 0x04, 0x80, 0x40, 'T', 'O', 'O', 'L'};
  page.byte_count = uint32_t(page.buffer.size());
  Bytes file;
  EXPECT_EQ(BuildFlashAppFile(name, {2026, 1, 1, 0, 0, 0}, device, std::span(&page, 1), file), S_OK);
  return file;
}

// Identification as the QW-K3's link object runs it, on bytes in memory.
HRESULT Identify(const Bytes& bytes, FileIdentity& id) {
  platform::UniqueFd fd(::memfd_create("k3-file", MFD_CLOEXEC));
  if (!fd || !platform::WriteAll(fd.Get(), std::span(bytes), "k3-file").ok()) return E_FAIL;
  return IdentifyFile(SecondModel(), K3LinkModel().fileTypes, fd.Get(), id);
}

// Type byte to host type, as the QW-K3's files use them; every other byte is
// not a variable of this model.
TEST(K3FileIdentity, EveryTypeByteOfASingleEntry) {
  const std::map<uint8_t, int32_t> rows = {
      {0x00, QW_RealNum},      {0x01, QW_RealList},    {0x03, QW_Equation},     {0x0B, QW_Equation},
      {0x04, QW_String},       {0x05, QW_Program},     {0x06, QW_Program},      {0x07, QW_Picture},
      {0x08, QW_Gdb},          {0x0C, QW_ComplexNum},  {0x0D, QW_CategoricalList}, {0x0F, QW_WindowRange},
      {0x10, QW_UserZoomWin},  {0x11, QW_TableSetup},  {0x14, QW_Fraction},     {0x15, QW_Fraction},
      {0x16, QW_Fraction},     {0x17, QW_Fraction},    {0x1A, QW_AppVariable},  {0x26, QW_IDList},
  };
  for (int b = 0; b < 256; ++b) {
    const uint8_t type = uint8_t(b);
    SCOPED_TRACE(::testing::Message() << "type byte 0x" << std::hex << b);
    FileIdentity id;
    const HRESULT hr = Identify(VarFile(Entry(type, {'A'}, kRealTwo)), id);
    const auto row = rows.find(type);
    if (row == rows.end()) {
      EXPECT_EQ(hr, LINK_E_NOT_VAR_FILE);
      continue;
    }
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(id.dataType, row->second);
    EXPECT_EQ(id.typeId, 0x740000u | type);
    EXPECT_FALSE(id.flash);
  }
}

TEST(K3FileIdentity, SignaturesSeveralEntriesAndConstants) {
  const struct {
    const char* what;
    Bytes file;
    HRESULT result;
    int32_t type;
    uint32_t typeId;
  } cases[] = {
      {"QW-K3 file", VarFile(Entry(0x00, {'A'}, kRealTwo)), S_OK, QW_RealNum, 0x740000},
      {"main model's file", VarFile(Entry(0x00, {'A'}, kRealTwo), "**QWK5F*"), LINK_E_NOT_VAR_FILE, 0, 0},
      {"older main form", VarFile(Entry(0x00, {'A'}, kRealTwo), "**QWK5**"), LINK_E_NOT_VAR_FILE, 0, 0},
      {"oldest main form", VarFile(Entry(0x00, {'A'}, kRealTwo), "**QWK2**"), LINK_E_NOT_VAR_FILE, 0, 0},
      // No group files here: several entries get a type id no class has, even
      // when the first is a fraction whose byte is the main model's group.
      {"two entries", VarFile([] {
         Bytes e = Entry(0x17, {'A'}, kSevenNinths), b = Entry(0x00, {'B'}, kRealTwo);
         e.insert(e.end(), b.begin(), b.end());
         return e;
       }()),
       S_OK, QW_Group, 0x740099},
      {"Y1", VarFile(Entry(0x03, {0x5E, 0x10}, {1, 0, 0x31})), S_OK, QW_Equation, 0x740003},
      {"C1", VarFile(Entry(0x03, {0x5E, 0x80}, {1, 0, 0x31})), S_OK, QW_Constant, 0x740003},
      {"C4", VarFile(Entry(0x0B, {0x5E, 0x83}, {1, 0, 0x31})), S_OK, QW_Constant, 0x74000B},
      {"past C4", VarFile(Entry(0x03, {0x5E, 0x84}, {1, 0, 0x31})), S_OK, QW_Equation, 0x740003},
      {"short", [] { Bytes f = VarFile(Entry(0x00, {'A'}, kRealTwo)); f.resize(59); return f; }(), E_ACCESSDENIED,
       0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FileIdentity id;
    ASSERT_EQ(Identify(c.file, id), c.result);
    if (c.result != S_OK) continue;
    EXPECT_EQ(id.dataType, c.type);
    EXPECT_EQ(id.typeId, c.typeId);
  }
}

TEST(K3FileIdentity, AFlashFilesTypeIsItsFirstPairsWhateverTheDevice) {
  const struct {
    const char* what;
    Bytes file;
    int32_t type;
    uint32_t typeId;
  } cases[] = {
      {"QW-K3 application", FlashApp("Tools", 0x74), QW_FlashApp, 0x24},
      // The pairs are not searched: a main-model file is read all the same...
      {"main model's application", FlashApp("Tools", 0x73), QW_FlashApp, 0x24},
      // ...and only the first pair counts, though a later one names the QW-K3.
      {"first pair base code", [] {
         Bytes f = FlashApp("Tools", 0x73);
         f[48] = 0x73, f[49] = 0x23, f[50] = 0x74, f[51] = 0x24;
         return f;
       }(),
       QW_BaseCode, 0x23},
      {"certificate", [] { Bytes f = FlashApp("Cert", 0x74); f[49] = 0x25; return f; }(), QW_FlashCertificate, 0x25},
      // A type byte without a row leaves the value unset.
      {"unknown type", [] { Bytes f = FlashApp("Tools", 0x74); f[49] = 0x42; return f; }(), QW_Null, 0x42},
      // Several applications keep the main model's group id in both modules.
      {"two applications", [] { Bytes f = FlashApp("One", 0x74), g = FlashApp("Two", 0x74);
                                 f.insert(f.end(), g.begin(), g.end());
                                 return f; }(),
       QW_Group, 0x730017},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FileIdentity id;
    ASSERT_EQ(Identify(c.file, id), S_OK);
    EXPECT_TRUE(id.flash);
    EXPECT_EQ(id.dataType, c.type);
    EXPECT_EQ(id.typeId, c.typeId);
  }
}

class K3Files : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qw-k3f-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Put(const char* name, const Bytes& bytes) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p.string();
  }
  // Writes `var` as a variable file the way SaveVariable does and reads it back.
  Bytes Saved(CCalcVar& var) {
    const std::string path = (dir_ / "saved.k3").string();
    EXPECT_EQ(WriteOutputFile(path, var), S_OK);
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  struct Info {
    HRESULT hr;
    std::string name;
    int32_t type;
  };
  Info InfoOf(const std::string& path) {
    Bstr name("untouched");
    int32_t type = -1;
    const HRESULT hr = link_->GetInfoInsideFile(Bstr(path), &name, &type);
    return {hr, name.Str(), type};
  }

  fs::path dir_;
  ComPtr<CLinkObject> link_ = CLinkObject::Create(K3LinkModel());
};

TEST_F(K3Files, GetInfoInsideFileNamesWhatIsInside) {
  CRealVar real(SecondModel());
  ASSERT_EQ(real.Init("A", 2.0), S_OK);
  const Bytes real_file = Saved(real);
  CEquationVar constant(SecondModel());
  ASSERT_EQ(constant.Init("C3", "2"), S_OK);
  CAppVariableVar appv(SecondModel());
  const Bytes appv_bytes = {1, 2, 3};
  ASSERT_EQ(appv.Init("MYDATA", std::span<const uint8_t>(appv_bytes)), S_OK);
  CRealListVar list(SecondModel());
  const double values[] = {1.0, 2.0};
  ASSERT_EQ(list.Init("L_3_", std::span<const double>(values)), S_OK);
  Bytes several = EntriesOf(Saved(list));
  const Bytes second = EntriesOf(real_file);
  several.insert(several.end(), second.begin(), second.end());
  Bytes bad_sum = real_file;
  bad_sum.back() ^= 0x01;
  Bytes two_apps = FlashApp("One", 0x74);
  const Bytes app_two = FlashApp("Two", 0x74);
  two_apps.insert(two_apps.end(), app_two.begin(), app_two.end());

  const struct {
    const char* file;
    Bytes bytes;
    Info expected;
  } cases[] = {
      {"A.k3n", real_file, {S_OK, "A", QW_RealNum}},
      // The QW-K3 takes the file as it is: a wrong sum is still named.
      {"Sum.k3n", bad_sum, {S_OK, "A", QW_RealNum}},
      {"C3.k3y", Saved(constant), {S_OK, "C3", QW_Constant}},
      {"Appv.k3v", Saved(appv), {S_OK, std::string("MYDATA\0\0", 8), QW_AppVariable}},
      // Several entries: the first entry's name in this model's tokens (the
      // main model's would read 5D 03 as its fourth list), never the file's.
      {"Group_1.k3g", VarFile(several), {S_OK, "L_3_", QW_Group}},
      // The name field as the header's length byte gives it (8).
      {"Tools.k3k", FlashApp("Tools", 0x74), {S_OK, std::string("Tools\0\0\0", 8), QW_FlashApp}},
      {"Apps_2.k3k", two_apps, {S_OK, "Apps_2", QW_Group}},
      {"A.k5n", VarFile(EntriesOf(real_file), "**QWK5F*"), {LINK_E_NOT_VAR_FILE, "untouched", -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Info got = InfoOf(Put(c.file, c.bytes));
    EXPECT_EQ(got.hr, c.expected.hr);
    EXPECT_EQ(got.name, c.expected.name);
    EXPECT_EQ(got.type, c.expected.type);
  }
  EXPECT_EQ(InfoOf((dir_ / "missing.k3n").string()).hr, LINK_E_FILE_OPEN);
}

TEST_F(K3Files, GetInfoInsideFileIdentifiesOnlyForWhatIsAsked) {
  const std::string text = Put("notes.txt", Bytes(100, 'x'));
  const std::string app = Put("Tools.k3k", FlashApp("Tools", 0x74));
  // Nothing asked: the file is only opened.
  EXPECT_EQ(link_->GetInfoInsideFile(Bstr(text), nullptr, nullptr), S_OK);
  int32_t type = -1;
  EXPECT_EQ(link_->GetInfoInsideFile(Bstr(text), nullptr, &type), LINK_E_NOT_VAR_FILE);
  // The name alone still depends on the kind of file, so it is identified.
  Bstr name;
  EXPECT_EQ(link_->GetInfoInsideFile(Bstr(text), &name, nullptr), LINK_E_NOT_VAR_FILE);
  ASSERT_EQ(link_->GetInfoInsideFile(Bstr(app), &name, nullptr), S_OK);
  EXPECT_EQ(name.Str(), std::string("Tools\0\0\0", 8));
}

TEST_F(K3Files, ALoadNamesAnUnnamedHostVariable) {
  CRealVar real(SecondModel());
  ASSERT_EQ(real.Init("B", 2.0), S_OK);
  ComPtr<IVar> host = LinkVar::New();
  ASSERT_EQ(host->SetFile(Bstr(Put("B.k3n", Saved(real)))), S_OK);
  std::unique_ptr<CCalcVar> var;
  ASSERT_EQ(LoadFileIntoVariable(SecondModel(), K3LinkModel().fileTypes, host.Get(), var), S_OK);
  Bstr name;
  host->GetName(&name);
  EXPECT_EQ(name.Str(), "B");
  int32_t type = 0;
  host->GetType(&type);
  EXPECT_EQ(type, QW_RealNum);
}

TEST_F(K3Files, ALoadGivesConstantsAndFractionsTheirOwnTypes) {
  CEquationVar constant(SecondModel());
  ASSERT_EQ(constant.Init("C2", "5"), S_OK);
  ComPtr<IVar> c = LinkVar::New();
  c->SetFile(Bstr(Put("C2.k3y", Saved(constant))));
  std::unique_ptr<CCalcVar> loaded;
  ASSERT_EQ(LoadFileIntoVariable(SecondModel(), K3LinkModel().fileTypes, c.Get(), loaded), S_OK);
  int32_t type = 0;
  c->GetType(&type);
  EXPECT_EQ(type, QW_Constant);
  EXPECT_EQ(loaded->GetTypeName(), "Constant");
  // Constants are for privileged clients only.
  EXPECT_EQ(link_->LoadVariable(c.Get()), E_ACCESSDENIED);

  // A fraction whose type byte is 0x17 is a fraction, not a group: a host
  // name that a group would have cut to "THETA" stays as it is.
  std::unique_ptr<CCalcVar> fraction;
  ASSERT_EQ(CreateVarForType(SecondModel(), 0x74, 0x17, fraction), S_OK);
  ASSERT_TRUE(fraction);
  ASSERT_EQ(fraction->SetNameText("F"), S_OK);
  ASSERT_EQ(fraction->SetData(kSevenNinths), S_OK);
  ComPtr<IVar> f = LinkVar::New();
  f->SetFile(Bstr(Put("F.k3n", Saved(*fraction))));
  f->SetName(Bstr("_theta_"));
  ASSERT_EQ(link_->LoadVariable(f.Get()), S_OK);
  f->GetType(&type);
  EXPECT_EQ(type, QW_Fraction);
  Bstr name;
  f->GetName(&name);
  EXPECT_EQ(name.Str(), "_theta_");
  platform::Variant value;
  f->GetValue(&value);
  ASSERT_TRUE(value.AsBstr());
  EXPECT_EQ(value.AsBstr()->Str(), "7/9");
}

TEST_F(K3Files, LoadVariableRefusesSeveralEntriesAndFlashFiles) {
  Bytes two = Entry(0x00, {'A'}, kRealTwo);
  const Bytes b = Entry(0x00, {'B'}, kRealTwo);
  two.insert(two.end(), b.begin(), b.end());
  for (const auto& [file, bytes, type] :
       {std::tuple{"two.k3n", VarFile(two), QW_Group}, std::tuple{"Tools.k3k", FlashApp("Tools", 0x74), QW_FlashApp}}) {
    SCOPED_TRACE(file);
    ComPtr<IVar> v = LinkVar::New();
    v->SetFile(Bstr(Put(file, bytes)));
    EXPECT_EQ(link_->LoadVariable(v.Get()), LINK_E_NOT_VAR_FILE);
    int32_t got = 0;
    v->GetType(&got);
    EXPECT_EQ(got, type);  // set before the refusal, as the file says
  }
}

}  // namespace
}  // namespace qwlink::testing
