/*
 * Checks how window positions travel between a settings store and the layout object. The store is
 * an in-memory map, so a test can seed values, call Load, change views and call Save, then inspect
 * the written text or load it into a second layout. Text that cannot be parsed must leave the
 * rectangle already held, which after Load is the default.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "debugger/core/program/window_layout.h"

namespace calcdbg {
namespace {

class MapStore : public SettingsStore {
 public:
  bool exists = false;
  std::map<std::string, std::string> values;  // keys kept lower case: names compare without case
  static std::string Lower(std::string_view s) {
    std::string r(s);
    // tolower needs an unsigned char value: a plain char above 127 may be negative, which is
    // undefined behaviour.
    std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return std::tolower(c); });
    return r;
  }
  bool KeyExists() override { return exists; }
  std::optional<std::string> Read(std::string_view name) override {
    auto it = values.find(Lower(name));
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  bool Write(std::string_view name, std::string_view value) override {
    // Writing creates the key, so a store that began empty answers KeyExists with true after a
    // Save.
    exists = true;
    values[Lower(name)] = std::string(value);
    return true;
  }
};

TEST(WindowLayout, FirstStartUsesDefaultsAndExitWritesAllThirteen) {
  MapStore store;
  CWindowLayout layout;
  layout.Load(store);
  EXPECT_EQ(layout.GetMainWndRect(), (Rect{0, 0, 640, 480}));
  EXPECT_EQ(layout.GetDispWndRect(), (Rect{396, 0, 294, 215}));
  EXPECT_EQ(layout.ShownAt(CWindowLayout::kDisp), 0);
  Rect r;
  int32_t shown = 0;
  ASSERT_TRUE(layout.GetViewRect("OP Table", r, shown));
  EXPECT_EQ(r, (Rect{216, 184, 1110, 290}));
  EXPECT_FALSE(layout.GetViewRect("Nonsense", r, shown));
  layout.Save(store);
  EXPECT_EQ(store.values.size(), 13u);
  EXPECT_EQ(store.values["mainwndpos"], "0,0,640,480,1");
  EXPECT_EQ(store.values["flashmoniterwndpos"], "108,92,602,398,1");
}

TEST(WindowLayout, ParseRectFieldCounts) {
  // Four numbers are enough and give a shown flag of 0. A fifth field that is no number also reads
  // as 0, while a bad or absent number among the first four refuses the text.
  const struct {
    const char* text;
    bool ok;
    Rect rect;
    int32_t shown;
  } cases[] = {
      {"10,20,300,400", true, {10, 20, 300, 400}, 0},
      {"10,20,300,400,1", true, {10, 20, 300, 400}, 1},
      {"-5, 7,300,400,x", true, {-5, 7, 300, 400}, 0},
      {"10,20,300", false, {}, 0},
      {"10,a,300,400,1", false, {}, 0},
      {"", false, {}, 0},
  };
  for (const auto& c : cases) {
    CWindowLayout layout;
    const Rect before = layout.RectAt(5);
    EXPECT_EQ(layout.ParseRect(c.text, 5), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(layout.RectAt(5), c.rect) << c.text;
      EXPECT_EQ(layout.ShownAt(5), c.shown) << c.text;
    } else {
      EXPECT_EQ(layout.RectAt(5), before) << c.text;
    }
  }
}

TEST(WindowLayout, StoredValuesOverDefaultsAndRoundTrip) {
  MapStore store;
  // The map is filled directly here, not through Write, so the flag has to be set by hand.
  store.exists = true;
  store.values["flashmoniterwndpos"] = "1,2,3,4,0";
  store.values["calcwndpos"] = "10,20,300";  // three fields: keeps the default
  CWindowLayout layout;
  layout.Load(store);
  Rect r;
  // Starts at 1, which is also this view's default, so the 0 below can only come from the stored
  // fifth field.
  int32_t shown = 1;
  ASSERT_TRUE(layout.GetViewRect("Flash Monitor", r, shown));
  EXPECT_EQ(r, (Rect{1, 2, 3, 4}));
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(layout.GetCalcWndRect(), (Rect{396, 0, 640, 530}));
  layout.SetViewRect("Ram", {5, 6, 7, 8});
  layout.SetViewShown("Ram", 0);
  layout.Save(store);
  // A fresh layout knows nothing of the changes above, so Ram's values must have come through the
  // store.
  CWindowLayout again;
  again.Load(store);
  ASSERT_TRUE(again.GetViewRect("Ram", r, shown));
  EXPECT_EQ(r, (Rect{5, 6, 7, 8}));
  EXPECT_EQ(shown, 0);
}

TEST(WindowLayout, KeyNamesCarryTheVersion) {
  EXPECT_EQ(CWindowLayout::KeyName("ORVELL Debugger", 1, 0), "Software\\Quellwyn\\ORVELL Debugger\\1.0");
  EXPECT_NE(CWindowLayout::KeyName("ORVELL Debugger", 1, 1), CWindowLayout::KeyName("ORVELL Debugger", 1, 0));
}

}  // namespace
}  // namespace calcdbg
