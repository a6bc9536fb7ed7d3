#include "link/vars/settings_vars.h"

#include <array>

#include "link/common/link_errors.h"

namespace qwlink {

// Which text entry fills real slot k, and the text used when it is empty.
struct SettingsSlot {
  uint8_t entry;
  const char* fallback;  // nullptr: an empty entry stores the empty value
};

struct SettingsLayout {
  uint8_t type_byte;
  const char* type_name;
  size_t body_size;   // data bytes after the 2-byte length
  size_t first_real;  // offset of real 0 in the body
  size_t entry_count;
  std::span<const SettingsSlot> slots;
  bool empty_test;  // an empty value reads as ""; TableSetup writes its reals as they are
};

namespace {

constexpr size_t kWindowSlots = 23;
constexpr const char* kTwoPi = "6.283185307";
constexpr const char* kPiBy24 = "0.13089969389957";

// The graph window's slots as WindowRange numbers its entries.
constexpr std::array<SettingsSlot, kWindowSlots> kWindowRangeSlots = {{
    {0, "-10"}, {1, "10"}, {2, "1"}, {3, "-10"}, {4, "10"}, {5, "1"},
    {7, "0"}, {8, kTwoPi}, {9, kPiBy24}, {10, "0"}, {11, kTwoPi}, {12, kPiBy24},
    {15, "1"}, {17, "10"}, {19, nullptr}, {21, nullptr}, {18, "1"}, {20, nullptr},
    {22, nullptr}, {23, nullptr}, {16, "1"}, {6, "1"}, {24, nullptr},
}};

// UserZoomWin has no entry 13 of its own: every entry from 14 on is one lower.
constexpr std::array<SettingsSlot, kWindowSlots> UserZoomSlots() {
  auto slots = kWindowRangeSlots;
  for (auto& s : slots)
    if (s.entry >= 14) --s.entry;
  return slots;
}
constexpr std::array<SettingsSlot, kWindowSlots> kUserZoomSlots = UserZoomSlots();

constexpr SettingsSlot kTableSlots[] = {{0, nullptr}, {1, nullptr}};

const SettingsLayout kWindowRange{0x0F, "WindowRange", 208, 1, 25, kWindowRangeSlots, true};
const SettingsLayout kUserZoomWin{0x10, "UserZoomWin", 207, 0, 24, kUserZoomSlots, true};
const SettingsLayout kTableSetup{0x11, "TableSetup", 18, 0, 2, kTableSlots, false};

}  // namespace

CSettingsVar::CSettingsVar(const ModelProfile& profile, const SettingsLayout& layout)
    : CTextArrayVar(profile, layout.type_byte), m_layout(layout) {
  m_name = layout.type_name;
}

CWindowRangeVar::CWindowRangeVar(const ModelProfile& profile) : CSettingsVar(profile, kWindowRange) {}
CUserZoomWinVar::CUserZoomWinVar(const ModelProfile& profile) : CSettingsVar(profile, kUserZoomWin) {}
CTableSetupVar::CTableSetupVar(const ModelProfile& profile) : CSettingsVar(profile, kTableSetup) {}

std::string CSettingsVar::GetTypeName() const { return m_layout.type_name; }

HRESULT CSettingsVar::SetNameText(OptText text) {
  if (!text) return LINK_E_NO_NAME;
  TakeName(NameField{}, *text);
  return S_OK;
}

HRESULT CSettingsVar::SetHeader(std::span<const uint8_t> bytes) {
  const uint8_t types[] = {m_layout.type_byte};
  // The name is the type name; the header's name field does not carry it.
  return SetHeaderNamed(bytes, types, [this](NameBytes, std::string& name) {
    name = m_name;
    return S_OK;
  });
}

HRESULT CSettingsVar::Init(std::optional<std::span<const std::string>> texts, uint8_t memory_flag) {
  if (memory_flag != 0) return LINK_E_MEMORY_TYPE;
  SetMemoryType(0);
  return texts ? SetStrings(*texts) : S_OK;
}

HRESULT CSettingsVar::TextsToData(std::span<const std::string> texts, std::vector<uint8_t>& data) const {
  std::vector<uint8_t> out(2 + m_layout.body_size, 0);
  for (size_t k = 0; k < m_layout.slots.size(); ++k) {
    const SettingsSlot& slot = m_layout.slots[k];
    std::string_view text = At(texts, slot.entry);
    if (text.empty() && slot.fallback) text = slot.fallback;
    auto real = std::span(out).subspan(2 + m_layout.first_real + k * kRealSize).first<kRealSize>();
    HRESULT hr = EntryTextToReal(text, real);
    if (FAILED(hr)) return hr;
  }
  data = std::move(out);
  return S_OK;
}

HRESULT CSettingsVar::DataToTexts(std::span<const uint8_t> data, std::vector<std::string>& texts) const {
  // Every real is read from the data present: a short body is refused.
  if (data.size() < 2 + m_layout.body_size) return LINK_E_NO_DATA;
  std::vector<std::string> out(m_layout.entry_count);
  for (size_t k = 0; k < m_layout.slots.size(); ++k) {
    CalcReal real = data.subspan(2 + m_layout.first_real + k * kRealSize).first<kRealSize>();
    std::string& text = out[m_layout.slots[k].entry];
    if (m_layout.empty_test)
      text = RealEntryText(real);
    else
      RealToText(real, text);
  }
  texts = std::move(out);
  return S_OK;
}

}  // namespace qwlink
