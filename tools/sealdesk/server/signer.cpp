/*
 * Does the signing work on one in-memory text: SignApp reads the application, pads it, checks its
 * header and hashes it from the same string that may later replace the file. The first failure
 * ends the run with a code of the stage it came from. The mode decides whether a key is needed and
 * whether the application is its own output. DetectKeyFile and GetOutputFile fill in paths the
 * caller left empty and also work on their own; detection reads the application separately, before
 * any padding.
 */
#include "tools/sealdesk/server/signer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/files.h"
#include "tools/appseal/appseal_run.h"
#include "tools/appseal/output_file.h"
#include "tools/padhex/padhex.h"
#include "tools/sealdesk/server/app_header.h"
#include "tools/sealdesk/sign_codes.h"

namespace fs = std::filesystem;

namespace sealdesk {

namespace {

// Padhex errors are told apart by message text, so the comparison must use its own constants. A
// message not listed here falls through to kFillNotIntelHex.
uint32_t FillCode(const platform::Result& e) {
  namespace msg = padhex::msg;
  const std::string& m = e.message();
  if (m == msg::kNoMemory) return kFillNoMemory;
  if (m == msg::kCannotOpenInput) return kFillCannotFindInput;
  if (m == msg::kBadLrc) return kFillBadLrc;
  if (m == msg::kPageOutOfRange) return kFillPageOutOfRange;
  if (m == msg::kUnknownRecordType) return kFillUnknownRecord;
  if (m == msg::kCannotOpenOutput || m == msg::kCannotWriteOutput) return kFillCannotWrite;
  return kFillNotIntelHex;  // bad digit, cut record, address outside the window, no data, too short
}

// A view, not a copy: the text must outlive the span and stay unchanged while it is in use.
std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The header at the start of page 0 of an Intel HEX text; none when the text
// is not one.
std::optional<AppHeader> HeaderOf(std::string_view text) {
  padhex::HexImage image;
  // Thrown rather than returned as nullopt, so that SignApp can report kHeaderNoMemory instead of
  // kHeaderInvalid.
  if (!image.pages.AllocatePages()) throw std::bad_alloc();
  if (!padhex::ReadHexFile(Bytes(text), image).ok()) return std::nullopt;
  uint8_t head[kHeaderWindow];
  for (size_t i = 0; i < kHeaderWindow; ++i) head[i] = image.pages.at(0, uint32_t(i));
  return ReadAppHeader(head);
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The digest Appseal takes of a ".hex" input: the data records' bytes in file order.
std::optional<appseal::Digest> HashText(std::string& text, const std::string& name) {
  // The stream reads the string's own buffer, so text must stay alive and unmoved until f closes.
  // FileCloser closes it on either return.
  std::unique_ptr<std::FILE, FileCloser> f(fmemopen(text.data(), text.size(), "rb"));
  if (!f) return std::nullopt;
  appseal::Digest digest;
  if (!appseal::HashApplication(f.get(), appseal::InputMode::IntelHex, name, &digest).ok()) return std::nullopt;
  return digest;
}

// An output can be written when it is (or would be) a regular file in a
// folder we may write.
bool OutputWritable(const std::string& out) {
  const platform::FileKind kind = platform::KindOfPath(out);
  if (kind != platform::FileKind::Missing && kind != platform::FileKind::Disk) return false;
  fs::path folder = fs::path(out).parent_path();
  // A bare name such as "app.hex" has an empty parent, which stands for the current directory.
  if (folder.empty()) folder = ".";
  // Replacing by rename needs write access to the folder, not to the old file. The file is
  // therefore tested separately, or a read-only one would be replaced.
  return ::access(folder.c_str(), W_OK) == 0 &&
         (kind == platform::FileKind::Missing || ::access(out.c_str(), W_OK) == 0);
}

}  // namespace

std::string Signer::GetOutputFile(const std::string& app) const {
  if (app.empty()) return {};
  if (FillOnly()) return app;
  // Only the last extension changes: "a.b.hex" gives "a.b.sig". An application already named
  // "x.sig" maps to itself, which SignApp then refuses as an output.
  return fs::path(app).replace_extension(".sig").string();
}

// Each failure, from an unreadable application to no match, gives the same empty string, which
// SignApp reports as kSealKeyNotDetected.
std::string Signer::DetectKeyFile(const std::string& app) const {
  std::string text;
  if (!platform::ReadWholeText(app, platform::UserFile::kApplication, &text).ok()) return {};
  std::optional<AppHeader> header;
  try {
    header = HeaderOf(text);
  } catch (const std::bad_alloc&) {
    return {};
  }
  if (!header) return {};
  const std::string want = KeyFileName(*header);
  if (want.empty()) return {};
  // Folds ASCII letters only, so the match does not depend on the locale.
  auto lower = [](std::string s) {
    for (char& c : s) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return s;
  };
  for (const std::string& dir : dirs_.List()) {
    std::error_code ec;
    // Both passes finish in one folder before the next is tried, so a name differing only in case
    // in an earlier folder beats the exact name in a later one.
    if (fs::is_regular_file(fs::path(dir) / want, ec)) return (fs::path(dir) / want).string();
    std::string best;
    // Directory order is unspecified, hence the search for the smallest name: of "0A04.KEY" and
    // "0a04.key", the first wins because 'A' sorts before 'a'. A folder that cannot be opened sets
    // ec and is passed over.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      // Kept apart from ec, so one entry whose type cannot be read does not end the scan.
      std::error_code kindEc;
      if (lower(name) == lower(want) && it->is_regular_file(kindEc) && (best.empty() || name < best)) best = name;
    }
    if (!best.empty()) return (fs::path(dir) / best).string();
  }
  return {};
}

uint32_t Signer::SignApp(const std::string& app, const std::string& keyIn, const std::string& outIn) {
  const bool fillOnly = FillOnly();
  // A fill-only run pads even when kModeFill is not set.
  const bool fill = fillOnly || (mode_ & kModeFill) != 0;

  // 1. Front end: the application and the key.
  if (app.empty()) return kSealFileNotFound;
  switch (platform::KindOfPath(app)) {
    case platform::FileKind::Missing: return kSealFileNotFound;
    case platform::FileKind::Disk: break;
    default: return kSealInvalidApp;
  }
  appseal::RabinKey key;
  std::string keyPath = keyIn;
  // A fill-only run leaves key and keyPath unused, so a wrong key path does not make it fail.
  if (!fillOnly) {
    if (keyPath.empty()) keyPath = DetectKeyFile(app);
    if (keyPath.empty()) return kSealKeyNotDetected;
    const platform::FileKind kind = platform::KindOfPath(keyPath);
    if (kind == platform::FileKind::Missing) return kSealFileNotFound;
    std::string keyText;
    if (kind != platform::FileKind::Disk || !platform::ReadWholeText(keyPath, platform::UserFile::kSigningKey, &keyText).ok())
      return kSealInvalidKey;
    if (!appseal::ReadSigningKey(keyText, keyPath, &key).ok()) return kSealInvalidKey;
  }

  // 2. Fill.
  std::string text;
  // Step 1 saw the file, so ENOENT here means it vanished in between.
  if (const platform::Result st = platform::ReadWholeText(app, platform::UserFile::kApplication, &text); !st.ok())
    return st.code() == ENOENT ? kFillCannotFindInput : kFillCannotOpen;
  bool changed = false;
  if (fill) {
    padhex::PadResult padded;
    try {
      if (const platform::Result r = padhex::PadHexText(Bytes(text), padded); !r.ok()) return FillCode(r);
    } catch (const std::bad_alloc&) {
      return kFillNoMemory;
    }
    // When padding alters nothing, the application is not rewritten and need not be writable.
    changed = padded.text != text;
    text = std::move(padded.text);
    // Tested now although a signing run writes the file only in step 6, so a read-only application
    // stops the run early.
    if (changed && !OutputWritable(app)) return kFillCannotWrite;
  }
  if (fillOnly) {
    if (changed && !platform::ReplaceFile(app, std::string_view(text)).ok()) return kFillCannotWrite;
    return kSignOk;
  }

  // 3. Header.
  try {
    const std::optional<AppHeader> header = HeaderOf(text);
    // Text that is not Intel HEX and a header without tag or name share this code.
    if (!header || !header->Valid()) return kHeaderInvalid;
  } catch (const std::bad_alloc&) {
    return kHeaderNoMemory;
  }

  // 4. Output.
  const std::string out = outIn.empty() ? GetOutputFile(app) : outIn;
  // Renaming over an input would lose it.
  if (out.empty() || appseal::SameFile(out, app) || appseal::SameFile(out, keyPath) ||
      NormaliseFolder(out) == NormaliseFolder(app) || !OutputWritable(out))
    return kSealCannotOpenOutput;

  // 5. Sign.
  const std::optional<appseal::Digest> digest = HashText(text, app);
  if (!digest) return kHeaderCannotOpen;
  appseal::Signature sig;
  // Any failure of the signing core is reported as a null key, whatever its own message says.
  if (!appseal::SignApplication(*digest, key, &sig).ok()) return kSignNullKey;

  // 6. Write: the padded application first, so a signature on disk always
  // belongs to the application beside it.
  if (changed && !platform::ReplaceFile(app, std::string_view(text)).ok()) return kFillCannotWrite;
  if (!platform::ReplaceFile(out, sig.FileBytes()).ok()) return kSealCannotOpenOutput;
  return kSignOk;
}

}  // namespace sealdesk
