// Received bytes the classes of pictures, graph databases, settings, images and
// raw-byte variables must survive: random and mutated inputs, run under the
// sanitizers. A refused input leaves the value that was there.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "link/files/intel_hex.h"
#include "link/text/char_escapes.h"
#include "link/vars/byte_vars.h"
#include "link/vars/flash_vars.h"
#include "link/vars/gdb_var.h"
#include "link/vars/id_list_var.h"
#include "link/vars/picture_var.h"
#include "link/vars/settings_vars.h"

namespace qwlink {
namespace {

using Bytes = std::vector<uint8_t>;

// Random bytes whose leading count agrees with their length half of the time,
// so that the checks behind the count are reached too.
Bytes RandomData(std::mt19937& rng) {
  Bytes b(rng() % 900);
  for (auto& x : b) x = uint8_t(rng());
  if (b.size() >= 2 && rng() % 2) b[0] = uint8_t(b.size() - 2), b[1] = uint8_t((b.size() - 2) >> 8);
  // Graph databases go deeper when their mode byte is a known one.
  if (b.size() > 3 && rng() % 2) b[3] = uint8_t(0x10 << (rng() % 4));
  return b;
}

struct Maker {
  const char* what;
  std::function<std::unique_ptr<CCalcVar>(const ModelProfile&)> make;
};

template <class T>
Maker M(const char* what) {
  return {what, [](const ModelProfile& p) { return std::make_unique<T>(p); }};
}

TEST(GarbageInput, ReceivedDataIsTakenWholeOrRefusedUnchanged) {
  const Maker makers[] = {M<CGdbVar>("gdb"), M<CWindowRangeVar>("window"), M<CUserZoomWinVar>("zoom"),
                          M<CTableSetupVar>("table"), M<CPictureVar>("picture"), M<CAppVariableVar>("appvar"),
                          M<CGroupVar>("group"), M<CIdListVar>("idlist")};
  std::mt19937 rng(2026);
  for (const ModelProfile* model : {&MainModel(), &SecondModel()}) {
    for (const Maker& m : makers) {
      SCOPED_TRACE(std::string(m.what) + " " + std::string(model->name));
      auto v = m.make(*model);
      for (int i = 0; i < 400; ++i) {
        const Bytes before(v->GetData().begin(), v->GetData().end());
        const Bytes input = RandomData(rng);
        if (FAILED(v->SetData(input))) {
          EXPECT_EQ(Bytes(v->GetData().begin(), v->GetData().end()), before);
        } else {
          EXPECT_EQ(Bytes(v->GetData().begin(), v->GetData().end()), input);
        }
        std::vector<std::string> texts;
        v->GetStrings(texts);
      }
    }
  }
}

TEST(GarbageInput, MutatedImageFilesLoadOrAreRefused) {
  std::vector<FlashPageEntry> pages = {{128, 300, 0x14000, Bytes(300, 0x5A)}};
  Bytes app;
  ASSERT_EQ(BuildFlashAppFile("APP", {2026, 1, 2, 3, 4, 5}, 0x73, pages, app), S_OK);
  std::mt19937 rng(7);
  for (int i = 0; i < 300; ++i) {
    Bytes file = app;
    for (int k = 0, n = 1 + int(rng() % 4); k < n; ++k) file[rng() % file.size()] = uint8_t(rng());
    if (rng() % 4 == 0) file.resize(rng() % file.size());
    CFlashAppVar a(MainModel());
    CBaseCodeVar b(MainModel());
    CCertificateVar c(MainModel());
    CFlashImageVar* images[] = {&a, &b, &c};
    for (CFlashImageVar* image : images) {
      if (FAILED(image->LoadImageBytes(file))) continue;
      int more = 1;
      for (int blocks = 0; more && blocks < 5000; ++blocks) image->GetNextHeader(more);
      EXPECT_EQ(more, 0);
    }
  }
}

TEST(GarbageInput, NameTextsOfAnyBytes) {
  std::mt19937 rng(11);
  for (int i = 0; i < 2000; ++i) {
    std::string text(rng() % 24, ' ');
    for (char& ch : text) ch = (rng() % 3 == 0) ? '_' : char(rng());
    const std::string bytes = AppNameToBytes(text);
    EXPECT_LE(bytes.size(), text.size());
    AppBytesToName(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    CAppVariableVar v(MainModel());
    if (SUCCEEDED(v.SetNameText(text))) {
      CAppVariableVar back(MainModel());
      ASSERT_EQ(back.SetHeader(v.GetHeader()), S_OK);
    }
  }
}

}  // namespace
}  // namespace qwlink
