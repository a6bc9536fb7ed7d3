/*
 * Checks screen rendering, the version text and the registration of the link class. Rendering is
 * compared pixel by pixel against a packed bitmap. Registration is tested first with a recording
 * double, which shows the call and entries that RunRegistration passes on and how a failure
 * becomes an exit code and a message. The platform registrar then writes to a temporary class
 * file, which is read back through a separate store.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "debugger/core/views/lcd_image.h"
#include "debugger/core/program/link_registration.h"
#include "debugger/core/program/models.h"
#include "platform/classstore.h"

namespace calcdbg {
namespace {

TEST(RenderLcd, DotsBecomeBlocksAndTheHiddenColumnsNeverShow) {
  LcdImage bits{};
  bits[0] = 0x80;                       // dot (0, 0)
  bits[63 * 16 + 11] = 0x01;            // dot (95, 63), the last one shown
  for (int line = 0; line < 64; ++line) // columns 96-127 full
    for (int b = 12; b < 16; ++b) bits[line * 16 + b] = 0xFF;
  const RgbImage on = RenderLcd(bits, true);
  ASSERT_EQ(on.width, 288);
  ASSERT_EQ(on.height, 192);
  int dark = 0;
  for (int y = 0; y < on.height; ++y)
    for (int x = 0; x < on.width; ++x) dark += on.At(x, y) == kLcdDot;
  // Each dot becomes a 3 by 3 block, so two visible dots give 18 dark pixels; a higher count would
  // mean columns 96-127 had leaked in.
  EXPECT_EQ(dark, 2 * 9);
  EXPECT_EQ(on.At(2, 2), kLcdDot);
  EXPECT_EQ(on.At(3, 0), kLcdBlank);
  EXPECT_EQ(on.At(285, 189), kLcdDot);
  EXPECT_EQ(on.At(287, 191), kLcdDot);

  // With the display off the picture is one flat colour, although the same bits are still set.
  const RgbImage off = RenderLcd(bits, false);
  for (int y = 0; y < off.height; ++y)
    for (int x = 0; x < off.width; ++x) ASSERT_EQ(off.At(x, y), (Rgb{189, 195, 181}));
}

TEST(ModelsAndVersion, VersionTextLeavesOutTheThirdNumber) {
  EXPECT_EQ(VersionText(GetProgramVersion()), "Version 1.0 (build 28)");
  EXPECT_EQ(VersionText({2, 3, 4, 5}), "Version 2.3 (build 5)");
}

class RecordingRegistrar : public ClassRegistrar {
 public:
  std::vector<std::string> calls;
  HRESULT answer = S_OK;
  LinkRegistration last;
  HRESULT Register(const LinkRegistration& r) override {
    calls.push_back("register");
    last = r;
    return answer;
  }
  HRESULT Unregister(const LinkRegistration& r) override {
    calls.push_back("unregister");
    last = r;
    return answer;
  }
  std::string LastError() const override { return answer == S_OK ? "" : "store is read-only"; }
};

TEST(Registration, SwitchesReachTheRegistrarWithTheLinkClassEntries) {
  RecordingRegistrar reg;
  std::ostringstream err;
  EXPECT_EQ(RunRegistration(RegSwitch::kRegServer, "/opt/qw/bin/calcdbg", reg, err), 0);
  EXPECT_EQ(RunRegistration(RegSwitch::kUnregServer, "/opt/qw/bin/calcdbg", reg, err), 0);
  EXPECT_EQ(reg.calls, (std::vector<std::string>{"register", "unregister"}));
  EXPECT_EQ(reg.last.prog_id, "QWK5PlusSim.Link.1");
  EXPECT_EQ(reg.last.vi_prog_id, "QWK5PlusSim.Link");
  EXPECT_EQ(reg.last.description, "Link Class");
  EXPECT_EQ(reg.last.app_name, "Vosk");
  // The executable entry is the file name alone, while local_server keeps the full path.
  EXPECT_EQ(reg.last.executable, "calcdbg");
  EXPECT_EQ(reg.last.local_server, "/opt/qw/bin/calcdbg");
  EXPECT_TRUE(err.str().empty());

  reg.answer = E_ACCESSDENIED;
  // A failure gives exit code 1 and one line with the HRESULT in hex and the registrar's
  // LastError. The stream was empty until here, so its whole text can be compared.
  EXPECT_EQ(RunRegistration(RegSwitch::kRegServer, "/x/calcdbg", reg, err), 1);
  EXPECT_EQ(err.str(), "calcdbg: registering the link server failed (0x80070005): store is read-only\n");
}

TEST(Registration, ThePlatformRegistrarWritesAndRemovesTheEntries) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("calcdbg_reg_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "classes.reg").string();
  ::setenv("QW_CLASS_REGISTRY", path.c_str(), 1);
  // The environment variable is set before this call so that the entries land in the temporary
  // file.
  ClassRegistrar* reg = PlatformClassRegistrar();
  ASSERT_NE(reg, nullptr);
  const LinkRegistration r = MakeLinkRegistration("/opt/qw/bin/calcdbg");
  ASSERT_EQ(reg->Register(r), S_OK);
  {
    // A new store loads the file from disk, so the checks see what was written and not what the
    // registrar may hold in memory.
    platform::ClassStore store(path);
    ASSERT_EQ(store.Load(), S_OK);
    CLSID clsid;
    ASSERT_EQ(store.ResolveProgId("QWK5PlusSim.Link", &clsid), S_OK);
    EXPECT_EQ(clsid, r.clsid);
    auto cls = store.FindClass(r.clsid);
    ASSERT_TRUE(cls);
    EXPECT_EQ(cls->localServer, "/opt/qw/bin/calcdbg");
    EXPECT_EQ(cls->appId, r.app_id);
    auto app = store.FindAppId(r.app_id);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->name, "Vosk");
    EXPECT_EQ(app->executable, "calcdbg");
  }
  ASSERT_EQ(reg->Unregister(r), S_OK);
  {
    platform::ClassStore store(path);
    ASSERT_EQ(store.Load(), S_OK);
    CLSID clsid;
    EXPECT_NE(store.ResolveProgId("QWK5PlusSim.Link", &clsid), S_OK);
    EXPECT_FALSE(store.FindClass(r.clsid));
    EXPECT_FALSE(store.FindAppId(r.app_id));
  }
  ::unsetenv("QW_CLASS_REGISTRY");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace calcdbg
