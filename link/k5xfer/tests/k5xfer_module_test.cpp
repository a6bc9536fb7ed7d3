// K5Xfer as a host meets it: created by ProgID from the built server library
// and driven through its interfaces against the behavioural calculator.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "idl/link.h"
#include "link/common/link_errors.h"
#include "link/files/intel_hex.h"
#include "link/hostvar/link_var.h"
#include "testsupport/temp_class_store.h"
#include "link/k5xfer/tests/link_fixture.h"
#include "link/protocol/tests/fake_calculator.h"
#include "link/protocol/tests/scripted_peer.h"
#include "link/protocol/transaction_factory.h"
#include "platform/classes.h"
#include "platform/errorinfo.h"
#include "testsupport/fake_clock.h"

namespace qwlink::testing {
namespace {

using platform::Bstr;
using platform::Variant;
namespace fs = std::filesystem;


// Whether this build's link core has the transaction kind yet.
bool HasKind(int32_t kind) {
  // Only E_NOTIMPL counts as missing. Another failure still returns true, so the calling test runs
  // and shows it instead of being skipped.
  std::unique_ptr<CLinkTransaction> t;
  auto calc = FakeCalculator::Create();
  return CreateTransaction(MainModel(), 0x73, kind, calc.Get(), t) != E_NOTIMPL;
}

// The server library is registered once for the suite, and each test creates its own link object
// from it by ProgID. That object starts without a stream, so a test that talks to a calculator
// calls SetStream first. The object goes away with its fixture, before TearDownTestSuite deletes
// the store that holds the registration.
class K5XferModule : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    store_ = new testsupport::TempClassStore("k5xfer");
    ASSERT_EQ(store_->Register(QW_K5XFER_SERVER), S_OK);
  }
  static void TearDownTestSuite() {
    delete store_;
    store_ = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(platform::CreateInstance(kK5XferProgId, &link_), S_OK);
    ASSERT_TRUE(link_);
  }
  // A description outlasts the call that set it, so it is cleared here to keep the next test from
  // reading it.
  void TearDown() override { platform::ClearErrorInfo(); }
  ComPtr<IVar> Var() { return LinkVar::New(); }

  static inline testsupport::TempClassStore* store_ = nullptr;
  // Declared before link_, so it is destroyed after it: the link object lives entirely under the
  // fake clock, and its pauses of seconds can be measured without waiting them out.
  FakeClockScope clock_;
  ComPtr<ILink> link_;
};

TEST_F(K5XferModule, ServesItsInterfacesUnderBothProgIds) {
  ComPtr<ILink> versioned;
  ASSERT_EQ(platform::CreateInstance(kK5XferProgIdVersion, &versioned), S_OK);
  CLSID clsid{};
  ASSERT_EQ(platform::ClsidFromProgId(kK5XferProgId, &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_K5Xfer);
  EXPECT_TRUE(link_.As<ILink2>());
  EXPECT_TRUE(link_.As<IVarkelLink>());
  EXPECT_TRUE(link_.As<IAdviseLog>());
  auto sei = link_.As<ISupportErrorInfo>();
  ASSERT_TRUE(sei);
  EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IID_ILink), S_OK);
  // S_FALSE is a success code as well, so the exact value is compared; a SUCCEEDED check could not
  // tell the two answers apart.
  EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IID_ILink2), S_FALSE);
}

