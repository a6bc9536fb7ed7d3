/*
 * Keeps class registrations as named sections of key=value lines, parsed from a text file into a
 * vector in file order, with a hash index from section name to vector position. Lookups and writes
 * go through that index, so erasing sections has to be followed by Reindex. UpdateClassStore is
 * the path for a lasting change: it locks, loads, lets the caller edit the store in memory, then
 * saves. File failures return a REGDB_E code and leave their text in the thread's error info.
 */
#include "platform/classstore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/errorinfo.h"
#include "platform/files.h"

namespace platform {

namespace {

// Class and application sections carry a prefix with a backslash, which IsValidProgId refuses, so
// a ProgID's bare section name can't collide with them.
constexpr const char* kClassPrefix = "CLSID\\";
constexpr const char* kAppIdPrefix = "AppID\\";

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

std::string ClassKey(const CLSID& clsid) { return kClassPrefix + GuidToString(clsid); }
std::string AppIdKey(const Guid& id) { return kAppIdPrefix + GuidToString(id); }

std::string HomeDir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return ".";
}

}  // namespace

bool IsValidProgId(std::string_view id) {
  if (id.empty() || id.size() > 39) return false;
  const auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (!alpha(id.front())) return false;
  return std::all_of(id.begin(), id.end(),
                     [&](char c) { return alpha(c) || (c >= '0' && c <= '9') || c == '.'; });
}

std::string ClassStore::DefaultPath() {
  if (const char* env = std::getenv("QW_CLASS_REGISTRY"); env && *env) return env;
  // A relative XDG_CONFIG_HOME is passed over, and an empty variable counts as unset.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && xdg[0] == '/')
    return std::string(xdg) + "/quellwyn/classes.reg";
  return HomeDir() + "/.config/quellwyn/classes.reg";
}

const std::string* ClassStore::Section::Get(std::string_view key) const {
  for (const auto& [k, v] : values)
    if (k == key) return &v;
  return nullptr;
}

void ClassStore::Section::Set(std::string key, std::string value) {
  for (auto& [k, v] : values) {
    if (k == key) {
      v = std::move(value);
      return;
    }
  }
  values.emplace_back(std::move(key), std::move(value));
}

// With a=1, b=2, a=3 the result is a=3, b=2: the last value wins but the first position stays.
void ClassStore::Section::MergeRepeatedKeys() {
  if (values.size() < 2) return;
  std::vector<std::pair<std::string, std::string>> kept;
  kept.reserve(values.size());  // no reallocation: the index below points into it
  std::unordered_map<std::string_view, size_t> at;
  for (auto& [k, v] : values) {
    if (const auto it = at.find(k); it != at.end()) {
      kept[it->second].second = std::move(v);
      continue;
    }
    kept.emplace_back(std::move(k), std::move(v));
    // The view must be taken from the kept copy, because k was moved from on the line before.
    at.emplace(kept.back().first, kept.size() - 1);
  }
  values = std::move(kept);
}

const ClassStore::Section* ClassStore::Find(std::string_view name) const {
  const auto it = index_.find(std::string(name));
  return it == index_.end() ? nullptr : &sections_[it->second];
}

// Finds or appends a section. The returned reference lasts only until the next Put that adds one,
// since push_back may move the whole vector; callers finish with one section before asking for
// another.
ClassStore::Section& ClassStore::Put(std::string_view name) {
  const auto [it, added] = index_.try_emplace(std::string(name), sections_.size());
  if (added) sections_.push_back(Section{std::string(name), {}});
  return sections_[it->second];
}

// Erasing shifts later sections down: with the second of three gone, the third moves from position
// 2 to 1 while the index still says 2.
void ClassStore::Reindex() {
  index_.clear();
  index_.reserve(sections_.size());
  for (size_t i = 0; i < sections_.size(); ++i) index_.emplace(sections_[i].name, i);
}


HRESULT ClassStore::Load() {
  sections_.clear();
  index_.clear();
  // A first registration starts here: with no file yet, the store is empty and Save creates it.
  if (KindOfPath(path_) == FileKind::Missing) return S_OK;
  std::string text;
  if (Result s = ReadWholeText(path_, UserFile::kClassRegistry, &text); !s.ok()) {
    SetErrorDescription(s.message());
    return REGDB_E_READREGDB;
  }
  return LoadFromText(text);
}

