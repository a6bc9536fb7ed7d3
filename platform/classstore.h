#pragma once
// The per-user store of class registrations: which program or shared library
// serves a class, under which names. A small text file of keys and values laid
// out like the old registry entries:
//
//   [K5Xfer.K5Xfer]                 a ProgID: @ description, CLSID, CurVer
//   [CLSID\{...}]                   a class: @ description, ProgID,
//                                   VersionIndependentProgID, InprocServer32,
//                                   ThreadingModel, LocalServer32, AppID
//   [AppID\{...}]  [AppID\name]     application ids: @ name / AppID
//
// The file is machine-written: comments are not kept. Every change is a
// read-modify-write under a lock file and ends with an atomic replace.
// Reading takes time linear in the file (sections are found through an
// index), so a registry of tens of thousands of classes loads at once.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/guid.h"
#include "platform/hresult.h"

namespace platform {

struct ClassRecord {
  CLSID clsid{};
  std::string description;
  std::string progId;                    // versioned, e.g. "K5Xfer.K5Xfer.1"
  std::string versionIndependentProgId;  // e.g. "K5Xfer.K5Xfer"; its CurVer is progId
  std::string inprocServer;              // shared library path, for in-process servers
  std::string threadingModel;            // "Apartment", ...
  std::string localServer;               // program path, for local servers
  std::optional<Guid> appId;
};

struct AppIdRecord {
  Guid appId{};
  std::string name;        // e.g. "Vosk"
  std::string executable;  // program file name that names the AppID
};

// Letters, digits and periods, starting with a letter, at most 39 characters.
bool IsValidProgId(std::string_view progId);

class ClassStore {
 public:
  // QW_CLASS_REGISTRY when set, else $XDG_CONFIG_HOME/quellwyn/classes.reg,
  // else ~/.config/quellwyn/classes.reg.
  static std::string DefaultPath();

  explicit ClassStore(std::string path = DefaultPath()) : path_(std::move(path)) {}
  const std::string& Path() const { return path_; }

  // Reads the file; a missing file is an empty store. A malformed file fails
  // with REGDB_E_READREGDB and error info that names the file and line.
  HRESULT Load();
  // Replaces the file (REGDB_E_WRITEREGDB with error info on failure).
  HRESULT Save() const;
  // What Load does with the file's text, and what Save writes (fuzz targets
  // and tests reach the format through these).
  HRESULT LoadFromText(std::string_view text);
  std::string Serialize() const;

  std::optional<ClassRecord> FindClass(const CLSID& clsid) const;
  // Follows CurVer to the current version. CO_E_CLASSSTRING for a malformed or
  // unknown ProgID.
  HRESULT ResolveProgId(std::string_view progId, CLSID* out) const;
  std::optional<AppIdRecord> FindAppId(const Guid& appId) const;

  // E_INVALIDARG for malformed names or text with line breaks.
  HRESULT PutClass(const ClassRecord& rec);
  // Removes the class and every ProgID that names it.
  void RemoveClass(const CLSID& clsid);
  HRESULT PutAppId(const AppIdRecord& rec);
  void RemoveAppId(const Guid& appId);

 private:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;
    const std::string* Get(std::string_view key) const;
    void Set(std::string key, std::string value);
    // Values read in file order, each key kept once: a later line replaces
    // the value in the first line's place (what Set does, without a search
    // per line).
    void MergeRepeatedKeys();
  };
  const Section* Find(std::string_view name) const;
  Section& Put(std::string_view name);
  // After sections were erased: positions moved.
  void Reindex();

  std::string path_;
  std::vector<Section> sections_;      // in file order, which Save keeps
  std::unordered_map<std::string, size_t> index_;  // section name -> position in sections_
};

// Loads the store at `path`, applies `change` and saves, holding a lock file so
// that two registrations at once do not lose each other's entries.
HRESULT UpdateClassStore(const std::string& path, const std::function<HRESULT(ClassStore&)>& change);
HRESULT UpdateClassStore(const std::function<HRESULT(ClassStore&)>& change);

}  // namespace platform
