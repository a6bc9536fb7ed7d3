// The example application and RAM program through Calcdbg's own paths, below
// its windows: Load Application of each of the application's files (the
// model's flash file, the Intel HEX file, the debug records) with the module
// loader and the flash loader, its labels from its symbol file in the
// disassembly of the bank it runs in, started from the firmware's APPS menu
// with keys; Load RAM File of the program through the model's link module
// and Emulink, run from the PRGM menu. Both go back to the home screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "debugger/core/views/disasm_rows.h"
#include "debugger/core/loading/flash_loader.h"
#include "debugger/core/loading/link_file_sender.h"
#include "debugger/core/views/symbol_table.h"
#include "debugger/core/views/view_machine.h"
#include "debugger/core/views/z80_disasm.h"
#include "firmware/firmware_paths.h"
#include "io/simulator/emulink/testing/stream_registry.h"
#include "sim/link/sim_link.h"
#include "sim/model/machine_model.h"
#include "sim/testing/simulator_fixture.h"

namespace calcdbg {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kApps = 0x1040, kPrgm = 0x0840, kEnter = 0x0201, kClear = 0x0240, kFive = 0x0804;

class QuietHost final : public IFlashLoadHost {
 public:
  void Message(std::string_view t) override { ADD_FAILURE() << "loader message: " << t; }
  void Warning(std::string_view t) override { ADD_FAILURE() << "loader warning: " << t; }
  void SetProgressPos(int32_t) override {}
};

class Examples : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    model_ = sim::FindModel(GetParam());
    ASSERT_TRUE(model_);
    fw_ = simtest::FirmwareFor(GetParam());
    sim_ = simtest::BootedMachine(GetParam(), fw_);
    ASSERT_TRUE(sim_);
  }

  void Press(int32_t code) { simtest::PlayKey(*sim_, code); }
  // A key held down as a user holds it, while the test steps the machine
  // to what the key starts; then let go.
  bool HoldUntil(int32_t code, uint16_t address, uint8_t ram, int32_t page) {
    sim_->SetPlaying(false);
    sim_->PressKey(code);
    const bool reached = RunTo(address, ram, page);
    sim_->ReleaseKeys();
    return reached;
  }
  // Steps until the PC is at `address` in a bank that maps (ram, page).
  bool RunTo(uint16_t address, uint8_t ram, int32_t page) {
    for (int i = 0; i < 2'000'000; ++i) {
      if (sim_->m_cpu.m_PC == address) {
        const BankView bank = CaptureMachine(*sim_).banks[address >> 14];
        if (bank.ram == ram && bank.page == page) return true;
      }
      if (sim_->Step() == 0) {
        ADD_FAILURE() << sim_->m_cpu.InvalidInstructionMessage();
        return false;
      }
    }
    return false;
  }
  std::string Line(int line) { return simtest::LineText(*sim_, fw_, line); }
  bool AtHome() { return simtest::RunToIdle(*sim_, fw_) && Line(0).starts_with(model_->secondModel ? "QW-K3" : "QW-K5"); }

  const sim::ModelInfo* model_ = nullptr;
  simtest::Firmware fw_;
  std::unique_ptr<sim::Simulator> sim_;
};

TEST_P(Examples, TheApplicationLoadsShowsItsLabelsAndStartsFromTheAppsMenu) {
  const std::string stem(firmware::kExampleAppStem);
  const AppSymbolMap labels = LoadAppSymbolFile(AppPathOf(stem + ".hex"));
  ASSERT_FALSE(labels.empty());
  uint16_t start = 0;
  for (const auto& [address, name] : labels)
    if (name == "start") start = address;
  ASSERT_NE(start, 0);

  for (const std::string& file : {std::string(firmware::FindDefaultFirmware(GetParam())->exampleApp), stem + ".hex",
                                 stem + ".sld"}) {
    SCOPED_TRACE(file);
    CLoadMod loader;
    QuietHost host;
    const FlashLoadResult loaded =
        LoadFlashImage(*sim_, loader, file, fs::path(file).extension().string().substr(1), FlashLoadKind::kApplication, host);
    ASSERT_TRUE(loaded.written && loaded.application);
    EXPECT_EQ(loaded.firstPage, model_->appFirst) << "each load replaces the one before";
    sim_->FinishAppLoad();

    Press(kApps);
    EXPECT_EQ(Line(4).substr(0, 11), ">1:HELLOAPP");
    ASSERT_TRUE(HoldUntil(kEnter, start, 0, model_->appFirst)) << "the application did not start at its label";

    // The disassembly of the bank it runs in names its labels.
    CZ80Disasm disasm(GetParam(), std::string(firmware::kFirmwareDir) + "/");
    disasm.SetAppSymbols(LoadAppSymbolFile(AppPathOf(file)));
    DisasmModel rows(disasm);
    rows.RefreshBanks(CaptureMachine(*sim_), true);
    std::string texts;
    for (const DisasmLine& line : rows.BankLines(1)) texts += line.text + "\n";
    for (const char* shown : {"CALL  draw_screen", "JP  main_loop", "CALL  show_presses", "LD  HL,title",
                              "B_CALL fw_key_wait"})
      EXPECT_NE(texts.find(shown), std::string::npos) << shown;

    simtest::Run(*sim_, 200000);
    EXPECT_EQ(Line(0).substr(0, 9), "HELLO APP");
    Press(kFive);
    EXPECT_EQ(Line(4).substr(0, 11), "Keys  00001");
    Press(kClear);
    EXPECT_TRUE(AtHome());
  }
}

