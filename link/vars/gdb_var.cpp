/*
 * Converts a graph database between its byte layout and the array of texts that describes it, and
 * maps its name to and from the name byte. Both directions are driven by the kModes row of the
 * graph mode, which says where reals, style bytes and equation records lie. TextsToData fills the
 * fixed part and lets TextsToEquations append the records, whose sizes vary; DataToTexts and
 * EquationsToTexts do the reverse. Results are built in a local and moved to the caller's argument
 * at the end, so a failed conversion leaves it unchanged. The order of the entries must stay the
 * same in both directions.
 */
#include "link/vars/gdb_var.h"

#include <array>
#include <cstdlib>

#include "link/common/link_errors.h"

namespace qwlink {

// One graph mode's part of the layout. Offsets count from the start of the
// data, its 2-byte length included.
struct GdbMode {
  // The value stored at kModeOffset, by which DataToTexts finds the row.
  uint8_t byte;
  const char* name;
  std::span<const uint8_t> values;  // offsets of the reals shown after the window, in entry order
  uint8_t blank_entries;            // empty entries shown after those values
  uint8_t further_end;              // the mode's reals run from 61 up to here
  // The style bytes fill the gap between further_end and record_offset: Function has ten at 70-79
  // and records from 80, Parametric six at 88-93 for its twelve slots.
  uint8_t style_offset;             // one style byte per slot (per pair in parametric mode)
  uint8_t record_offset;            // the equation records start here
  uint8_t slots;
  uint8_t highest;                  // highest equation number
  bool pairs;                       // X and Y records share a number and a style byte
  // Sequence data also has a plot form and initial values, listed after the equations.
  bool sequence;
};

namespace {

// The QW-K3's name byte of "GDB0": the low byte of its token 0x6110.
constexpr uint8_t kGdb0SecondModel = 0x10;

constexpr size_t kModeOffset = 3;
constexpr size_t kFormatOffset = 4;
constexpr size_t kPlotFormOffset = 5;
constexpr size_t kExprOffset = 6;
constexpr size_t kWindowOffset = 7;
// Six reals of 9 bytes from offset 7 end at 61, which is where the mode's own reals begin.
constexpr size_t kWindowReals = 6;
constexpr size_t kFurtherOffset = 61;

// Entries of the text array.
constexpr size_t kModeEntry = 3;
constexpr size_t kWindowEntry = 4;
// The window takes entries 4-9; 10 and 11 are blank.
constexpr size_t kValuesEntry = 12;
constexpr size_t kShiftWithoutMark = 4;  // a first entry other than "1" moves the rest on
constexpr size_t kTrailingEntries = 4;

constexpr uint8_t kFunctionValues[] = {61};
constexpr uint8_t kPolarValues[] = {61, 70, 79};
// Entry order differs from data order here: the first value shown lies at 97. These four and the
// six in kInitialPairs together fill the ten reals from 61 to 150.
constexpr uint8_t kSequenceValues[] = {97, 70, 61, 133};

const GdbMode kModes[] = {
    {0x10, "Function", kFunctionValues, 0, 70, 70, 80, 10, 9, false, false},
    {0x20, "Polar", kPolarValues, 0, 88, 88, 94, 6, 6, false, false},
    {0x40, "Parametric", kPolarValues, 1, 88, 88, 94, 12, 6, true, false},
    {0x80, "Sequence", kSequenceValues, 0, 151, 151, 154, 3, 3, false, true},
};
// Points at the row by its index, so the order of kModes matters.
const GdbMode& kSequenceMode = kModes[3];

// The sequence's initial values: two slots per group 1-3.
constexpr std::array<std::array<uint8_t, 2>, 3> kInitialPairs = {{{79, 106}, {88, 115}, {124, 142}}};

struct FormatWord {
  const char* word;
  uint8_t bit;
};
// The words appear in a text in this order.
constexpr FormatWord kFormatWords[] = {{"LabelOn", 0x40}, {"AxesOff", 0x20}, {"CoordOff", 0x10},
                                       {"PolarGC", 0x08}, {"GridOn", 0x04},  {"Simul", 0x02},
                                       {"Dot", 0x01}};
constexpr uint8_t kExprBase = 0x20;
constexpr uint8_t kExprOffBit = 0x01;
constexpr const char* kExprOff = "ExprOff";

// The index of a name is its style byte.
constexpr const char* kStyles[] = {"NormLine", "ThickLine", "ShadeAbove", "ShadeBelow", "Path", "Animate", "Dot"};

// The two values differ in kSelectedBit alone, and that bit is all the reader looks at.
constexpr uint8_t kSelected = 0x23;
constexpr uint8_t kNotSelected = 0x03;
constexpr uint8_t kSelectedBit = 0x20;

struct PlotForm {
  uint8_t byte;
  const char* name;
  const char* first_axis;
  const char* second_axis;
};
constexpr PlotForm kPlotForms[] = {{0x80, "Time", "", ""},        {0x81, "Web", "", ""},
                                   {0x84, "Custom", "u1", "u2"},  {0x88, "Custom", "u2", "u3"},
                                   {0x90, "Custom", "u1", "u3"}};
constexpr uint8_t kTimeForm = 0x80;

HRESULT Fault(int n) { return MakeHr(static_cast<uint32_t>(LINK_E_SETTINGS_TEXT) + n); }
// The graph-database text faults, by their place in the family.
enum : int {
  // These are offsets added to one base code, so renumbering them changes the error codes callers
  // receive.
  kNoTokens = 0, kNumberTooHigh = 1, kTooManyGroups = 2, kTooManyValues = 3, kInitialNumber = 4,
  kTooManyInitial = 5, kModeRefused = 6, kFirstAxis = 7, kSecondAxis = 8,
};

// A whole number the lenient way the texts were always read ("3", " 3", "+3").
long WholeNumber(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

int EquationNumber(const GdbMode& mode, size_t slot) {
  if (mode.pairs) return static_cast<int>(slot / 2 + 1);
  // Function mode keeps equation 0 last: slots 0-8 are equations 1-9 and slot 9 is equation 0. In
  // parametric mode slots 4 and 5 are both equation 3.
  if (mode.byte == 0x10) return slot < 9 ? static_cast<int>(slot + 1) : 0;
  return static_cast<int>(slot + 1);
}

size_t StyleIndex(const GdbMode& mode, size_t slot) { return mode.pairs ? slot / 2 : slot; }

uint8_t StyleByte(std::string_view name) {
  // Index 0 needs no test, as an unknown name gives the same result as "NormLine".
  for (uint8_t i = std::size(kStyles) - 1; i > 0; --i)
    if (name == kStyles[i]) return i;
  return 0;
}

CalcRealOut RealAt(std::vector<uint8_t>& data, size_t offset) {
  // This is a view into the vector, not a copy. It must not be kept while the vector grows, and
  // the offset must lie inside the data, as nothing here checks it.
  return std::span(data).subspan(offset).first<kRealSize>();
}
CalcReal RealAt(std::span<const uint8_t> data, size_t offset) { return data.subspan(offset).first<kRealSize>(); }

std::string FormatText(uint8_t format, uint8_t expr) {
  std::string text;
  for (const FormatWord& w : kFormatWords)
    if (format & w.bit) text += std::string(w.bit == 0x40 ? "" : ",") + w.word;
  if (expr & kExprOffBit) text += std::string(",") + kExprOff;
  return text;
}

}  // namespace

// --- Names ----------------------------------------------------------------------

HRESULT CGdbVar::SetNameText(OptText text) {
  if (!text) return LINK_E_NO_NAME;
  const std::string_view n = *text;
  // If the parser leaves this at -1, the range checks below refuse the name.
  int number = -1;
  if (!ParseNameNumber(n, "GDB", number)) return LINK_E_BAD_NAME;
  uint8_t byte;
  if (m_profile.stores_name_numbers) {
    if (number < 0 || number > 15) return LINK_E_BAD_NAME;
    // GDB5 is stored as 5, while GDB0 gets 0x10, just above the highest number 15, so the two
    // cannot collide.
    byte = number == 0 ? kGdb0SecondModel : static_cast<uint8_t>(number);
  } else {
    if (number < 0 || number > 9) return LINK_E_BAD_NAME;
    // Here digits are stored one lower and 0 comes last: GDB1 is 0, GDB9 is 8 and GDB0 is 9.
    byte = number == 0 ? 9 : static_cast<uint8_t>(number - 1);
  }
  TakeName(NameField{0x61, byte}, n);
  return S_OK;
}

HRESULT CGdbVar::SetHeader(std::span<const uint8_t> bytes) {
  const uint8_t types[] = {0x08};
  // The inverse of the mapping in SetNameText; a change to one needs the same change in the other.
  // The name is rebuilt from the byte alone.
  return SetHeaderNamed(bytes, types, [this](NameBytes field, std::string& name) {
    const uint8_t b = field[1];
    int number;
    if (m_profile.stores_name_numbers) {
      if (b == kGdb0SecondModel) number = 0;
      else if (b >= 1 && b <= 15) number = b;
      else return LINK_E_BAD_NAME;
    } else {
      if (b > 9) return LINK_E_BAD_NAME;
      number = b == 9 ? 0 : b + 1;
    }
    name = "GDB" + std::to_string(number);
    return S_OK;
  });
}

HRESULT CGdbVar::Init(OptText name, std::optional<std::span<const std::string>> texts, uint8_t memory_flag) {
  ApplyInitMemoryFlag(memory_flag);
  if (name) {
    HRESULT hr = SetNameText(name);
    // A refused name ends Init before the texts are looked at.
    if (FAILED(hr)) return hr;
  }
  return texts ? SetStrings(*texts) : S_OK;
}

// --- Texts to data ----------------------------------------------------------------

HRESULT CGdbVar::TextsToData(std::span<const std::string> all, std::vector<uint8_t>& data) const {
  // With the leading "1" the mode is entry 3 of the array; without it everything lies four further
  // on and the mode is entry 7.
  const size_t shift = At(all, 0) == "1" ? 0 : kShiftWithoutMark;
  // An array no longer than the shift becomes an empty span, since subspan past the end would be
  // undefined.
  const auto texts = all.size() > shift ? all.subspan(shift) : std::span<const std::string>{};

  const std::string& mode_name = At(texts, kModeEntry);
  if (mode_name == "Differential" || mode_name == "3D") return Fault(kModeRefused);
  // A name that matches no row, an empty one included, is taken as Sequence.
  const GdbMode* mode = &kSequenceMode;
  for (const GdbMode& m : kModes)
    if (mode_name == m.name) mode = &m;

  // Just the fixed part for now, all zero; the records are appended behind it. The 2-byte length
  // at the front stays zero in this method.
  std::vector<uint8_t> out(mode->record_offset, 0);
  out[kModeOffset] = mode->byte;
  out[kPlotFormOffset] = kTimeForm;
  HRESULT hr = S_OK;
  for (size_t i = 0; i < kWindowReals && SUCCEEDED(hr); ++i)
    hr = EntryTextToReal(At(texts, kWindowEntry + i), RealAt(out, kWindowOffset + i * kRealSize));
  // Reals of the mode that no entry fills (the initial values) start empty.
  for (size_t at = kFurtherOffset; at < mode->further_end; at += kRealSize)
    std::copy(std::begin(kEmptyReal), std::end(kEmptyReal), out.begin() + at);
  // This has to follow the fill above, which would otherwise overwrite the values with empty
  // reals. After a failure the loop conditions skip the remaining conversions, and the test below
  // returns that first error.
  for (size_t i = 0; i < mode->values.size() && SUCCEEDED(hr); ++i)
    hr = EntryTextToReal(At(texts, kValuesEntry + i), RealAt(out, mode->values[i]));
  if (FAILED(hr)) return hr;

  // The format text comes next: entry 13 in Function mode, 15 in Polar, and 16 in Parametric (one
  // blank entry) and Sequence (four values).
  size_t entry = kValuesEntry + mode->values.size() + mode->blank_entries;
  const std::string& format = At(texts, entry++);
  for (const FormatWord& w : kFormatWords)
    if (format.find(w.word) != std::string::npos) out[kFormatOffset] |= w.bit;
  out[kExprOffset] = kExprBase | (format.find(kExprOff) != std::string::npos ? kExprOffBit : 0);

  // `entry` goes in by reference and comes back behind the last equation group.
  if (FAILED(hr = TextsToEquations(*mode, texts, entry, out))) return hr;
  if (!mode->sequence) {
    data = std::move(out);
    return S_OK;
  }

  // The plot form: "Time", "Web" or "Custom" with its two axes.
  const std::string& form = At(texts, entry);
  // Any text other than "Web" and "Custom" leaves the Time form set earlier.
  if (form == "Web") {
    out[kPlotFormOffset] = 0x81;
  } else if (form == "Custom") {
    const std::string& first = At(texts, entry + 1);
    const std::string& second = At(texts, entry + 2);
    // The first axis is checked separately to give it its own error. A known first axis with an
    // unlisted partner, such as u2 with u1, then fails below.
    if (first != "u1" && first != "u2") return Fault(kFirstAxis);
    const PlotForm* hit = nullptr;
    for (const PlotForm& f : kPlotForms)
      if (first == f.first_axis && second == f.second_axis) hit = &f;
    if (!hit) return Fault(kSecondAxis);
    out[kPlotFormOffset] = hit->byte;
  }
  // The two axis entries are there for every form, so they are always skipped.
  entry += 3;

  // Text without a number counts as 0, so a blank entry means no groups.
  const long groups = WholeNumber(At(texts, entry++));
  if (groups < 0 || groups > long(kInitialPairs.size())) return Fault(kTooManyInitial);
  // The groups may come in any order, as the number picks the slots; if a number repeats, the
  // later group overwrites the earlier.
  for (long g = 0; g < groups; ++g, entry += 2) {
    const long number = WholeNumber(At(texts, entry));
    if (number < 1 || number > long(kInitialPairs.size())) return Fault(kInitialNumber);
    const std::string& values = At(texts, entry + 1);
    // "1,2" fills both slots, "3" the first and ",5" the second; "1,2,3" is refused.
    const size_t comma = values.find(',');
    if (comma != std::string::npos && values.find(',', comma + 1) != std::string::npos)
      return Fault(kTooManyValues);
    const std::string first = values.substr(0, comma);
    const std::string second = comma == std::string::npos ? "" : values.substr(comma + 1);
    const auto& pair = kInitialPairs[number - 1];
    if (FAILED(hr = EntryTextToReal(first, RealAt(out, pair[0])))) return hr;
    if (FAILED(hr = EntryTextToReal(second, RealAt(out, pair[1])))) return hr;
  }
  data = std::move(out);
  return S_OK;
}

HRESULT CGdbVar::TextsToEquations(const GdbMode& mode, std::span<const std::string> texts, size_t& entry,
                                  std::vector<uint8_t>& data) const {
  const long groups = WholeNumber(At(texts, entry++));
  if (groups < 0 || groups > mode.slots) return Fault(kTooManyGroups);
  const size_t first = entry;
  // The caller's index moves past all groups at once, four entries each: number, selection, style
  // and equation text.
  entry += size_t(groups) * 4;
  for (long g = 0; g < groups; ++g) {
    const long number = WholeNumber(At(texts, first + g * 4));
    if (number < 0 || number > mode.highest) return Fault(kNumberTooHigh);
  }
  // Slots and groups are walked together and g moves on only when a slot takes its group, so
  // groups must be in slot order. Equations 2 and 5 find slots 1 and 4; given as 5 and 2, the 2 is
  // left over and refused below. Two parametric groups numbered 1 become X and Y in turn.
  long g = 0;
  for (size_t slot = 0; slot < mode.slots; ++slot) {
    const size_t at = first + size_t(g) * 4;
    if (g >= groups || WholeNumber(At(texts, at)) != EquationNumber(mode, slot)) {
      // An unused slot still needs its record (03 00 00), because records are found by counting
      // them.
      data.insert(data.end(), {kNotSelected, 0, 0});
      continue;
    }
    ++g;
    data[mode.style_offset + StyleIndex(mode, slot)] = StyleByte(At(texts, at + 2));
    const std::string& text = At(texts, at + 3);
    std::vector<uint8_t> bytes;
    // Empty text is a valid empty equation, but text that yields no tokens is an error.
    if (!text.empty() && Tokenize(tokens(), text, bytes) <= 0) return Fault(kNoTokens);
    if (bytes.size() > 0xFFFF) return LINK_E_NO_DATA;
    data.push_back(At(texts, at + 1) == "True" ? kSelected : kNotSelected);
    // Low byte first: 300 bytes are stored as 2C 01.
    data.push_back(static_cast<uint8_t>(bytes.size()));
    data.push_back(static_cast<uint8_t>(bytes.size() >> 8));
    data.insert(data.end(), bytes.begin(), bytes.end());
  }
  // A group whose number no slot took came out of order; dropping it would lose an equation.
  if (g < groups) return Fault(kNumberTooHigh);
  return S_OK;
}

// --- Data to texts ----------------------------------------------------------------

HRESULT CGdbVar::DataToTexts(std::span<const uint8_t> data, std::vector<std::string>& texts) const {
  if (data.size() <= kModeOffset) return LINK_E_NO_DATA;
  const GdbMode* mode = nullptr;
  for (const GdbMode& m : kModes)
    if (data[kModeOffset] == m.byte) mode = &m;
  // Past this test all reads from the fixed part are within the data.
  if (!mode || data.size() < mode->record_offset) return LINK_E_NO_DATA;

  // The leading "1" tells TextsToData that the entries are not shifted.
  std::vector<std::string> out = {"1", "", "", mode->name};
  for (size_t i = 0; i < kWindowReals; ++i) out.push_back(RealEntryText(RealAt(data, kWindowOffset + i * kRealSize)));
  out.insert(out.end(), {"", ""});
  for (uint8_t at : mode->values) out.push_back(RealEntryText(RealAt(data, at)));
  out.insert(out.end(), mode->blank_entries, "");
  out.push_back(FormatText(data[kFormatOffset], data[kExprOffset]));
  HRESULT hr = EquationsToTexts(*mode, data, out);
  if (FAILED(hr)) return hr;

  if (mode->sequence) {
    for (const PlotForm& f : kPlotForms)
      if (data[kPlotFormOffset] == f.byte) out.insert(out.end(), {f.name, f.first_axis, f.second_axis});
    std::vector<std::string> groups;
    for (size_t g = 0; g < kInitialPairs.size(); ++g) {
      CalcReal first = RealAt(data, kInitialPairs[g][0]);
      CalcReal second = RealAt(data, kInitialPairs[g][1]);
      // A group with both values empty is left out, and reading the texts back leaves those slots
      // empty.
      if (IsEmptyReal(first) && IsEmptyReal(second)) continue;
      // The comma stays whenever a first slot exists in the text, so a lone
      // second value reads back into its own slot.
      std::string values = IsEmptyReal(first) ? "," : RealEntryText(first) + ",";
      values += RealEntryText(second);
      groups.insert(groups.end(), {std::to_string(g + 1), values});
    }
    // Two entries were added per group, its number and its values.
    out.push_back(std::to_string(groups.size() / 2));
    out.insert(out.end(), groups.begin(), groups.end());
  }
  out.insert(out.end(), kTrailingEntries, "");
  texts = std::move(out);
  return S_OK;
}

HRESULT CGdbVar::EquationsToTexts(const GdbMode& mode, std::span<const uint8_t> data,
                                  std::vector<std::string>& texts) const {
  struct Record {
    bool selected;
    std::string text;
  };
  // All records are read before any is listed, since whether a parametric record is shown also
  // depends on its partner.
  std::vector<Record> records;
  size_t pos = mode.record_offset;
  for (size_t slot = 0; slot < mode.slots; ++slot) {
    // pos never passes the end, as each step was checked beforehand, so this unsigned subtraction
    // cannot wrap.
    if (data.size() - pos < 3) return LINK_E_NO_DATA;
    const size_t length = data[pos + 1] | data[pos + 2] << 8;
    if (data.size() - pos - 3 < length) return LINK_E_NO_DATA;
    Record r{(data[pos] & kSelectedBit) != 0, ""};
    // The span starts at the record's length field, so the detokenizer gets the 2 length bytes
    // along with the tokens.
    HRESULT hr = Detokenize(tokens(), data.subspan(pos + 1, 2 + length), r.text);
    if (FAILED(hr)) return hr;
    records.push_back(std::move(r));
    pos += 3 + length;
  }
  std::vector<std::string> listed;
  for (size_t slot = 0; slot < mode.slots; ++slot) {
    // A parametric pair is listed whole, so that its X and Y records, which
    // share a number, find their own slots again.
    const bool shown = mode.pairs ? !records[slot & ~size_t(1)].text.empty() || !records[slot | 1].text.empty()
                                  : !records[slot].text.empty();
    if (!shown) continue;
    // A style byte beyond the table is shown as "NormLine" instead of being refused.
    const uint8_t style = data[mode.style_offset + StyleIndex(mode, slot)];
    listed.insert(listed.end(), {std::to_string(EquationNumber(mode, slot)), records[slot].selected ? "True" : "False",
                                 style < std::size(kStyles) ? kStyles[style] : kStyles[0], records[slot].text});
  }
  texts.push_back(std::to_string(listed.size() / 4));
  texts.insert(texts.end(), listed.begin(), listed.end());
  return S_OK;
}

}  // namespace qwlink
