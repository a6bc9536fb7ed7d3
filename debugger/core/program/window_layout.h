#pragma once
// Where each window of the debugger was and whether it was shown, kept per
// user between sessions.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace calcdbg {

struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Per-user string values under one key (QSettings in the program, a map in tests).
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // Whether the key (the group for this program version) exists at all.
  virtual bool KeyExists() = 0;
  // Value names are compared without regard to case.
  virtual std::optional<std::string> Read(std::string_view name) = 0;
  virtual bool Write(std::string_view name, std::string_view value) = 0;
};

class CWindowLayout {
 public:
  static constexpr int kWindows = 13;
  enum Index { kMain = 0, kCalc = 1, kDisp = 2 };  // then the ten frames in table order

  CWindowLayout();

  void Load(SettingsStore& store);
  void Save(SettingsStore& store) const;
  // Four comma-separated numbers and an optional shown flag.
  bool ParseRect(std::string_view text, int index);

  bool GetViewRect(std::string_view title, Rect& rect, int32_t& shown) const;
  void SetViewRect(std::string_view title, const Rect& rect);
  void SetViewShown(std::string_view title, int32_t shown);
  void SetMainWndRect(const Rect& r) { rects_[kMain] = r; }
  Rect GetMainWndRect() const { return rects_[kMain]; }
  void SetCalcWndRect(const Rect& r) { rects_[kCalc] = r; }
  Rect GetCalcWndRect() const { return rects_[kCalc]; }
  void SetDispWndRect(const Rect& r) { rects_[kDisp] = r; }
  Rect GetDispWndRect() const { return rects_[kDisp]; }

  const Rect& RectAt(int i) const { return rects_.at(i); }
  int32_t ShownAt(int i) const { return shown_.at(i); }

  // The registry-style key for a program version: "Software\Quellwyn\<title>\<major>.<minor>".
  static std::string KeyName(std::string_view title, int32_t major, int32_t minor);

 private:
  static int FrameIndex(std::string_view title);
  std::array<Rect, kWindows> rects_;
  std::array<int32_t, kWindows> shown_;
};

}  // namespace calcdbg