// Takes one real number through the whole path: host variable to file, file to calculator,
// calculator to a second file. The two files are then compared, and the variable is deleted so
// that a further request has to fail.
TEST_F(K5XferModule, AVariableFileGoesToTheCalculatorAndComesBackTheSame) {
  auto calc = FakeCalculator::Create();
  ASSERT_EQ(link_->SetStream(calc.Get()), S_OK);
  const fs::path sent = store_->Dir() / "A.k5n";
  const fs::path back = store_->Dir() / "A back.k5n";
  {
    auto a = Var();
    ASSERT_EQ(a->Create(Bstr("QWK5Plus"), QW_RealNum, Bstr("A"), Variant(-12.75), 0, 0, 0), S_OK);
    a->SetFile(Bstr(sent.string()));
    a->SetTag(Bstr("sent from the test"));
    ASSERT_EQ(link_->SaveVariable(a.Get()), S_OK);
  }
  // Carries only the file and the type, so the name and value that reach the calculator have to
  // come out of the file.
  auto from_file = Var();
  from_file->SetFile(Bstr(sent.string()));
  from_file->SetType(QW_RealNum);
  ASSERT_EQ(link_->SendVariable(from_file.Get()), S_OK);
  ASSERT_EQ(calc->vars.size(), 1u);

  auto request = Var();
  request->SetType(QW_RealNum);
  request->SetName(Bstr("A"));
  request->SetFile(Bstr(back.string()));
  ASSERT_EQ(link_->GetVariable(request.Get()), S_OK);
  auto a = ReadAll(sent), b = ReadAll(back);
  ASSERT_EQ(a.size(), b.size());
  // Apart from the comment (bytes 11 to 52) the files are the same.
  std::fill(a.begin() + 11, a.begin() + 53, 0);
  // The end of the range is exclusive, so 11 to 53 blanks 42 bytes. The tag was set only on the
  // variable behind the first file; everything outside this range must match byte for byte.
  std::fill(b.begin() + 11, b.begin() + 53, 0);
  EXPECT_EQ(a, b);

  // The request still names A after the read, so it serves for the deletion and for the repeated
  // read below.
  ASSERT_EQ(link_.As<ILink2>()->DeleteVariable(request.Get()), S_OK);
  EXPECT_TRUE(calc->vars.empty());
  // Asked again, the calculator refuses, and no file is made.
  request->SetFile(Bstr((store_->Dir() / "none.k5n").string()));
  EXPECT_TRUE(FAILED(link_->GetVariable(request.Get())));
  EXPECT_FALSE(fs::exists(store_->Dir() / "none.k5n"));
}

// The calculator shows the name bytes "Y0" of an application variable as the
// equation name Y with a subscript 0; the file read back is named so.
TEST_F(K5XferModule, AnApplicationVariableNamedY0ReadsBackAsYSubscript0) {
  const fs::path file = store_->Dir() / "Y0.k5v";
  {
    auto v = Var();
    const Variant bytes(platform::SafeArray::FromBytes(std::vector<uint8_t>{1, 2, 3}));
    ASSERT_EQ(v->Create(Bstr("QWK5Plus"), QW_AppVariable, Bstr("Y0"), bytes, 0, 0, 0), S_OK);
    v->SetFile(Bstr(file.string()));
    ASSERT_EQ(link_->SaveVariable(v.Get()), S_OK);
  }
  const auto saved = ReadAll(file);
  // Makes sure the file is long enough before the name is read at offsets 60 to 67.
  ASSERT_GE(saved.size(), 55u + 15u);
  // The file keeps the plain characters Y0 padded with zeros to eight; the subscript form appears
  // only when the file is loaded. The length 8 is given because the literal contains zeros, at
  // which a plain string conversion would stop.
  EXPECT_EQ(std::string(saved.begin() + 55 + 5, saved.begin() + 55 + 13), std::string("Y0\0\0\0\0\0\0", 8));
  auto back = Var();
  back->SetFile(Bstr(file.string()));
  ASSERT_EQ(link_->LoadVariable(back.Get()), S_OK);
  Bstr name;
  back->GetName(&name);
  EXPECT_EQ(name.Str(), "Y_0_");
}

// Provokes three failures on a link without a stream. Each one replaces the description before it.
// The part before the colon names the component that was not found and is empty in the other two
// cases.
TEST_F(K5XferModule, DescriptionsReachTheCaller) {
  EXPECT_EQ(link_->SendKey(Bstr("_enter")), LINK_E_STREAM_TYPE);
  auto info = platform::GetErrorInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->description, ":The given stream type is not valid.");
  EXPECT_EQ(link_->AdviseStream(QW_SerialBlack, Bstr("COM2")), LINK_E_COMPONENT);
  info = platform::GetErrorInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->description, "QWSerialB.dll:Component not found or not valid.");
  EXPECT_EQ(link_->SetStream(nullptr), E_POINTER);
  EXPECT_EQ(platform::GetErrorInfo()->description, ":The parameter provided must not be NULL.");
}

