#include "debugger/core/loading/flash_loader.h"

#include <algorithm>
#include <vector>

#include "sim/machine/simulator.h"

namespace calcdbg {

namespace {

int32_t WriteProgress(int32_t read, int32_t written) {
  // A file whose record count reads lower than what was written (no line end
  // after its last record) would divide by zero: the bar is simply full.
  if (read <= 0 || written <= 0 || read / written == 0) return 100;
  return 50 + 50 / (read / written);
}

// A system goes the simulator's one way into flash (the default states take
// it too): erased, written, marked and reset; a page the flash lacks refuses it.
bool LoadSystem(sim::Simulator& sim, CLoadMod& loader, const std::string& path, IFlashLoadHost& host) {
  const int32_t read = loader.m_nRecords;
  std::vector<sim::FlashRecord> records;
  for (LoadRecord& r : loader.TakeRecords())
    records.push_back({static_cast<uint16_t>(r.page), static_cast<uint16_t>(r.address), std::move(r.data), r.line});
  const platform::Result loaded = sim.LoadOperatingSystem(records, [&](size_t written) {
    host.SetProgressPos(WriteProgress(read, static_cast<int32_t>(written)));
  });
  if (loaded.ok()) return true;
  host.Warning("\"" + path + "\": " + loaded.message());
  return false;
}

}  // namespace

void WriteRecordsToFlash(sim::Simulator& sim, std::span<const LoadRecord> records, int32_t recordsRead,
                         ILoadModHost& host) {
  int32_t written = 0;
  for (const LoadRecord& r : records) {
    sim.WriteFlashRecord(r.page, r.address, r.data);
    host.SetProgressPos(WriteProgress(recordsRead, ++written));
  }
}

FlashLoadResult LoadFlashImage(sim::Simulator& sim, CLoadMod& loader, const std::string& path, const std::string& ext,
                               FlashLoadKind kind, IFlashLoadHost& host) {
  FlashLoadResult result;
  host.SetProgressPos(0);
  loader.SetHost(&host);
  const platform::UserFile file =
      kind == FlashLoadKind::kApplication ? platform::UserFile::kApplication : platform::UserFile::kOsImage;
  const bool read = loader.SetFile(path, ext) && loader.Load(file);
  if (!read) {
    loader.ClearRecords();
    return result;
  }
  if (!loader.m_bApplication && kind == FlashLoadKind::kApplication) {
    // Loading it anyway would erase the whole flash as for a system.
    host.Warning(kNoAppHeaderText);
    loader.ClearRecords();
    return result;
  }
  if (loader.m_bApplication) {
    // Every record must lie on one of the pages the header asks for, or the
    // relocation would write over pages that belong to others.
    const auto& records = loader.GetRecords();
    const bool fits = std::all_of(records.begin(), records.end(),
                                  [&](const LoadRecord& r) { return r.page < loader.m_nAppPages; });
    if (!fits || loader.m_nAppPages == 0 || loader.m_nAppPages > 0xFF) {
      host.Warning(kPagesBeyondHeaderText);
      loader.ClearRecords();
      return result;
    }
    const uint8_t first = sim.AllocateAppPages(loader.GetAppName(), static_cast<int32_t>(loader.m_nAppPages));
    if (first == sim::Simulator::kNoPage) {
      host.Warning(kNoRoomText);
      result.noRoom = true;
      loader.ClearRecords();
      return result;
    }
    // The K5 family fills its application area downward, the QW-K3 upward.
    loader.RelocatePages(first, sim.Model().appStep > 0);
    result.application = true;
    result.firstPage = first;
    result.pageCount = static_cast<int32_t>(loader.m_nAppPages);
    result.downward = sim.Model().appStep < 0;
    WriteRecordsToFlash(sim, loader.GetRecords(), loader.m_nRecords, host);
  } else if (!LoadSystem(sim, loader, path, host)) {
    return result;
  }
  result.written = true;
  loader.ClearRecords();
  return result;
}

std::string GetPathFolder(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string GetPathFileName(const std::string& path) { return path.substr(GetPathFolder(path).size()); }

std::string AppPathOf(const std::string& path) {
  const std::string folder = GetPathFolder(path);
  std::string name = path.substr(folder.size());
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return folder + name;
}

}  // namespace calcdbg
