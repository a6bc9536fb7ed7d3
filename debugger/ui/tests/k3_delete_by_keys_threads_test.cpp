// K3Xfer deletes a list by keys in a running Calcdbg: the program's own QW-K3
// simulation on our firmware (File New, Go), K3Xfer and Emulink loaded by
// ProgID as a host program loads them, and the keys carried out by the
// firmware's catalog, built-in list keys and DelVar. The built-in list L_n_
// and a list of the host's named "Ln" are two variables. Each row starts a
// new calculator holding its lists, deletes the one it names, and checks
// that exactly that one went and every other kept its values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "debugger/ui/tests/calcdbg_fixture.h"
#include "idl/link.h"
#include "idl/seqstream.h"
#include "link/common/link_errors.h"
#include "link/hostvar/link_var.h"
#include "platform/classes.h"
#include "platform/errorinfo.h"
#include "testsupport/fake_clock.h"

namespace calcdbg {
namespace {

using platform::Bstr;
using platform::Variant;
using testing::Calcdbg;

constexpr int kQwk3 = 2;  // File New's third model
constexpr HRESULT kNotThere = qwlink::LINK_E_CALC_ERR;

std::string LastError() {
  const auto info = platform::GetErrorInfo();
  return info ? info->description : std::string();
}

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return std::toupper(ch); });
  return s;
}

// A list the calculator holds at the start of a row: real values, or the
// texts of a categorical list.
struct Held {
  std::string name;
  std::vector<double> values;
  std::vector<std::string> texts;
};

Held Real(std::string name, std::vector<double> values) { return {std::move(name), std::move(values), {}}; }
Held Categories(std::string name, std::vector<std::string> texts) { return {std::move(name), {}, std::move(texts)}; }

struct Row {
  std::vector<Held> holds;
  int32_t type;      // of the deletion
  std::string name;  // as the host names it
  HRESULT result;    // S_OK: that list goes; a failure: nothing goes
};

std::string RowName(const Row& r) {
  std::string text = std::string(r.type == QW_CategoricalList ? "categorical " : "real ") + r.name + " among";
  for (const Held& h : r.holds) text += " " + h.name;
  return text;
}