TEST_F(K5XferModule, StatusDirectoryAndDeviceInfoOfAnEmptyCalculator) {
  if (!HasKind(KIND_DIRECTORY) || !HasKind(KIND_APP_LIST)) GTEST_SKIP() << "directory and application list kinds not in this build";
  auto calc = FakeCalculator::Create();
  calc->app_list = {0xFF};  // a list that names no application
  ASSERT_EQ(link_->SetStream(calc.Get()), S_OK);
  Bstr name;
  int32_t free_mem = 0, elements = 0;
  Variant dir;
  ASSERT_EQ(link_->GetStatus(&name, &free_mem, &dir, &elements, nullptr), S_OK);
  // With no variables stored, the directory still lists three fixed entries, WindowRange first.
  EXPECT_EQ(elements, 3);
  ASSERT_TRUE(dir.AsArray());
  EXPECT_EQ(dir.AsArray()->Strings()[0].Str(), "WindowRange WindowRange 208 RAM");
  double d = 0;
  int32_t l = 0;
  Bstr mem, code, xml;
  // The repeated d and l only provide somewhere to write, as their values are not checked. The
  // null arguments are results this caller does not ask for, and the call must still succeed.
  ASSERT_EQ(link_.As<ILink2>()->GetDeviceInfo(&d, &d, &l, &d, &l, &l, nullptr, &mem, &code, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr, &xml),
            S_OK);
  EXPECT_EQ(code.Str(), "QW-K5 Plus");
  EXPECT_EQ(mem.Str(), "24000");
  EXPECT_EQ(xml.Str(), "<xml>\n\t<AppInfoFromCalc>\n\t</AppInfoFromCalc>\n</xml>\n");

  // A variable on the calculator is listed before the fixed entries.
  auto a = Var();
  ASSERT_EQ(a->Create(Bstr("QWK5Plus"), QW_RealNum, Bstr("A"), Variant(1.5), 0, 0, 0), S_OK);
  ASSERT_EQ(link_->SendVariable(a.Get()), S_OK);
  ASSERT_EQ(link_->GetStatus(&name, &free_mem, &dir, &elements, nullptr), S_OK);
  EXPECT_EQ(elements, 4);
  // The 9 bytes missing from the 24000 are the size shown for A in its directory line.
  EXPECT_EQ(free_mem, 24000 - 9);
  EXPECT_EQ(dir.AsArray()->Strings()[0].Str(), "A Real 9 RAM");
  // A takes index 0 and moves the three fixed entries to 1 to 3, so TableSetup is now last.
  EXPECT_EQ(dir.AsArray()->Strings()[3].Str(), "TableSetup TableSetup 18 RAM");
}

// An application file of one page.
std::vector<uint8_t> AppFile() {
  // One page of 0x4000 (16384) bytes. i * 7 alone repeats every 256 bytes; adding i >> 8 shifts
  // each run by one, so byte 0 is 0 and byte 256 is 1, and data from the wrong run does not look
  // right.
  std::vector<uint8_t> page(0x4000);
  for (size_t i = 0; i < page.size(); ++i) page[i] = uint8_t(i * 7 + (i >> 8));
  const FlashPageEntry entries[] = {{128, uint32_t(page.size()), 0x4000, page}};
  std::vector<uint8_t> file;
  // EXPECT rather than ASSERT, because the fatal form returns without a value and cannot be used
  // in a function that returns one.
  EXPECT_EQ(BuildFlashAppFile("DEMOAPP", {2026, 12, 15, 1, 21, 0}, 0x73, entries, file), S_OK);
  return file;
}

TEST_F(K5XferModule, AnApplicationFromAFileIsSentBlockByBlockAndThenWaitedFor) {
  if (!HasKind(KIND_SEND_FLASH) || !HasKind(KIND_DIRECTORY)) GTEST_SKIP() << "flash image kind not in this build";
  auto calc = FakeCalculator::Create();
  ASSERT_EQ(link_->SetStream(calc.Get()), S_OK);
  const fs::path file = store_->Dir() / "demo.k5k";
  WriteAll(file, AppFile());
  auto app = Var();
  app->SetType(QW_FlashApp);
  app->SetFile(Bstr(file.string()));
  // Too old a system: refused before any block goes out.
  calc->version[1] = 13;
  EXPECT_EQ(link_->SendVariable(app.Get()), LINK_E_OS_TOO_OLD);
  EXPECT_TRUE(calc->flash.empty());
  // Only this version byte changes between the two attempts: 13 is refused and 14 is accepted,
  // which fixes the lowest system the file can go to.
  calc->version[1] = 14;
  // Read after the refused attempt, so that time spent there does not count towards the 4000 ms.
  const uint64_t start = clock_.clock.ElapsedMs();
  ASSERT_EQ(link_->SendVariable(app.Get()), S_OK);
  // The device check's own pause (1 s) and the pause after an application (3 s).
  EXPECT_GE(clock_.clock.ElapsedMs() - start, 4000u);
  // 16384 bytes in blocks of 128 make 128 blocks.
  EXPECT_EQ(calc->flash.size(), 128u);
  // Counts both attempts, so the refused one must not have left an image behind.
  EXPECT_EQ(calc->flash_images, 1);
}

}  // namespace
}  // namespace qwlink::testing