HRESULT ClassStore::LoadFromText(std::string_view text) {
  sections_.clear();
  index_.clear();
  Section* current = nullptr;
  size_t line_no = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // A last line without a newline still counts. For "[A]\nx=1" the second line ends at 7, pos
    // becomes 8 and the loop stops.
    if (end == std::string::npos) end = text.size();
    std::string line(text.substr(pos, end - pos));
    pos = end + 1;
    ++line_no;
    // Every carriage return at the end goes: the values never hold one (PutClass
    // refuses line breaks), so what Save writes reads back the same.
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']' && line.size() > 2) {
      // A header that appears twice reopens the same section, so its later lines are appended to
      // the earlier ones and merged at the end.
      current = &Put(line.substr(1, line.size() - 2));
      continue;
    }
    // Only the first equals sign splits, so "a=b=c" is key "a" with value "b=c". A line with an
    // empty key, or one before any header, is malformed.
    const size_t eq = line.find('=');
    if (current && eq != std::string::npos && eq > 0) {
      current->values.emplace_back(line.substr(0, eq), line.substr(eq + 1));
      continue;
    }
    // One bad line empties the store, so a failed load never leaves half the registrations behind.
    sections_.clear();
    index_.clear();
    SetErrorDescription("\"" + path_ + "\" line " + std::to_string(line_no) +
                        ": not a [key] or a name=value line");
    return REGDB_E_READREGDB;
  }
  for (Section& s : sections_) s.MergeRepeatedKeys();
  return S_OK;
}

std::string ClassStore::Serialize() const {
  std::string out = "# Class registrations of the calculator workbench; written by the programs.\n";
  for (const Section& s : sections_) {
    out += "\n[" + s.name + "]\n";
    for (const auto& [k, v] : s.values) out += k + "=" + v + "\n";
  }
  return out;
}

HRESULT ClassStore::Save() const {
  const size_t slash = path_.rfind('/');
  // A bare file name or a file directly under the root has no directory to create.
  if (slash != std::string::npos && slash > 0) {
    if (Result s = MakeDirectories(path_.substr(0, slash)); !s.ok()) {
      SetErrorDescription(s.message());
      return REGDB_E_WRITEREGDB;
    }
  }
  if (Result s = ReplaceFile(path_, Serialize()); !s.ok()) {
    SetErrorDescription(s.message());
    return REGDB_E_WRITEREGDB;
  }
  return S_OK;
}

std::optional<ClassRecord> ClassStore::FindClass(const CLSID& clsid) const {
  const Section* s = Find(ClassKey(clsid));
  if (!s) return std::nullopt;
  ClassRecord r;
  r.clsid = clsid;
  // An absent key reads as an empty string, which matches PutClass leaving out empty optional
  // fields.
  auto get = [&](const char* key) {
    const std::string* v = s->Get(key);
    return v ? *v : std::string();
  };
  r.description = get("@");
  r.progId = get("ProgID");
  r.versionIndependentProgId = get("VersionIndependentProgID");
  r.inprocServer = get("InprocServer32");
  r.threadingModel = get("ThreadingModel");
  r.localServer = get("LocalServer32");
  // The id stays unset both when the key is absent and when its text does not parse.
  if (const std::string* app = s->Get("AppID")) r.appId = GuidFromString(*app);
  return r;
}

HRESULT ClassStore::ResolveProgId(std::string_view progId, CLSID* out) const {
  if (!out) return E_POINTER;
  *out = CLSID{};
  if (!IsValidProgId(progId)) return CO_E_CLASSSTRING;
  // CurVer chains are short; the bound stops a loop written by hand.
  std::string name(progId);
  // Eight sections at most are visited, so seven CurVer steps still resolve, while A to B to A
  // runs out and returns CO_E_CLASSSTRING.
  for (int hop = 0; hop < 8; ++hop) {
    const Section* s = Find(name);
    if (!s) return CO_E_CLASSSTRING;
    const std::string* cur = s->Get("CurVer");
    // A CurVer that names its own section or an unknown one is ignored, and this section's own
    // CLSID answers instead.
    if (cur && *cur != name && Find(*cur)) {
      name = *cur;
      continue;
    }
    const std::string* clsid = s->Get("CLSID");
    if (!clsid) return CO_E_CLASSSTRING;
    auto g = GuidFromString(*clsid);
    if (!g) return CO_E_CLASSSTRING;
    *out = *g;
    return S_OK;
  }
  return CO_E_CLASSSTRING;
}

std::optional<AppIdRecord> ClassStore::FindAppId(const Guid& appId) const {
  const Section* s = Find(AppIdKey(appId));
  if (!s) return std::nullopt;
  AppIdRecord r;
  r.appId = appId;
  if (const std::string* v = s->Get("@")) r.name = *v;
  // The executable is the AppID\<exe> key that points back here.
  for (const Section& other : sections_) {
    // Matches by the id stored in each section, so this scans the whole store. If several
    // executables point to the same id, the last in file order is reported; substr(6) cuts off the
    // "AppID\" prefix.
    if (other.name.rfind(kAppIdPrefix, 0) != 0 || &other == s) continue;
    const std::string* back = other.Get("AppID");
    if (back && GuidFromString(*back) == appId) r.executable = other.name.substr(6);
  }
  return r;
}

