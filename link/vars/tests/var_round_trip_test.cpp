/*
 * Builds sample variables on one or both models and puts the saved file of each through three
 * trials: saved, loaded and saved again it must give the same bytes; cut short it must be refused;
 * with its data damaged it must leave the loading variable unchanged. Samples() hands each test a
 * list of recipes, and a recipe builds a new variable when called. Apart from one reload into the
 * original variable, the class to load into is picked from the type byte in the file.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "link/files/var_file_handle.h"
#include "link/vars/byte_vars.h"
#include "link/vars/categorical_list_var.h"
#include "link/vars/gdb_var.h"
#include "link/vars/number_vars.h"
#include "link/vars/picture_var.h"
#include "link/vars/settings_vars.h"
#include "link/vars/text_vars.h"
#include "link/vars/var_factory.h"
#include "platform/clock.h"
#include "testsupport/fake_clock.h"

namespace qwlink {
namespace {

using Bytes = std::vector<uint8_t>;

// `model` points at a profile and does not copy it. `make` builds a new variable at each call, so
// a test can change what it gets without touching the recipe.
struct Sample {
  const char* what;
  const ModelProfile* model;
  std::function<std::unique_ptr<CCalcVar>(const ModelProfile&)> make;
};

// T is named by the caller and Fill is deduced from the lambda, whose `auto& v` is then a T. The
// lambda is copied into the closure because it has to outlive this call.
template <class T, class Fill>
std::function<std::unique_ptr<CCalcVar>(const ModelProfile&)> Make(Fill fill) {
  return [fill](const ModelProfile& p) -> std::unique_ptr<CCalcVar> {
    auto v = std::make_unique<T>(p);
    // A failed fill comes back as null, so the ASSERT_NE in each test stops there instead of
    // saving a half-filled variable.
    if (FAILED(fill(*v))) return nullptr;
    return v;
  };
}

const double kPair[] = {1.5, -2.25};
const double kList[] = {1, -2.5, 3e50, 4e-50};
const double kMatrix[] = {1, 2, 3, 4, 5, 6};
const std::string kCategories[] = {"RED", "GREEN", "B"};
const uint8_t kRaw[] = {0xC9};
const std::vector<std::string> kGdbTexts = {"1", "", "", "Function", "-10", "10", "1", "-5", "5", "2", "", "",
                                            "0.5", "LabelOn,GridOn", "2", "1", "True", "ThickLine", "2X+1",
                                            "0", "False", "Dot", "X", "", "", "", ""};
// All entries are empty, but the array itself has a pointer and a count, which keeps it apart from
// the null array that CTextArrayVar::SetStrings refuses.
const std::vector<std::string> kWindowTexts(25);
const std::vector<std::string> kZoomTexts = {"-3", "3", "1", "-2", "2", "1", "1", "0", "6", "0.1"};
const std::vector<std::string> kTableTexts = {"-1", "0.5"};
const uint8_t kAppBytes[] = {0x00, 0xFF, 0x10, 0x20};

VarBitmap Picture() {
  // 96 by 64 pixels at one bit each are 6144 bits, or 768 bytes.
  VarBitmap b{96, 64, std::vector<uint8_t>(768)};
  // The product with 13 alone would repeat after 256 bytes; the added i >> 3 shifts each such
  // block by 32, so swapped blocks show up. Byte 0 is 0, while byte 256 is 3328 + 32 = 3360, kept
  // as 32.
  for (size_t i = 0; i < b.bits.size(); ++i) b.bits[i] = static_cast<uint8_t>(i * 13 + (i >> 3));
  return b;
}

std::vector<Sample> Samples() {
  std::vector<Sample> s;
  for (const ModelProfile* p : {&MainModel(), &SecondModel()}) {
    s.push_back({"real", p, Make<CRealVar>([](auto& v) { return v.Init("_theta_", -1234.5678, 0x80); })});
    s.push_back({"complex", p, Make<CComplexVar>([](auto& v) { return v.Init("Z", kPair, 0); })});
    s.push_back({"real list", p, Make<CRealListVar>([](auto& v) { return v.Init("L_2_", kList, 0); })});
    s.push_back({"user list", p, Make<CRealListVar>([](auto& v) { return v.Init("ABC", kList, 0x80); })});
    s.push_back({"equation", p, Make<CEquationVar>([](auto& v) { return v.Init("Y_3_", "2X+1", 0); })});
    s.push_back({"string", p, Make<CStringVar>([](auto& v) { return v.Init("Str0", "[A]+1", 0); })});
    s.push_back({"program", p, Make<CProgramVar>([](auto& v) { return v.InitText("PRGM", "Disp A", 0); })});
    s.push_back({"picture", p, Make<CPictureVar>([](auto& v) {
                   const VarBitmap bits = Picture();
                   return v.Init("Pic3", &bits, 0);
                 })});
    s.push_back({"graph database", p, Make<CGdbVar>([](auto& v) {
                   return v.Init("GDB0", std::span<const std::string>(kGdbTexts), 0);
                 })});
    s.push_back({"graph database 9", p, Make<CGdbVar>([](auto& v) {
                   return v.Init("GDB9", std::span<const std::string>(kGdbTexts), 0);
                 })});
    s.push_back({"window", p, Make<CWindowRangeVar>([](auto& v) {
                   return v.Init(std::span<const std::string>(kWindowTexts));
                 })});
    s.push_back({"zoom window", p, Make<CUserZoomWinVar>([](auto& v) {
                   return v.Init(std::span<const std::string>(kZoomTexts));
                 })});
    s.push_back({"table setup", p, Make<CTableSetupVar>([](auto& v) {
                   return v.Init(std::span<const std::string>(kTableTexts));
                 })});
  }
  const ModelProfile* main = &MainModel();
  const ModelProfile* k3 = &SecondModel();
  s.push_back({"complex list", main, Make<CComplexListVar>([](auto& v) { return v.Init("CPX", kList, 0); })});
  s.push_back({"matrix", main, Make<CRealMatrixVar>([](auto& v) { return v.Init("[C]", kMatrix, 2, 3, 0); })});
  // The text is stored as tokens through SetText, so this stays an unlocked program of type 0x05,
  // while the raw program below goes through SetBytes and is locked under type 0x06.
  s.push_back({"asm program", main, Make<CProgramVar>([](auto& v) { return v.InitText("ASM", "AsmPrgmC9", 0x80); })});
  s.push_back({"application variable", main, Make<CAppVariableVar>([](auto& v) {
                 return v.Init("A_theta_B", std::span<const uint8_t>(kAppBytes), 0x80);
               })});
  s.push_back({"picture 15", main, Make<CPictureVar>([](auto& v) {
                 const VarBitmap bits = Picture();
                 return v.Init("Pic15", &bits, 0);
               })});
  // SetBytes puts a count before the bytes, giving 01 00 C9, and needs a profile with
  // has_program_bytes, hence the main model alone.
  s.push_back({"raw program", main, Make<CProgramVar>([](auto& v) { return v.Init("RAW", kRaw, 0); })});
  s.push_back({"fraction", k3, Make<CFractionVar>([](auto& v) {
                 HRESULT hr = v.SetNameText("F");
                 const Bytes mixed = {0x15, 0x80, 0x00, 0x20, 0x00, 0x70, 0x00, 0x09, 0x00};
                 return FAILED(hr) ? hr : v.SetData(mixed);
               })});
  s.push_back({"fraction from a double", k3, Make<CFractionVar>([](auto& v) { return v.Init("G", 0.75); })});
  s.push_back({"constant", k3, Make<CEquationVar>([](auto& v) { return v.Init("C3", "_pi_", 0); })});
  s.push_back({"categorical list", k3, Make<CCategoricalListVar>([](auto& v) {
                 return v.Init("CAT", std::span<const std::string>(kCategories));
               })});
  s.push_back({"application variable", k3, Make<CAppVariableVar>([](auto& v) {
                 return v.Init("NOTES", std::span<const uint8_t>(kAppBytes));
               })});
  s.push_back({"protected program", k3, Make<CProtProgramVar>([](auto& v) { return v.InitText("P", "Stop", 0); })});
  return s;
}

class VarRoundTrip : public ::testing::Test {
 protected:
  // The fixed time keeps both saves of a test at the same moment. clock_ must stay declared before
  // scoped_, which is built from it and is destroyed first.
  platform::FakeClock clock_{{2026, 12, 15, 1, 21, 0}};
  platform::ScopedClock scoped_{clock_};
};

TEST_F(VarRoundTrip, EveryClassSavesAndLoadsByteIdentically) {
  for (const auto& sample : Samples()) {
    SCOPED_TRACE(std::string(sample.what) + " on " + std::string(sample.model->name));
    auto original = sample.make(*sample.model);
    ASSERT_NE(original, nullptr);
    // A loaded file's comment is written anew on saving, from the type name;
    // the protected program reads back as a locked program.
    dynamic_cast<CFileVar&>(*original).SetComment("round trip");
    MemoryFile first;
    ASSERT_EQ(original->Save(first), S_OK);

    // Loaded as a received file would be: the class is chosen by the type byte.
    const Bytes& bytes = first.bytes();
    // Offset 59 is read below, so the file must be longer than that: the entry starts at 55, with
    // two bytes of header length and two of data length before the type byte.
    ASSERT_GT(bytes.size(), 55u + 4);
    std::unique_ptr<CCalcVar> loaded;
    ASSERT_EQ(CreateVarForType(*sample.model, sample.model->calc_machine_id, bytes[55 + 4], loaded), S_OK);
    MemoryFile in(bytes);
    ASSERT_EQ(loaded->Load(in), S_OK);
    dynamic_cast<CFileVar&>(*loaded).SetComment("round trip");
    EXPECT_EQ(loaded->GetNameText(), original->GetNameText());
    if (original->GetTypeName() != "ProtProgram") {
      EXPECT_EQ(loaded->GetTypeName(), original->GetTypeName());
    }
    // A program's lock state comes back from its type byte alone: SetHeader locks on 0x06 and
    // unlocks otherwise.
    EXPECT_EQ(loaded->IsLocked(), original->IsLocked());
    EXPECT_EQ(loaded->GetMemoryType(), original->GetMemoryType());

    MemoryFile second;
    ASSERT_EQ(loaded->Save(second), S_OK);
    EXPECT_EQ(second.bytes(), bytes);
  }
}

TEST_F(VarRoundTrip, EveryCutOfAClassesFileIsRefusedAndLeavesNoValue) {
  for (const auto& sample : Samples()) {
    SCOPED_TRACE(std::string(sample.what) + " on " + std::string(sample.model->name));
    auto original = sample.make(*sample.model);
    ASSERT_NE(original, nullptr);
    MemoryFile saved;
    ASSERT_EQ(original->Save(saved), S_OK);
    const Bytes& bytes = saved.bytes();
    // Without its sum the file still holds the whole variable.
    for (size_t n = 0; n < bytes.size() - 2; ++n) {
      // A new variable for each length, so that data left by an earlier cut cannot be blamed on
      // this one. The longest cut, size - 3, lacks the sum and just the last data byte.
      std::unique_ptr<CCalcVar> v;
      ASSERT_EQ(CreateVarForType(*sample.model, sample.model->calc_machine_id, bytes[55 + 4], v), S_OK);
      MemoryFile cut(Bytes(bytes.begin(), bytes.begin() + n));
      EXPECT_TRUE(FAILED(v->Load(cut))) << n;
      EXPECT_EQ(v->GetDataLength(), 0u) << n;
    }
  }
}

// The entry of a saved file with its last data byte gone: the header is one
// the class takes, the data one it refuses (a count or size that no longer fits).
Bytes WithoutLastDataByte(Bytes file) {
  const size_t entry = 55;
  const size_t header_length = file[entry] | file[entry + 1] << 8;
  // Takes one from a 16-bit value stored low byte first, borrow included: 00 01 is 256 and becomes
  // FF 00, which is 255.
  auto shrink = [&](size_t at) {
    const unsigned v = (file[at] | file[at + 1] << 8) - 1;
    file[at] = uint8_t(v);
    file[at + 1] = uint8_t(v >> 8);
  };
  // All three lengths cover the removed byte and have to drop together; if one kept its old value,
  // the file could be refused for its framing before the class saw the data.
  shrink(53);                             // N
  shrink(entry + 2);                      // data length in the entry header
  shrink(entry + 2 + header_length);      // repeated data length
  file.erase(file.end() - 3);             // last data byte (the sum follows)
  return file;
}

TEST_F(VarRoundTrip, AFileWhoseDataTheClassRefusesLeavesTheVariableAsItWas) {
  for (const auto& sample : Samples()) {
    SCOPED_TRACE(std::string(sample.what) + " on " + std::string(sample.model->name));
    auto held = sample.make(*sample.model);
    ASSERT_NE(held, nullptr);
    MemoryFile saved;
    ASSERT_EQ(held->Save(saved), S_OK);
    const Bytes damaged = WithoutLastDataByte(saved.bytes());
    const std::string name = held->GetNameText();
    const std::string type_name = held->GetTypeName();
    const uint32_t type_id = held->GetTypeId();

    MemoryFile in(damaged);
    // For the raw program the data 01 00 C9 arrives as 01 00: the count still says 1 while no byte
    // follows, so CheckCountedData answers LINK_E_NO_DATA.
    EXPECT_TRUE(FAILED(held->Load(in)));
    EXPECT_EQ(held->GetNameText(), name);
    EXPECT_EQ(held->GetTypeName(), type_name);
    EXPECT_EQ(held->GetTypeId(), type_id);
    MemoryFile again;
    // Saving again compares header and data at once: a header taken over before the data was
    // refused would show here.
    ASSERT_EQ(held->Save(again), S_OK);
    EXPECT_EQ(again.bytes(), saved.bytes());

    // A variable that held nothing still holds nothing.
    std::unique_ptr<CCalcVar> fresh;
    ASSERT_EQ(CreateVarForType(*sample.model, sample.model->calc_machine_id, damaged[55 + 4], fresh), S_OK);
    const Bytes fresh_header(fresh->GetHeader().begin(), fresh->GetHeader().end());
    // (The settings classes are named by their type from the start.)
    const std::string fresh_name = fresh->GetNameText();
    MemoryFile in2(damaged);
    EXPECT_TRUE(FAILED(fresh->Load(in2)));
    EXPECT_EQ(fresh->GetNameText(), fresh_name);
    EXPECT_EQ(fresh->GetDataLength(), 0u);
    EXPECT_EQ(Bytes(fresh->GetHeader().begin(), fresh->GetHeader().end()), fresh_header);
  }
}

}  // namespace
}  // namespace qwlink
