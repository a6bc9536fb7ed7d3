// Calcdbg's own files from disk: the debugger file (breakpoints, watch points,
// application path, trace settings) and the code images Load OS and Load
// Application read through the module loader. The first byte picks the
// reader (0 the debugger file; 1, 2, 3 the loader as "hex", "app", "sld").
// A debugger file is also opened as File Open does, into a document over a
// machine of the model that the rest of the first byte picks (0 the QW-K5
// Plus, 4 the Gilt Edition, 8 the QW-K3): its watch points must leave every
// flag byte of the stores with the union of the enabled ones that cover it.
#include <memory>
#include <string_view>
#include <vector>

#include "debugger/core/document/debugger_file.h"
#include "debugger/core/document/sim_doc.h"
#include "debugger/core/loading/module_loader.h"
#include "fuzz/fuzz_check.h"
#include "sim/hardware/mem_store.h"
#include "sim/machine/machine_session.h"
#include "sim/machine/simulator.h"

namespace {

class QuietHost final : public sim::SessionHost {
 public:
  void ShowRunMessage(const std::string&) override {}
  void PostStopped(const sim::StopRecord&) override {}
};

// One document per model, kept from input to input, as one simulation opens
// file after file: the watch points of the file before must leave no bit.
struct OpenDocument {
  explicit OpenDocument(const char* key) {
    sim::SessionOptions options;
    options.startRunThread = false;  // its jobs run here
    session = sim::MachineSession::Create(key, host, nullptr, options);
    doc = std::make_unique<calcdbg::CSimDoc>(*session);
  }
  QuietHost host;
  std::unique_ptr<sim::MachineSession> session;
  std::unique_ptr<calcdbg::CSimDoc> doc;
};

OpenDocument& DocumentOf(uint8_t selector) {
  static constexpr const char* kKeys[] = {"QWK5Plus", "QWK5pg", "QWK3"};
  static std::unique_ptr<OpenDocument> docs[3];
  const size_t m = (selector / 4u) % 3u;
  if (!docs[m]) docs[m] = std::make_unique<OpenDocument>(kKeys[m]);
  return *docs[m];
}

// Each byte's watch bits, worked out one byte at a time from the records:
// the union of the enabled watch points that cover it, nothing elsewhere.
void CheckWatchBits(calcdbg::CSimDoc& doc) {
  constexpr uint8_t kWatch = sim::MemStore::kReadWatch | sim::MemStore::kWriteWatch;
  const auto& all = doc.WatchPoints();
  sim::Simulator& m = *doc.Session().Machine();
  // The reference costs a page's bytes for every record: kept for short files.
  if (all.size() > 64) return;
  for (sim::MemStore* store : {static_cast<sim::MemStore*>(&m.m_flash), static_cast<sim::MemStore*>(&m.m_ram)}) {
    const uint8_t ram = store == &m.m_ram ? 1 : 0;
    for (uint32_t page = 0; page < store->GetSize() / sim::MemStore::kPageSize; ++page) {
      std::vector<const calcdbg::CWatchPoint*> here;
      for (const calcdbg::CWatchPoint& wp : all)
        if (wp.m_enabled && wp.m_ram == ram && wp.m_page == page) here.push_back(&wp);
      for (uint32_t o = page * sim::MemStore::kPageSize; o < (page + 1) * sim::MemStore::kPageSize; ++o) {
        uint8_t want = 0;
        for (const calcdbg::CWatchPoint* wp : here)
          if (wp->Covers(ram, o)) want |= wp->FlagBits();
        FUZZ_CHECK((store->GetFlags(o) & kWatch) == want);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  if (data[0] % 4 == 0) {
    calcdbg::DebuggerFileData read;
    const calcdbg::DebuggerFileRead status = calcdbg::ReadDebuggerFile(bytes, &read);
    if (status == calcdbg::DebuggerFileRead::kBadMagic) {
      // Nothing is read from a file that is not one.
      FUZZ_CHECK(read.breakpoints.empty() && read.watchPoints.empty() && read.appPath.empty());
      return 0;
    }
    // Whatever was kept can be stored, and stores and reads back the same.
    FUZZ_CHECK(calcdbg::PathStorable(read.appPath));
    const std::vector<uint8_t> written = calcdbg::WriteDebuggerFile(read);
    calcdbg::DebuggerFileData again;
    FUZZ_CHECK(calcdbg::ReadDebuggerFile(written, &again) == calcdbg::DebuggerFileRead::kOk);
    FUZZ_CHECK(calcdbg::WriteDebuggerFile(again) == written);
    // Opened into a document: what the reader kept, its watch bits set.
    calcdbg::CSimDoc& doc = *DocumentOf(data[0]).doc;
    FUZZ_CHECK(doc.LoadBytes(bytes).status == status);
    FUZZ_CHECK(doc.WatchPoints().size() == read.watchPoints.size());
    FUZZ_CHECK(doc.Breakpoints().size() == read.breakpoints.size());
    CheckWatchBits(doc);
    return 0;
  }
  static constexpr std::string_view kExt[] = {"hex", "app", "sld"};
  calcdbg::CLoadMod loader;
  const bool loaded = loader.LoadFromBytes(bytes, kExt[data[0] % 4 - 1]);
  if (loaded) {
    for (const calcdbg::LoadRecord& r : loader.GetRecords()) FUZZ_CHECK(r.data.size() <= 0x10000);
  }
  return 0;
}
