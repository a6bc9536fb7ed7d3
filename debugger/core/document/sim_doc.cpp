/*
 * Holds the user's breakpoints and watch points and carries each edit over to the machine. An edit
 * changes the main list first, then the enabled list together with the published copy or the
 * stores' flag bits, and Notify comes last, so listeners find everything in step. Loading a file
 * swaps all the lists at once and goes through the same steps. Run control is passed on to the
 * session, and the byte format is left to the debugger file reader and writer.
 */
#include "debugger/core/document/sim_doc.h"

#include "platform/files.h"
#include "sim/machine/simulator.h"

namespace calcdbg {

CSimDoc::CSimDoc(sim::MachineSession& session) : m_session(session), m_pLoadMod(std::make_unique<CLoadMod>()) {
  if (sim::Simulator* sim = m_session.Machine()) {
    // Set in a job, so that the pointer does not change in the middle of a step.
    m_session.RunJob([&] { sim->m_pIOBuffer = &m_ioBuffer; });
    m_traceOptions.Attach(sim);
  }
  // The list is still empty here, so this replaces whatever breakpoints the session had been given
  // before.
  RebuildActiveBreakpoints();
}

CSimDoc::~CSimDoc() {
  // The run ends first: the trace and the log are members of this document, and the machine points
  // at them until the lines below let go.
  m_session.Stop();
  if (sim::Simulator* sim = m_session.Machine()) {
    m_traceOptions.Attach(nullptr);
    m_session.RunJob([&] {
      // Cleared only while it is still ours; a log attached by someone else since then stays.
      if (sim->m_pIOBuffer == &m_ioBuffer) sim->m_pIOBuffer = nullptr;
    });
  }
  // The run thread must not test breakpoints of a document that is gone.
  m_session.Breakpoints().Publish({});
}

// ---- breakpoints ----

int32_t CSimDoc::FindBreakpoint(uint8_t ram, uint8_t page, uint16_t address, size_t* index) const {
  // AddBreakpoint does not look for duplicates; of two entries for one place, the earlier is the
  // one reported.
  for (size_t i = 0; i < m_breakpoints.size(); ++i) {
    if (!m_breakpoints[i].Names(ram, page, address)) continue;
    if (index) *index = i;
    return m_breakpoints[i].m_enabled ? kFoundEnabled : kFoundDisabled;
  }
  // One past the last entry, say 3 in a list of three, which the range checks of the index methods
  // turn down.
  if (index) *index = m_breakpoints.size();
  return kNotFound;
}

size_t CSimDoc::AddBreakpoint(uint8_t ram, uint8_t page, uint16_t address, uint32_t enabled) {
  m_breakpoints.emplace_back(ram, page, address, enabled);
  BreakpointsChanged(true);
  return m_breakpoints.size() - 1;
}

bool CSimDoc::RemoveBreakpoint(size_t index) {
  if (index >= m_breakpoints.size()) return false;
  m_breakpoints.erase(m_breakpoints.begin() + static_cast<std::ptrdiff_t>(index));
  BreakpointsChanged(true);
  return true;
}

bool CSimDoc::EnableBreakpoint(size_t index) {
  if (index >= m_breakpoints.size()) return false;
  CBreakpoint& bp = m_breakpoints[index];
  // Without this test, enabling twice would put a second copy in the enabled list.
  if (!bp.m_enabled) {
    bp.m_enabled = 1;
    // Appended, not rebuilt: the enabled list keeps the order of enabling
    // until the next rebuild.
    m_activeBreakpoints.push_back({bp.m_page, bp.m_address, bp.m_ram});
    m_session.Breakpoints().Publish(m_activeBreakpoints);
  }
  // Runs even when the breakpoint was enabled already, so the document counts as modified either
  // way.
  Notify(true);
  return true;
}

bool CSimDoc::DisableBreakpoint(size_t index) {
  if (index >= m_breakpoints.size()) return false;
  m_breakpoints[index].m_enabled = 0;
  BreakpointsChanged(true);
  return true;
}

// Brings back list order: with A, B, C in the list, disabling and enabling A leaves B, C, A, and
// the next rebuild gives A, B, C.
void CSimDoc::RebuildActiveBreakpoints() {
  m_activeBreakpoints.clear();
  for (const CBreakpoint& bp : m_breakpoints)
    if (bp.m_enabled) m_activeBreakpoints.push_back({bp.m_page, bp.m_address, bp.m_ram});
  m_session.Breakpoints().Publish(m_activeBreakpoints);
}

// `modify` is false when LoadBytes calls, since the new records come from the file and are no
// edit.
void CSimDoc::BreakpointsChanged(bool modify) {
  RebuildActiveBreakpoints();
  Notify(modify);
}

void CSimDoc::Notify(bool modify) {
  if (modify) m_modified = true;
  // A listener may remove itself: call a copy.
  const auto listeners = m_listeners;
  // Called in order of registration, as the ids rise. A listener that an earlier one removes
  // during this round still gets this call.
  for (const auto& [id, listener] : listeners) listener();
}

int32_t CSimDoc::AddChangeListener(std::function<void()> listener) {
  // Ids are not handed out again, so removing with an old id cannot hit a later listener.
  const int32_t id = m_nextListener++;
  m_listeners.emplace(id, std::move(listener));
  return id;
}

void CSimDoc::RemoveChangeListener(int32_t id) { m_listeners.erase(id); }

// ---- watch points ----

sim::MemStore* CSimDoc::Flash() const {
  sim::Simulator* sim = m_session.Machine();
  // Null without a machine: FlashPages then answers 0, and the watch point methods pass the null
  // on to RefreshWatchBits.
  return sim ? &sim->m_flash : nullptr;
}

sim::MemStore* CSimDoc::Ram() const {
  sim::Simulator* sim = m_session.Machine();
  return sim ? &sim->m_ram : nullptr;
}

int32_t CSimDoc::FindWatchPoint(uint8_t ram, uint8_t page, uint16_t start, uint16_t end, size_t* index) const {
  for (size_t i = 0; i < m_watchPoints.size(); ++i) {
    if (!m_watchPoints[i].Names(ram, page, start, end)) continue;
    if (index) *index = i;
    return m_watchPoints[i].m_enabled ? kFoundEnabled : kFoundDisabled;
  }
  if (index) *index = m_watchPoints.size();
  return kNotFound;
}

size_t CSimDoc::AddWatchPoint(uint8_t ram, uint8_t page, uint16_t start, uint16_t end, uint32_t kind,
                              uint32_t enabled) {
  m_watchPoints.emplace_back(ram, page, start, end, kind, enabled);
  RefreshWatchBits(Flash(), Ram(), m_watchPoints, m_watchPoints.back());
  WatchPointsChanged();
  return m_watchPoints.size() - 1;
}

bool CSimDoc::RemoveWatchPoint(size_t index) {
  if (index >= m_watchPoints.size()) return false;
  // Copied before the erase, because its range is needed afterwards to find the bytes to update.
  // The refresh sees the list without it: remove 0x8000-0x80FF while 0x80F0-0x81FF on the same
  // page stays enabled, and the bytes both cover keep the second one's bits.
  const CWatchPoint gone = m_watchPoints[index];
  m_watchPoints.erase(m_watchPoints.begin() + static_cast<std::ptrdiff_t>(index));
  RefreshWatchBits(Flash(), Ram(), m_watchPoints, gone);
  WatchPointsChanged();
  return true;
}

bool CSimDoc::EnableWatchPoint(size_t index) {
  if (index >= m_watchPoints.size()) return false;
  const bool was = m_watchPoints[index].m_enabled != 0;
  m_watchPoints[index].m_enabled = 1;
  RefreshWatchBits(Flash(), Ram(), m_watchPoints, m_watchPoints[index]);
  if (!was) m_activeWatchPoints.push_back(m_watchPoints[index]);
  // No rebuild, as the entry was appended above; like the breakpoints, the enabled list keeps the
  // order of enabling until the next one.
  WatchPointsChanged(false);
  return true;
}

bool CSimDoc::DisableWatchPoint(size_t index) {
  if (index >= m_watchPoints.size()) return false;
  // Cleared before the refresh, which counts only enabled watch points.
  m_watchPoints[index].m_enabled = 0;
  RefreshWatchBits(Flash(), Ram(), m_watchPoints, m_watchPoints[index]);
  WatchPointsChanged();
  return true;
}

void CSimDoc::RebuildActiveWatchPoints() {
  m_activeWatchPoints.clear();
  // These are copies, so a later change to an entry of m_watchPoints shows here only after another
  // rebuild.
  for (const CWatchPoint& wp : m_watchPoints)
    if (wp.m_enabled) m_activeWatchPoints.push_back(wp);
}

void CSimDoc::WatchPointsChanged(bool rebuild) {
  if (rebuild) RebuildActiveWatchPoints();
  Notify(true);
}

// The list is passed twice: as the watch points in force and as the ranges to bring up to date.
// LoadBytes adds the dropped records to the second.
void CSimDoc::ApplyWatchPoints() { RefreshWatchBits(Flash(), Ram(), m_watchPoints, m_watchPoints); }

// ---- run control ----

bool CSimDoc::Go() {
  sim::MachineSession::GoOptions options;
  // Otherwise a Go from a breakpoint would stop at it again before executing anything.
  options.stepOffBreakpoint = true;
  return m_session.Go(options);
}

bool CSimDoc::Stop() { return m_session.Stop(); }

bool CSimDoc::Step(sim::StopRecord* record) { return m_session.Step(record); }

bool CSimDoc::StepOver(bool* ran, sim::StopRecord* record) { return m_session.StepOver(ran, record); }

bool CSimDoc::IsAtBreakpoint() {
  sim::Simulator* sim = m_session.Machine();
  if (!sim || m_activeBreakpoints.empty()) return false;
  sim::ActiveBreakpoint here;
  // Address and page are read in one job so that they belong to the same moment. If the job cannot
  // run, `here` holds nothing useful and the answer is false.
  if (!m_session.RunJob([&] {
        here.address = sim->GetPC();
        here.page = sim->GetPage(here.address, here.ram);
      }))
    return false;
  for (const sim::ActiveBreakpoint& bp : m_activeBreakpoints)
    if (bp == here) return true;
  return false;
}

// ---- the rest ----

platform::Result CSimDoc::SetAppPath(const std::string& path) {
  if (!PathStorable(path)) return platform::Result::Fail(std::string(kPathLineBreakText));
  m_strAppPath = path;
  return platform::Result::Ok();
}

uint32_t CSimDoc::FlashPages() const {
  const sim::MemStore* s = Flash();
  return s ? s->GetSize() / sim::MemStore::kPageSize : 0;
}

uint32_t CSimDoc::RamPages() const {
  const sim::MemStore* s = Ram();
  return s ? s->GetSize() / sim::MemStore::kPageSize : 0;
}

// ---- the debugger file ----

std::vector<uint8_t> CSimDoc::SaveBytes() const {
  DebuggerFileData data;
  data.breakpoints = m_breakpoints;
  data.watchPoints = m_watchPoints;
  data.appPath = m_strAppPath;
  data.trace = m_traceOptions.Settings();
  return WriteDebuggerFile(data);
}

platform::Result CSimDoc::SaveFile(const std::string& path) {
  // WriteDebuggerFile leaves this test to its caller, and SaveBytes does not make it.
  if (!PathStorable(m_strAppPath)) return platform::Result::Fail(std::string(kPathLineBreakText));
  if (platform::Result st = platform::ReplaceFile(path, SaveBytes()); !st.ok()) return st;
  // Reached only once the file is replaced; a failed save leaves the document modified.
  m_modified = false;
  return platform::Result::Ok();
}

DocLoadResult CSimDoc::LoadBytes(std::span<const uint8_t> bytes) {
  DebuggerFileData data;
  DocLoadResult result;
  result.status = ReadDebuggerFile(bytes, &data);
  if (result.status == DebuggerFileRead::kBadMagic) {
    m_bValidFile = false;
    result.message = kBadMagicText;
    return result;
  }
  m_bValidFile = true;
  if (result.status == DebuggerFileRead::kCut) result.message = kCutFileText;
  // In one pass: the bytes of the watch points that go lose their bits, and
  // those of the ones read get theirs.
  std::vector<CWatchPoint> touched = std::move(m_watchPoints);
  touched.insert(touched.end(), data.watchPoints.begin(), data.watchPoints.end());
  // From here on `data` is moved from, which is why `touched` took its copy of the new watch
  // points first.
  m_breakpoints = std::move(data.breakpoints);
  m_watchPoints = std::move(data.watchPoints);
  m_strAppPath = std::move(data.appPath);
  m_traceOptions.SetSettings(data.trace);
  RefreshWatchBits(Flash(), Ram(), m_watchPoints, touched);
  RebuildActiveWatchPoints();
  // Comes after the other members are set, because it calls the listeners, who may read any of
  // them.
  BreakpointsChanged(false);
  // Drops a flag left from before the load, which the call above does not clear.
  m_modified = false;
  return result;
}

DocLoadResult CSimDoc::LoadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  const platform::Result st = platform::ReadWholeFile(path, platform::UserFile::kDebuggerFile, &bytes);
  if (!st.ok()) {
    m_bValidFile = false;
    // An unreadable file shares the status of a wrong magic; only the message tells them apart,
    // and the lists stay as they were.
    return {DebuggerFileRead::kBadMagic, st.message()};
  }
  return LoadBytes(bytes);
}

}  // namespace calcdbg
