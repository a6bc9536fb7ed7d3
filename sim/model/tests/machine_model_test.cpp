// What each model's machine does, as the datasheet gives it: the simulator,
// the link port and the key scripts all take it from the one model table.
#include <gtest/gtest.h>

#include "testsupport/result_check.h"

#include "sim/keys/key_script.h"
#include "sim/link/cable_bridge.h"
#include "sim/link/link_port.h"
#include "sim/machine/simulator.h"
#include "sim/model/machine_model.h"
#include "sim/testing/fake_link_machine.h"

namespace {

constexpr uint32_t kPage = 0x4000;

struct Sheet {
  const char* key;
  int32_t code;
  uint32_t flash, ram;
  uint8_t firstApp, lastApp;  // the application area, in the order it is searched
  bool marksSystem, linkAssist, keyScripts;
  int probe;  // the byte that asks a calculator on the cable whether it is there
};

// key        code  flash     RAM      apps     mark   assist scripts probe
constexpr Sheet kSheet[] = {
    {"QWK5Plus", 158, 0x080000, 0x08000, 21, 12, true, false, true, 0x83},
    {"QWK5pg", 152, 0x200000, 0x20000, 105, 12, true, true, true, 0x83},
    {"QWK3", 178, 0x080000, 0x08000, 8, 15, false, false, false, 0x73},
};

// Marks a page as taken by something that is no application header, so the
// application search passes it.
void Occupy(sim::Simulator& sim, int32_t page) { sim.m_flash.WriteRaw(uint32_t(page) * kPage, 0x01); }

TEST(ModelMachines, EachModelBehavesAsItsDatasheetSays) {
  ASSERT_EQ(sim::Models().size(), std::size(kSheet));
  for (size_t i = 0; i < std::size(kSheet); ++i) {
    const Sheet& s = kSheet[i];
    SCOPED_TRACE(s.key);
    EXPECT_EQ(sim::Models()[i].key, s.key) << "File New offers the models in this order";
    auto sim = sim::Simulator::Create(s.key);
    ASSERT_TRUE(sim);
    EXPECT_EQ(sim->m_flash.GetSize(), s.flash);
    EXPECT_EQ(sim->m_ram.GetSize(), s.ram);
    EXPECT_EQ(sim->LinkModelCode(), s.code);

    // On erased flash, applications go from the area's first page on, and
    // no further than its last.
    EXPECT_EQ(sim->AllocateAppPages("A", 1), s.firstApp);
    const int32_t step = s.firstApp < s.lastApp ? 1 : -1;
    for (int32_t p = s.firstApp; p != s.lastApp; p += step) Occupy(*sim, p);
    EXPECT_EQ(sim->AllocateAppPages("A", 1), s.lastApp);
    Occupy(*sim, s.lastApp);
    EXPECT_EQ(sim->AllocateAppPages("A", 1), sim::Simulator::kNoPage);

    // A system loads (erasing the flash); the models that mark it do so,
    // the others leave the page (on the QW-K3 the first application page) erased.
    ASSERT_TRUE(testsupport::Succeeded(sim->LoadOperatingSystem(std::vector<sim::FlashRecord>{{0, 0x0000, {0xF3}, 1}})));
    EXPECT_EQ(sim->m_flash.Peek(sim::Simulator::kOsMarkOffset), s.marksSystem ? sim::Simulator::kOsMark : 0xFF);

    EXPECT_EQ(keys::ScriptsApply(*sim), s.keyScripts);
    sim::FakeLinkMachine link(s.code);
    EXPECT_EQ(sim::UsesLinkAssist(link), s.linkAssist);
    EXPECT_EQ(sim::CableProbeByte(s.code), s.probe);
  }
}

TEST(ModelMachines, KeysAndCodesFindTheirModelExactly) {
  for (const sim::ModelInfo& m : sim::Models()) {
    EXPECT_EQ(sim::FindModel(m.key), &m);
    EXPECT_EQ(sim::FindModelByCode(m.code), &m);
  }
  EXPECT_EQ(sim::FindModelByCode(0), nullptr);
  EXPECT_EQ(sim::FindModel("QWK5PG"), nullptr);
  EXPECT_EQ(sim::Simulator::Create("QWK5PG"), nullptr);
  // A key that names no model is sized and shown as the first model.
  EXPECT_EQ(&sim::FallbackModel(), &sim::Models().front());
  EXPECT_EQ(sim::StoreSizesFor("QWK5PG").flash, sim::Models().front().sizes.flash);
}

TEST(ModelMachines, TheStateFileHoldsEachStoreAndTheModelsChip) {
  for (const sim::ModelInfo& m : sim::Models()) {
    SCOPED_TRACE(std::string(m.key));
    auto sim = sim::Simulator::Create(m.key);
    ASSERT_TRUE(sim);
    EXPECT_EQ(&sim->Model(), &m);
    // Flash, RAM, CPU 43, LCD 1035 and the chip's own section.
    EXPECT_EQ(sim->StateFileSize(), m.sizes.flash + m.sizes.ram + 43 + 1035 + uint32_t(m.gateArrayBytes));
    EXPECT_EQ(sim->SaveState().size(), sim->StateFileSize());
  }
}

}  // namespace
