// The state files the build puts beside calcdbg: each loads into a machine of
// its model and shows our firmware's home screen, ready for keys.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "debugger/core/views/symbol_table.h"
#include "sim/machine/simulator.h"
#include "testsupport/result_check.h"

namespace {

TEST(DefaultStates, EachModelsFileLoadsTheBootedFirmware) {
  for (const char* key : {"QWK5Plus", "QWK5pg", "QWK3"}) {
    SCOPED_TRACE(key);
    auto sim = sim::Simulator::Create(key);
    ASSERT_TRUE(sim);
    ASSERT_TRUE(
        testsupport::Succeeded(sim->LoadStateFile(std::string(QW_BINARY_DIR) + "/debugger/ui/" + key + ".clc")));
    // The screen is the firmware's boot screen (the machine tests' golden).
    std::ifstream in(std::string(QW_SOURCE_DIR) + "/sim/testing/golden/boot_" + key + ".lcd", std::ios::binary);
    const std::vector<uint8_t> golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(golden.size(), 1024u);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(sim->m_lcd.PictureByte(i), golden[static_cast<size_t>(i)]) << "byte " << i;
    // And it runs on from there.
    sim->m_cpu.m_bHaltFast = 1;
    for (int i = 0; i < 100000; ++i) ASSERT_NE(sim->Step(), 0) << sim->m_cpu.InvalidInstructionMessage();
  }
}

TEST(DefaultStates, TheOperatingSystemsSymbolsLieBesideCalcdbg) {
  // The disassembly names calls into our firmware by its include files,
  // which the build copies into the program folder.
  for (const char* key : {"QWK5Plus", "QWK5pg", "QWK3"}) {
    SCOPED_TRACE(key);
    calcdbg::CSymbolTable symbols;
    symbols.LoadOsSymbols(key, std::string(QW_BINARY_DIR) + "/debugger/ui");
    EXPECT_GT(symbols.Size(), 20u);
    EXPECT_TRUE(symbols.LookupName("idle_halt").has_value());
  }
}

}  // namespace
