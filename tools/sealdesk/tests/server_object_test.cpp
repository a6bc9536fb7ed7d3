// The server library as the dialog reaches it: registered in a class store,
// created by ProgID, every member called by dispatch id through SignDriver;
// and the driver with no server, and the result texts the dialog shows.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/classes.h"
#include "platform/variant.h"
#include "tools/sealdesk/result_text.h"
#include "tools/sealdesk/sign_codes.h"
#include "tools/sealdesk/sign_driver.h"
#include "tools/sealdesk/tests/sealdesk_fixtures.h"

namespace sealdesk {
namespace {

using namespace sealdesk_test;
namespace fs = std::filesystem;
using platform::Variant;

// A class store and a configuration folder of the test's own.
class ServerObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QW_CLASS_REGISTRY", (dir_ / "classes.reg").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    // Both variables are set before registration, so the class store and the folder list land in
    // the temporary folder and not among the user's own files.
    ASSERT_EQ(platform::RegisterServerLibrary(SEALDESK_SERVER), S_OK);
  }
  void TearDown() override {
    // The driver lets go of its object first, because a library that still serves an object does
    // not count as unused.
    driver_.Release();
    platform::FreeUnusedLibraries();
    ::unsetenv("QW_CLASS_REGISTRY");
  }

  TempDir dir_;
  SignDriver driver_;
};

TEST_F(ServerObjectTest, TheDialogsCallsPadSignDetectAndKeepFolders) {
  ASSERT_EQ(driver_.Create(), S_OK);
  ASSERT_TRUE(driver_.IsCreated());
  const fs::path keys = dir_ / "keys", app = dir_ / "app.hex";
  fs::create_directory(keys);
  // The name matches the key id 01 04 that DemoApp puts in the header; detection finds the file by
  // that name.
  WriteFile(keys / "0104.key", KeyText(2));
  WriteFile(app, DemoApp());

  // The trailing slash is dropped on the way in, so the same folder without it is a duplicate and
  // is refused.
  EXPECT_TRUE(driver_.AddSearchDir(keys.string() + "/"));
  EXPECT_FALSE(driver_.AddSearchDir(keys.string()));
  EXPECT_EQ(driver_.GetSearchDir(0), keys.string());
  EXPECT_EQ(driver_.GetSearchDir(1), "");
  EXPECT_EQ(driver_.DetectKeyFile(app.string()), (keys / "0104.key").string());

  driver_.SetMode(kModeFill);
  const std::string out = driver_.GetOutputFile(app.string());
  EXPECT_EQ(out, (dir_ / "app.sig").string());
  ASSERT_EQ(driver_.SignApp(app.string(), (keys / "0104.key").string(), out), kSignOk);
  EXPECT_EQ(VerifySignature(keys / "0104.key", app, out, dir_ / "report.txt"), "ok\n");

  // With the fill-only bit the application itself is what a run writes, so its own path comes
  // back. A missing application is reported even though the key and output are empty.
  driver_.SetMode(kModeFill | kModeFillOnly);
  EXPECT_EQ(driver_.GetOutputFile(app.string()), app.string());
  EXPECT_EQ(driver_.SignApp((dir_ / "none.hex").string(), "", ""), kSealFileNotFound);

  // The folder list lives with the user, not with the object.
  SignDriver other;
  ASSERT_EQ(other.Create(), S_OK);
  EXPECT_EQ(other.GetSearchDir(0), keys.string());
  EXPECT_TRUE(other.RemoveSearchDir(keys.string()));
  // The removal made through the other object is seen here: this one finds nothing left to remove,
  // and index 0 is empty.
  EXPECT_FALSE(driver_.RemoveSearchDir(keys.string()));
  EXPECT_EQ(driver_.GetSearchDir(0), "");
}

TEST_F(ServerObjectTest, BadCallsAreRefusedWithDispatchErrors) {
  ComPtr<IDispatch> server;
  ASSERT_EQ(platform::CreateInstance(kSignProgId, &server), S_OK);
  Variant r;
  Variant one[] = {Variant(Bstr("x"))};
  Variant num[] = {Variant::I4(1)};
  // Ids 0 and 8 lie just outside the valid range of 1 to 7.
  EXPECT_EQ(server->Invoke(0, nullptr, 0, &r), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(server->Invoke(8, one, 1, &r), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(server->Invoke(kDispSignApp, one, 1, &r), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(server->Invoke(kDispMode, one, 1, &r), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(server->Invoke(kDispDetectKeyFile, num, 1, &r), DISP_E_TYPEMISMATCH);
  // One argument is announced but the array is null, which must give E_POINTER and not a type
  // error.
  EXPECT_EQ(server->Invoke(kDispGetSearchDir, nullptr, 1, &r), E_POINTER);
  // The index may also come as UI1. The list is still empty, so index 0 is already past the end:
  // the call succeeds with an empty string.
  Variant small[] = {Variant::Ui1(0)};
  EXPECT_EQ(server->Invoke(kDispGetSearchDir, small, 1, &r), S_OK);
  ASSERT_TRUE(r.AsBstr());
  EXPECT_EQ(r.AsBstr()->Str(), "");
}

TEST(SignDriver, WithoutAServerEveryCallAnswersNotLoaded) {
  SignDriver driver;
  EXPECT_FALSE(SUCCEEDED(driver.Create("Sealdesk.NoSuchClass")));
  EXPECT_FALSE(driver.IsCreated());
  // Mode has no result to check; the call only has to return without a server.
  driver.SetMode(1);
  EXPECT_EQ(driver.SignApp("a.hex", "k.key", "a.sig"), kServerNotLoaded);
  EXPECT_EQ(driver.DetectKeyFile("a.hex"), "");
  EXPECT_FALSE(driver.AddSearchDir("/tmp"));
  EXPECT_FALSE(driver.RemoveSearchDir("/tmp"));
  EXPECT_EQ(driver.GetSearchDir(0), "");
  EXPECT_EQ(driver.GetOutputFile("a.hex"), "");
}

TEST(ResultText, EveryCodeHasItsTextAndTheRestTheFallback) {
  // One object takes the codes in turn, so text left over from the previous code would show up.
  // The row 0x01000003 joins the bits of two real codes and must get the fallback, not either of
  // their texts.
  CResultText t;
  for (const auto& [code, text] : kExpectedTexts) {
    t.SetCode(code);
    EXPECT_EQ(t.Code(), code);
    EXPECT_EQ(t.Text(), text) << std::hex << code;
  }
}

}  // namespace
}  // namespace sealdesk