TEST_P(Examples, TheProgramGoesInByLoadRamFileAndRunsFromThePrgmMenu) {
  emulink_testing::StreamRegistry registry;
  ASSERT_EQ(registry.Library(QW_EMULINK_LIBRARY).Library(QW_K5XFER_LIBRARY).Library(QW_K3XFER_LIBRARY).Status(), S_OK);
  sim::SetCurrentLinkMachine(sim_.get());
  ASSERT_EQ(registry.Serve(sim::CreateSimLinkClassObject().Get()), S_OK);
  CLinkFileSender sender(GetParam(), MachineTransferSwitches(*sim_), MakeLinkModule);
  const bool sent = sender.SendRamProgram(std::string(firmware::FindDefaultFirmware(GetParam())->exampleProgram));
  registry.StopServing();
  sim::SetCurrentLinkMachine(nullptr);
  ASSERT_TRUE(sent) << sender.ErrorText();

  Press(kPrgm);
  EXPECT_EQ(Line(4).substr(0, 8), ">1:HELLO");
  const uint16_t start = static_cast<uint16_t>(fw_["progStart"]);
  ASSERT_TRUE(HoldUntil(kEnter, start, 1, 1)) << "the program did not start at progStart (RAM page 1)";
  simtest::Run(*sim_, 200000);
  EXPECT_EQ(Line(0).substr(0, 13), "HELLO PROGRAM");
  Press(kFive);
  EXPECT_TRUE(AtHome());
}

// The other family's example application and program, sent by Calcdbg's
// sender through this model's link module: refused before anything reaches
// the calculator, with the module's text naming the file and why, and the code.
TEST_P(Examples, TheOtherFamilysExamplesAreRefusedSayingWhy) {
  emulink_testing::StreamRegistry registry;
  ASSERT_EQ(registry.Library(QW_EMULINK_LIBRARY).Library(QW_K5XFER_LIBRARY).Library(QW_K3XFER_LIBRARY).Status(), S_OK);
  sim::SetCurrentLinkMachine(sim_.get());
  ASSERT_EQ(registry.Serve(sim::CreateSimLinkClassObject().Get()), S_OK);
  const firmware::DefaultFirmware* other = firmware::FindDefaultFirmware(model_->secondModel ? "QWK5Plus" : "QWK3");
  const std::string app(other->exampleApp), program(other->exampleProgram);
  CLinkFileSender sender(GetParam(), MachineTransferSwitches(*sim_), MakeLinkModule);
  const bool app_sent = sender.SendApplication(app);
  const std::string app_error = sender.ErrorText();
  const bool program_sent = sender.SendRamProgram(program);
  const std::string program_error = sender.ErrorText();
  registry.StopServing();
  sim::SetCurrentLinkMachine(nullptr);

  EXPECT_FALSE(app_sent);
  EXPECT_EQ(app_error, app + ":The flash file is for another calculator model. (0x8C020013)");
  EXPECT_FALSE(program_sent);
  EXPECT_EQ(program_error, program + ":The variable file is for another calculator model. (0x8C020013)");
  Press(kApps);
  EXPECT_EQ(Line(4).substr(0, 8), "  (none)") << "no application arrived";
  Press(kClear);
  Press(kPrgm);
  EXPECT_EQ(Line(4).substr(0, 8), "  (none)") << "no program arrived";
}

INSTANTIATE_TEST_SUITE_P(Models, Examples, ::testing::Values("QWK5Plus", "QWK5pg", "QWK3"));

}  // namespace
}  // namespace calcdbg
