/*
 * Carries out a signing run, or one step of it, and turns failures into exit codes or Results. Run
 * opens the key and the input, checks the output path, hashes the input, parses the key, signs the
 * digest, then writes the side copy and the signature file. Inner steps fail by throwing
 * AppsealError; RunAppseal prints its text and returns its code, while Catching packs both into a
 * Result for the three single-step functions.
 */
#include "tools/appseal/appseal_run.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/files.h"
#include "tools/appseal/appseal_error.h"
#include "tools/appseal/command_line.h"
#include "tools/appseal/hash_input.h"
#include "tools/appseal/key_file.h"
#include "tools/appseal/output_file.h"
#include "tools/appseal/rabin_sign.h"

namespace appseal {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opened without waiting (a FIFO would block until someone writes to it),
// and refused unless it is a regular file no larger than `kind` allows.
File OpenForInput(const std::string& path, platform::UserFile kind) {
  platform::UniqueFd fd;
  const platform::Result st = platform::OpenForReading(path, kind, &fd);
  if (st.code() == EISDIR || st.code() == EINVAL) {
    Fail("appseal: cannot use " + path + " for input: it is a " + platform::FileKindName(platform::KindOfPath(path)) +
         ", not a regular file\n");
  }
  if (st.code() == EFBIG) {
    Fail("appseal: cannot use " + path + " for input: it is too large for " +
         std::string(platform::FactsOf(kind).what) + "\n");
  }
  if (!st.ok()) Fail("appseal: cannot open " + path + " for input\n");
  File file(fdopen(fd.Get(), "rb"));
  if (!file) Fail("appseal: cannot open " + path + " for input\n");
  // The stream owns the descriptor from here and fclose closes it; if fd kept it as well, it would
  // be closed twice.
  fd.Release();
  return file;
}

// Digits come least significant first and zero digits on top are gone, so the line can show fewer
// bytes than the digest has. Digits 0A, FF give "hash=0A FF " with the last space kept.
std::string HashLine(const BigNum& digestNumber) {
  std::string line = "hash=";
  char byte[4];
  for (uint8_t b : digestNumber.Digits()) {
    std::snprintf(byte, sizeof byte, "%02X ", unsigned(b));
    line += byte;
  }
  return line + "\n";
}

// The side copy is a convenience: failing to write it is reported, but the
// signature itself still goes out. It never replaces one of the run's inputs.
void WriteSideFile(const Options& options, const RunSettings& settings, const Signature& sig,
                   std::ostream& err) {
  const std::string& path = settings.sideFilePath;
  if (SameFile(path, options.keyPath) || SameFile(path, options.inputPath)) {
    err << "appseal: not writing " << path << ": it is one of the input files\n";
    return;
  }
  const std::string text = sig.SideText();
  if (!CanReplace(path) || !ReplaceOutput(path, std::vector<uint8_t>(text.begin(), text.end()))) {
    err << "appseal: cannot write " << path << "\n";
  }
}

int Run(std::span<const std::string> args, std::ostream& out, std::ostream& err,
        const RunSettings& settings) {
  const std::optional<Options> options = ParseCommandLine(args, err);
  if (!options) {
    err << kUsageText;
    return 1;
  }
  File keyFile = OpenForInput(options->keyPath, platform::UserFile::kSigningKey);
  File input = OpenForInput(options->inputPath, platform::UserFile::kApplication);
  // Renaming over the key or the image would lose it.
  if (SameFile(options->signaturePath, options->keyPath) ||
      SameFile(options->signaturePath, options->inputPath)) {
    Fail("appseal: not writing " + options->signaturePath + ": it is one of the input files\n");
  }
  if (!CanReplace(options->signaturePath)) Fail("appseal: cannot open " + options->signaturePath + " for output\n");

  // The input is hashed before the key text is parsed, so when both are bad the input's error is
  // the one reported.
  const Digest digest = HashInput(input.get(), ChooseInputMode(options->inputPath),
                                  options->exclude, options->signatureLength, options->inputPath);
  const RabinKey key = ReadKeyFile(keyFile.get(), options->keyPath);
  if (options->verbose) out << HashLine(DigestNumber(digest));
  const Signature sig = SignDigest(digest, key);
  out << "f = " << sig.f << "\n";

  // A failure reported here leaves the exit code at 0, whereas a failed signature write below ends
  // the run with 1, when the side copy may already exist.
  WriteSideFile(*options, settings, sig, err);
  if (!ReplaceOutput(options->signaturePath, sig.FileBytes())) {
    Fail("appseal: cannot write " + options->signaturePath + "\n");
  }
  return 0;
}

}  // namespace

// Lines already sent to out stay there when a later step fails: "f = " is printed even if the
// signature file then cannot be written.
int RunAppseal(std::span<const std::string> args, std::ostream& out, std::ostream& err,
               const RunSettings& settings) {
  try {
    return Run(args, out, err, settings);
  } catch (const AppsealError& e) {
    (e.channel() == Channel::Out ? out : err) << e.what() << std::flush;
    return e.exitCode();
  }
}

namespace {

// Runs one step of the tool, turning its failure into a Result.
template <typename Step>
platform::Result Catching(Step step) {
  try {
    step();
    return platform::Result::Ok();
  } catch (const AppsealError& e) {
    return platform::Result::Fail(e.what(), e.exitCode());
  }
}

}  // namespace

// The assignment runs only after ParseKeyText has returned, so on failure *key keeps its former
// value. The two functions below work the same way.
platform::Result ReadSigningKey(std::string_view text, const std::string& path, RabinKey* key) {
  return Catching([&] { *key = ParseKeyText(text, path); });
}

// The caller picks the mode, and path serves only for error messages; ChooseInputMode is not
// consulted.
platform::Result HashApplication(std::FILE* in, InputMode mode, const std::string& path, Digest* digest) {
  return Catching([&] { *digest = HashInput(in, mode, false, 0, path); });
}

platform::Result SignApplication(const Digest& digest, const RabinKey& key, Signature* signature) {
  return Catching([&] { *signature = SignDigest(digest, key); });
}

}  // namespace appseal
