// The key table, the face regions and the recording state machine, checked
// the way the face and the keypad are laid out.
#include <gtest/gtest.h>

#include <set>

#include "sim/keys/face_keys.h"
#include "sim/keys/key_script.h"
#include "sim/keys/key_table.h"

namespace keys {
namespace {

TEST(KeyTable, HoldsTheNamedKeysWithTheirPhysicalRectangles) {
  const auto table = KeyTable();
  ASSERT_EQ(table.size(), 136u);
  EXPECT_EQ(table.front().name, "_Right");
  EXPECT_EQ(table.back().name, "w");
  std::set<uint16_t> codes;
  for (const KeyEntry& e : table) {
    EXPECT_LE(e.name.size(), 15u) << e.name;
    EXPECT_GE(e.modifier, 0);
    EXPECT_LE(e.modifier, 2);
    KeyRect r;
    ASSERT_TRUE(PhysicalKeyRect(e.code, r)) << e.name;
    EXPECT_EQ(e.rect, r) << e.name;
    EXPECT_LT(r.left, r.right);
    EXPECT_LT(r.top, r.bottom);
    codes.insert(e.code);
  }
  EXPECT_EQ(codes.size(), PhysicalKeys().size()) << "every physical key is named";
  EXPECT_EQ(PhysicalKeys().size(), 50u);
}

TEST(KeyTable, LookUpsTakeTheFirstEntry) {
  struct Case {
    uint16_t code;
    int32_t modifier;
    const char* name;
  } const cases[] = {
      {0x0202, kNone, "+"},        // before "_Add"
      {0x4040, kAfter2nd, "_Quit"},
      {0x2040, kAfterAlpha, "A"},
      {0x1001, kAfter2nd, "_Cat"},  // before "_Space"
      {0x4080, kAfter2nd, "_Ins"},
  };
  for (const Case& c : cases) {
    const KeyEntry* e = FindKey(c.code, c.modifier);
    ASSERT_TRUE(e) << c.name;
    EXPECT_EQ(e->name, c.name);
  }
  EXPECT_EQ(FindKey(0x4020, kAfter2nd), nullptr);
  EXPECT_EQ(FindKey(0x0480, kNone), nullptr);
}

TEST(KeyTable, NamesMatchExactlyFirstThenWithoutCase) {
  EXPECT_EQ(FindKeyByName("u")->code, 0x1008);
  EXPECT_EQ(FindKeyByName("u")->modifier, kAfter2nd);
  EXPECT_EQ(FindKeyByName("U")->code, 0x0804);
  EXPECT_EQ(FindKeyByName("_quit")->name, "_Quit");
  EXPECT_EQ(FindKeyByName("_I")->name, "_i");
  EXPECT_EQ(FindKeyByName("_ENTER")->code, 0x0201);
  EXPECT_EQ(FindKeyByName(""), nullptr);
  EXPECT_EQ(FindKeyByName("_Enter "), nullptr);
}

// Every key of the table, pressed as a person would (its modifier first),
// is recorded under a name that plays back as the same presses.
TEST(KeyTable, EveryEntryRoundTripsThroughRecordAndPlay) {
  for (const KeyEntry& e : KeyTable()) {
    if (e.code == kKey2nd || e.code == kKeyAlpha) continue;  // modifiers are never written
    int32_t state = 0;
    std::vector<uint16_t> presses;
    if (e.modifier == kAfter2nd) presses.push_back(kKey2nd);
    if (e.modifier == kAfterAlpha) presses.push_back(kKeyAlpha);
    presses.push_back(e.code);
    const KeyEntry* written = nullptr;
    for (uint16_t p : presses) {
      const RecordStep step = AdvanceRecordState(state, p);
      state = step.state;
      if (step.lookup >= 0) written = FindKey(p, step.lookup);
    }
    ASSERT_TRUE(written) << e.name;
    const KeyEntry* played = FindKeyByName(written->name);
    ASSERT_TRUE(played) << written->name;
    EXPECT_EQ(played->code, e.code) << e.name << " recorded as " << written->name;
    EXPECT_EQ(played->modifier, e.modifier) << e.name << " recorded as " << written->name;
  }
}

TEST(RecordState, FollowsTheModifierKeys) {
  constexpr uint16_t k2 = kKey2nd, kA = kKeyAlpha, kMath = 0x2040;
  struct Case {
    int32_t state;
    uint16_t code;
    RecordStep want;
  } const cases[] = {
      {0, k2, {1, -1}},       {0, kA, {2, -1}},    {0, kMath, {0, kNone}},
      {1, k2, {0, -1}},       {1, kA, {3, -1}},    {1, kMath, {1, kAfter2nd}},
      {2, k2, {2, -1}},       {2, kA, {0, -1}},    {2, kMath, {2, kAfterAlpha}},
      {3, k2, {4, -1}},       {3, kA, {0, -1}},    {3, kMath, {2, kAfterAlpha}},
      {4, k2, {4, -1}},       {4, kA, {4, -1}},    {4, kMath, {1, kAfter2nd}},
  };
  for (const Case& c : cases) {
    const RecordStep got = AdvanceRecordState(c.state, c.code);
    EXPECT_EQ(got.state, c.want.state) << c.state << " " << std::hex << c.code;
    EXPECT_EQ(got.lookup, c.want.lookup) << c.state << " " << std::hex << c.code;
  }
}

// ---- the face ----

TEST(FaceKeys, ClicksGiveTheKeysUnderThem) {
  EXPECT_EQ(KeyAtFacePoint(30, 290), 0x2040);   // Math
  EXPECT_EQ(KeyAtFacePoint(150, 240), 0x0102);  // left
  EXPECT_EQ(KeyAtFacePoint(30, 460), 0x2001);   // ON
  EXPECT_EQ(KeyAtFacePoint(100, 100), 0);       // the LCD
  EXPECT_EQ(KeyAtFacePoint(5, 5), 0);
}

TEST(FaceKeys, EveryRegionsCornersAndTheirNeighbours) {
  // Just inside each corner of each region, and just outside (bounds are
  // exclusive). A later region wins where two overlap.
  struct Case {
    int32_t x, y;
    uint16_t code;
  } const cases[] = {
      // top row 21 < x < 211, 177 < y < 202: Y= at the left, Graph at the right
      {22, 178, 0x4010}, {210, 178, 0x4001}, {22, 201, 0x4010}, {210, 201, 0x4001},
      {21, 178, 0}, {211, 178, 0}, {22, 177, 0}, {22, 202, 0},
      // 2nd, Mode, Del: 17 < x < 135, 225 < y < 253
      {18, 226, 0x4020}, {18, 252, 0x4020}, {60, 240, 0x4040}, {100, 240, 0x4080},
      {17, 240, 0}, {18, 225, 0},
      // x = 134 gives col 3: the key bit would be 0x100, kept to its byte
      {134, 226, 0x4000}, {134, 252, 0x4000},
      // Alpha, X, Stat: 17 < x < 135, 253 < y < 278 (y = 253 is in neither row)
      {18, 254, 0x2080}, {18, 277, 0x2080}, {60, 260, 0x1080}, {100, 260, 0x0880}, {134, 254, 0x0480},
      {18, 253, 0}, {18, 278, 0},
      // cursor pad
      {140, 228, 0x0102}, {161, 254, 0x0102}, {139, 240, 0},
      {163, 256, 0x0101}, {193, 273, 0x0101}, {163, 274, 0},
      {197, 232, 0x0104}, {217, 260, 0x0104}, {218, 240, 0},
      {163, 211, 0x0108}, {195, 230, 0x0108}, {163, 210, 0},
      // between the left and up keys
      {140, 229, 0x0102}, {170, 229, 0x0108},
      // the keypad: 21 < x < 211, 285 < y < 478, rows of 30 from y = 278
      {22, 286, 0x2040}, {210, 286, 0x0240}, {22, 477, 0x2001}, {210, 477, 0x0201},
      {60, 320, 0x1020}, {100, 350, 0x0810}, {150, 400, 0x0404}, {190, 440, 0x0202},
      {22, 285, 0}, {22, 478, 0}, {211, 300, 0}, {21, 300, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KeyAtFacePoint(c.x, c.y), c.code) << "(" << c.x << "," << c.y << ")";
}

TEST(FaceKeys, EveryKeyRectangleCentreGivesItsKey) {
  for (const PhysicalKey& k : PhysicalKeys()) {
    const int32_t x = (k.rect.left + k.rect.right) / 2, y = (k.rect.top + k.rect.bottom) / 2;
    EXPECT_EQ(KeyAtFacePoint(x, y), k.code) << std::hex << k.code;
  }
}

TEST(FaceKeys, LcdRectangleComesFromTheModel) {
  EXPECT_EQ(LcdRect(*sim::FindModel("QWK5Plus")), (FaceRect{24, 45, 216, 173}));
  EXPECT_EQ(LcdRect(*sim::FindModel("QWK5pg")), (FaceRect{24, 45, 216, 173}));
  EXPECT_EQ(LcdRect(*sim::FindModel("QWK3")), (FaceRect{20, 41, 212, 169}));
}

}  // namespace
}  // namespace keys