class K3DeleteByKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    c_ = std::make_unique<Calcdbg>("k3-delete", kQwk3);
    ASSERT_EQ(platform::CreateInstance("K3Xfer.K3Xfer", &link_), S_OK);
    ComPtr<ISeqStream> stream;
    ASSERT_EQ(platform::CreateInstance("Emulink.EmulinkStream", &stream), S_OK);
    ASSERT_EQ(stream->AdvisePort("QWK5PlusSim.Link"), S_OK) << LastError();
    ASSERT_EQ(link_->SetStream(stream.Get()), S_OK);
    link2_ = link_.As<ILink2>();
    ASSERT_TRUE(link2_);
  }
  void TearDown() override {
    clock_.reset();
    link2_.Reset();
    link_.Reset();
    if (c_ && c_->Running()) c_->Stop();
    c_.reset();
  }

  // A new QW-K3 calculator (File New), running, that the link reaches.
  bool NewRunningCalculator() {
    clock_.reset();  // File New waits for the machine in real time
    if (c_->Running()) c_->Stop();
    c_->New(kQwk3);
    if (!c_->Open() || c_->Open()->ModelKey() != "QWK3") return false;
    c_->Open()->Session().MakeCurrentLinkMachine();
    // The firmware idles in HALT, which would otherwise sleep a millisecond
    // on the test clock; on that clock the 600 ms before each key take no time.
    c_->Machine().m_cpu.m_bHaltFast = 1;
    c_->Go();
    clock_.emplace(fake_clock_);
    return c_->Running();
  }

  void Send(const Held& h) {
    auto v = LinkVar::New();
    Variant value;
    int32_t type = QW_RealList, rows = static_cast<int32_t>(h.values.size());
    if (h.texts.empty()) {
      value = Variant(platform::SafeArray::FromDoubles(h.values));
    } else {
      std::vector<Bstr> items(h.texts.begin(), h.texts.end());
      value = Variant(platform::SafeArray::FromStrings(items));
      type = QW_CategoricalList;
      rows = static_cast<int32_t>(h.texts.size());
    }
    ASSERT_EQ(v->Create(Bstr("QWK3"), type, Bstr(h.name), value, rows, 1, 0), S_OK) << h.name;
    ASSERT_EQ(link_->SendVariable(v.Get()), S_OK) << h.name << ": " << LastError();
  }

  // The calculator's names, without the two fixed lines of the status.
  std::vector<std::string> Listed() {
    Bstr calc, tag;
    int32_t free_memory = 0, elements = 0;
    Variant dir;
    EXPECT_EQ(link_->GetStatus(&calc, &free_memory, &dir, &elements, &tag), S_OK) << LastError();
    std::vector<std::string> names;
    if (!dir.AsArray()) return names;
    for (const Bstr& line : dir.AsArray()->Strings()) names.push_back(line.Str().substr(0, line.Str().find(' ')));
    EXPECT_GE(names.size(), 2u);
    names.resize(names.size() - 2);  // "WindowRange ...", "TableSetup ..."
    std::sort(names.begin(), names.end());
    return names;
  }

  // The list comes back from the calculator as it was sent.
  void ExpectKept(const Held& h) {
    auto v = LinkVar::New();
    v->SetType(h.texts.empty() ? QW_RealList : QW_CategoricalList);
    v->SetName(Bstr(h.name));
    const HRESULT hr = link_->GetVariable(v.Get());
    Variant got;
    if (SUCCEEDED(hr)) v->GetValue(&got);
    if (!got.AsArray()) {
      ADD_FAILURE() << h.name << " did not come back: " << LastError();
      return;
    }
    if (h.texts.empty()) {
      const auto doubles = got.AsArray()->Doubles();
      EXPECT_EQ(std::vector<double>(doubles.begin(), doubles.end()), h.values) << h.name;
    } else {
      std::vector<std::string> back;
      for (const Bstr& b : got.AsArray()->Strings()) back.push_back(b.Str());
      EXPECT_EQ(back, h.texts) << h.name;
    }
  }

  void Run(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      SCOPED_TRACE(RowName(row));
      ASSERT_TRUE(NewRunningCalculator());
      std::vector<std::string> names;
      for (const Held& h : row.holds) {
        Send(h);
        names.push_back(h.name);
      }
      std::sort(names.begin(), names.end());
      EXPECT_EQ(Listed(), names);

      auto v = LinkVar::New();
      v->SetType(row.type);
      v->SetName(Bstr(row.name));
      EXPECT_EQ(link2_->DeleteVariable(v.Get()), row.result);
      if (row.result == S_OK) names.erase(std::find(names.begin(), names.end(), Upper(row.name)));
      EXPECT_EQ(Listed(), names);
      for (const Held& h : row.holds)
        if (std::find(names.begin(), names.end(), h.name) != names.end()) ExpectKept(h);
    }
  }

  std::unique_ptr<Calcdbg> c_;
  ComPtr<ILink> link_;
  ComPtr<ILink2> link2_;
  platform::FakeClock fake_clock_;
  std::optional<platform::ScopedClock> clock_;
};

// For every n: with both lists there, either name deletes its own list; with
// one of them there, the other name finds nothing and deletes nothing.
TEST_F(K3DeleteByKeys, TheBuiltInListAndTheListNamedLikeItAreTwoVariables) {
  std::vector<Row> rows;
  for (int n = 1; n <= 6; ++n) {
    const std::string digit = std::to_string(n), builtin = "L_" + digit + "_", own = "L" + digit;
    const Held b = Real(builtin, {double(n), n + 0.25});
    const Held o = Real(own, {10.0 * n, -n - 0.5, 7});
    const Held other = Real("ABC", {1, 2, 3});
    rows.push_back({{b, o, other}, QW_RealList, builtin, S_OK});
    rows.push_back({{b, o, other}, QW_RealList, own, S_OK});
    rows.push_back({{b, other}, QW_RealList, own, kNotThere});
    rows.push_back({{o, other}, QW_RealList, builtin, kNotThere});
  }
  Run(rows);
}

// A categorical list goes by the name the listing gives it, a built-in
// list's name or one of the host's; the real lists beside it, spelt like it,
// stay.
TEST_F(K3DeleteByKeys, ACategoricalListGoesByItsListedName) {
  const Held colours = Categories("L_4_", {"RED", "GREEN"});
  const Held letters = Categories("L3", {"A", "BC"});
  const Held sizes = Categories("SIZE", {"S", "M", "XL"});
  const Held own4 = Real("L4", {4, 44}), builtin3 = Real("L_3_", {3, 33});
  Run({
      {{colours, own4, sizes}, QW_CategoricalList, "L_4_", S_OK},
      {{letters, builtin3, sizes}, QW_CategoricalList, "L3", S_OK},
      {{letters, builtin3, sizes}, QW_CategoricalList, "size", S_OK},
      {{builtin3, sizes}, QW_CategoricalList, "L3", kNotThere},
      {{own4, sizes}, QW_CategoricalList, "L_4_", kNotThere},
      {{own4, sizes}, QW_CategoricalList, "L4", kNotThere},  // a real list, not the type named
  });
}

}  // namespace
}  // namespace calcdbg