// Every check comes before the first Put, so a refused record leaves the store as it was. Line
// breaks are refused because Serialize writes values unescaped, and one would split a value into a
// second line.
HRESULT ClassStore::PutClass(const ClassRecord& r) {
  for (const std::string* text : {&r.description, &r.inprocServer, &r.threadingModel, &r.localServer})
    if (HasLineBreak(*text)) return E_INVALIDARG;
  if ((!r.progId.empty() && !IsValidProgId(r.progId)) ||
      (!r.versionIndependentProgId.empty() && !IsValidProgId(r.versionIndependentProgId)))
    return E_INVALIDARG;
  const std::string clsid = GuidToString(r.clsid);

  Section& c = Put(ClassKey(r.clsid));
  // Clearing first drops keys of an earlier registration that the new record no longer has, such
  // as an old LocalServer32.
  c.values.clear();
  c.Set("@", r.description);
  if (!r.progId.empty()) c.Set("ProgID", r.progId);
  if (!r.versionIndependentProgId.empty()) c.Set("VersionIndependentProgID", r.versionIndependentProgId);
  c.Set("Programmable", "");
  if (!r.inprocServer.empty()) c.Set("InprocServer32", r.inprocServer);
  if (!r.threadingModel.empty()) c.Set("ThreadingModel", r.threadingModel);
  if (!r.localServer.empty()) c.Set("LocalServer32", r.localServer);
  if (r.appId) c.Set("AppID", GuidToString(*r.appId));

  if (!r.progId.empty()) {
    Section& p = Put(r.progId);
    p.values.clear();
    p.Set("@", r.description);
    p.Set("CLSID", clsid);
  }
  // If both names are equal this rewrites the section just filled, and ResolveProgId skips the
  // resulting CurVer because it names itself.
  if (!r.versionIndependentProgId.empty()) {
    Section& v = Put(r.versionIndependentProgId);
    v.values.clear();
    v.Set("@", r.description);
    v.Set("CLSID", clsid);
    if (!r.progId.empty()) v.Set("CurVer", r.progId);
  }
  return S_OK;
}

void ClassStore::RemoveClass(const CLSID& clsid) {
  const std::string key = ClassKey(clsid);
  // A ProgID that a newer version took over stays.
  std::erase_if(sections_, [&](const Section& s) {
    if (s.name == key) return true;
    // Only ProgID sections are matched by their CLSID value; other classes and application ids are
    // kept whatever they hold.
    if (s.name.rfind(kClassPrefix, 0) == 0 || s.name.rfind(kAppIdPrefix, 0) == 0) return false;
    const std::string* v = s.Get("CLSID");
    return v && GuidFromString(*v) == clsid;
  });
  Reindex();
}

HRESULT ClassStore::PutAppId(const AppIdRecord& r) {
  // The executable becomes part of a section header, so brackets are refused, and a slash would
  // make it a path rather than a file name.
  if (HasLineBreak(r.name) || HasLineBreak(r.executable) ||
      r.executable.find_first_of("[]/") != std::string::npos)
    return E_INVALIDARG;
  Section& a = Put(AppIdKey(r.appId));
  a.values.clear();
  a.Set("@", r.name);
  if (!r.executable.empty()) {
    Section& e = Put(kAppIdPrefix + r.executable);
    e.values.clear();
    e.Set("AppID", GuidToString(r.appId));
  }
  return S_OK;
}

void ClassStore::RemoveAppId(const Guid& appId) {
  const std::string key = AppIdKey(appId);
  // Takes out both the id's own section and every executable section that points to it.
  std::erase_if(sections_, [&](const Section& s) {
    if (s.name == key) return true;
    if (s.name.rfind(kAppIdPrefix, 0) != 0) return false;
    const std::string* v = s.Get("AppID");
    return v && GuidFromString(*v) == appId;
  });
  Reindex();
}

HRESULT UpdateClassStore(const std::string& path, const std::function<HRESULT(ClassStore&)>& change) {
  const size_t slash = path.rfind('/');
  // The directory has to exist before the lock file can be created in it, so this can't be left to
  // Save.
  if (slash != std::string::npos && slash > 0) {
    if (Result s = MakeDirectories(path.substr(0, slash)); !s.ok()) {
      SetErrorDescription(s.message());
      return REGDB_E_WRITEREGDB;
    }
  }
  UniqueFd lock;
  // The lock sits on a separate file because Save replaces the store file; a lock held on the
  // replaced file would not stop a program that opens the new one.
  if (Result s = OpenFile(path + ".lock", O_RDWR | O_CREAT, &lock, 0666); !s.ok()) {
    SetErrorDescription(s.message());
    return REGDB_E_WRITEREGDB;
  }
  // A signal can interrupt the wait for another holder, so EINTR tries again and other errors give
  // up.
  while (flock(lock.Get(), LOCK_EX) != 0) {
    if (errno != EINTR) {
      SetErrorDescription(FileFailure(errno, "Cannot lock", path + ".lock").message());
      return REGDB_E_WRITEREGDB;
    }
  }
  ClassStore store(path);
  HRESULT hr = store.Load();
  // Stopping here keeps a malformed file from being overwritten by an almost empty store.
  if (FAILED(hr)) return hr;
  hr = change(store);
  // A failing change discards the edits in memory, and the file stays untouched.
  if (FAILED(hr)) return hr;
  return store.Save();
}

HRESULT UpdateClassStore(const std::function<HRESULT(ClassStore&)>& change) {
  return UpdateClassStore(ClassStore::DefaultPath(), change);
}

}  // namespace platform
