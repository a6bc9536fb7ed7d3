// The model table, as the datasheet gives it, and the parts that read it.
#include <gtest/gtest.h>

#include "sim/link/link_port.h"
#include "sim/model/machine_model.h"
#include "sim/machine/simulator.h"
#include "sim/testing/fake_link_machine.h"

namespace {

struct Row {
  const char* key;
  int32_t code;
  uint32_t flash, ram;
  uint8_t appLow, appHigh;
  int8_t appStep;
  int32_t gateBytes;
  bool gilt, systemMark;
};

// key        code  flash     RAM      apps    dir  chip  Gilt   mark
constexpr Row kSheet[] = {
    {"QWK5Plus", 158, 0x080000, 0x08000, 12, 21, -1, 68, false, true},
    {"QWK5pg", 152, 0x200000, 0x20000, 12, 105, -1, 136, true, true},
    {"QWK3", 178, 0x080000, 0x08000, 8, 15, +1, 68, false, false},
};

TEST(ModelTable, ReadsLikeTheDatasheetInFileNewOrder) {
  ASSERT_EQ(Models().size(), std::size(kSheet));
  for (size_t i = 0; i < std::size(kSheet); ++i) {
    const Row& r = kSheet[i];
    const ModelInfo& m = Models()[i];
    SCOPED_TRACE(r.key);
    EXPECT_EQ(m.key, r.key);
    EXPECT_EQ(&m, FindModel(r.key));
    EXPECT_EQ(&m, FindModelByCode(r.code));
    EXPECT_EQ(m.sizes.flash, r.flash);
    EXPECT_EQ(m.sizes.ram, r.ram);
    EXPECT_EQ(m.sizes.pageFlags, r.flash / 0x4000);
    EXPECT_EQ(m.AppPageLow(), r.appLow);
    EXPECT_EQ(m.AppPageHigh(), r.appHigh);
    EXPECT_EQ(m.appStep, r.appStep);
    EXPECT_EQ(m.gateArrayBytes, r.gateBytes);
    EXPECT_EQ(m.giltChip, r.gilt);
    EXPECT_EQ(m.systemMark, r.systemMark);
  }
  EXPECT_EQ(FindModelByCode(0), nullptr);
  EXPECT_EQ(FindModel("QWK5PG"), nullptr);
}

TEST(ModelTable, TheStoresTheLinkPortAndTheMachineReadTheTable) {
  for (const ModelInfo& m : Models()) {
    SCOPED_TRACE(std::string(m.key));
    EXPECT_EQ(StoreSizesFor(m.key).flash, m.sizes.flash);
    EXPECT_EQ(StoreSizesFor(m.key).ram, m.sizes.ram);
    FakeLinkMachine link(m.code);
    EXPECT_EQ(sim::UsesLinkAssist(link), m.giltChip);
    auto sim = Simulator::Create(m.key);
    ASSERT_TRUE(sim);
    EXPECT_EQ(&sim->Model(), &m);
    // Flash, RAM, CPU 43, LCD 1035 and the chip's own section.
    EXPECT_EQ(sim->StateFileSize(), m.sizes.flash + m.sizes.ram + 43 + 1035 + uint32_t(m.gateArrayBytes));
  }
}

}  // namespace
