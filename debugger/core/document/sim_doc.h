#pragma once
// CSimDoc: the document of one simulation. It holds the developer's debugging
// records (breakpoints, address watch points), the trace settings and ring,
// the link byte log, the module loader and the last loaded application's
// path; it reads and writes the debugger file (debugger_file.h) and drives
// the machine for the run control commands (Go, Stop, Step, Step Over)
// through its machine session.
//
// Threads. Every member is called on the user-interface thread, which alone
// edits the lists. The run thread never reads them: after every change of the
// breakpoints the document publishes the enabled ones to the session's
// BreakpointList (an immutable copy the run thread picks up before its next
// step), and watch points act through the stores' flag bits, which are
// changed with atomic bit operations (mem_store.h). The document takes no
// lock of its own; the session's calls it makes may pump messages while they
// wait for the run thread (see machine_session.h).
//
// Step Over's temporary breakpoint is the session's per-run breakpoint, never
// an entry of the document's list: it cannot be saved, listed or removed by
// the user, and the document is not modified by it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "debugger/core/document/breakpoint_book.h"
#include "debugger/core/document/debug_records.h"
#include "debugger/core/document/debugger_file.h"
#include "debugger/core/loading/module_loader.h"
#include "debugger/core/tools/trace_ring.h"
#include "platform/result.h"
#include "sim/link/io_buffer.h"
#include "sim/machine/machine_session.h"

namespace sim { class MemStore; }

namespace calcdbg {

// The result of a load, with the message the user is shown (empty for kOk).
struct DocLoadResult {
  DebuggerFileRead status = DebuggerFileRead::kOk;
  std::string message;
};

class CSimDoc final : public BreakpointBook {
 public:
  // A new document over a session (the session must outlive it): empty
  // lists, an empty application path, the default trace settings. The trace
  // and the link log are attached to the session's machine.
  explicit CSimDoc(sim::MachineSession& session);
  // Stops a run and lets go of the machine's pointers to the trace and log.
  ~CSimDoc() override;
  CSimDoc(const CSimDoc&) = delete;
  CSimDoc& operator=(const CSimDoc&) = delete;

  sim::MachineSession& Session() { return m_session; }

  // ---- breakpoints (BreakpointBook) ----
  const std::vector<CBreakpoint>& Breakpoints() const override { return m_breakpoints; }
  int32_t FindBreakpoint(uint8_t ram, uint8_t page, uint16_t address, size_t* index) const override;
  size_t AddBreakpoint(uint8_t ram, uint8_t page, uint16_t address, uint32_t enabled = 1) override;
  bool RemoveBreakpoint(size_t index) override;
  bool EnableBreakpoint(size_t index) override;
  bool DisableBreakpoint(size_t index) override;
  int32_t AddChangeListener(std::function<void()> listener) override;
  void RemoveChangeListener(int32_t id) override;
  // The enabled breakpoints in list order, as published to the run thread.
  const std::vector<sim::ActiveBreakpoint>& ActiveBreakpoints() const { return m_activeBreakpoints; }
  void RebuildActiveBreakpoints();

  // ---- watch points ----
  const std::vector<CWatchPoint>& WatchPoints() const { return m_watchPoints; }
  // kNotFound (index = count), kFoundEnabled or kFoundDisabled; the kind is
  // not compared.
  int32_t FindWatchPoint(uint8_t ram, uint8_t page, uint16_t start, uint16_t end, size_t* index) const;
  size_t AddWatchPoint(uint8_t ram, uint8_t page, uint16_t start, uint16_t end, uint32_t kind, uint32_t enabled = 1);
  bool RemoveWatchPoint(size_t index);
  bool EnableWatchPoint(size_t index);
  bool DisableWatchPoint(size_t index);
  // Copies of the enabled watch points, in list order.
  const std::vector<CWatchPoint>& ActiveWatchPoints() const { return m_activeWatchPoints; }
  void RebuildActiveWatchPoints();
  // Sets the bits of every watch point in the stores: each byte gets the
  // union of the enabled watch points covering it. After a file is read.
  void ApplyWatchPoints();

  // ---- run control ----
  // Go: a machine standing on an enabled breakpoint executes that
  // instruction first; then the run thread runs until a breakpoint, a watch
  // prompt answered Yes, an invalid instruction or Stop. False once closed.
  bool Go();
  // Ends a run; true once the machine stands still.
  bool Stop();
  bool IsRunning() const { return m_session.IsRunning(); }
  // One instruction while the machine stands still; *record gets the stop
  // record (its message holds the invalid-instruction text, if any).
  bool Step(sim::StopRecord* record = nullptr);
  // Step Over: a call or restart at the PC runs to the instruction after it
  // (*ran set; the stop notice comes as for Go); any other instruction is
  // one Step.
  bool StepOver(bool* ran = nullptr, sim::StopRecord* record = nullptr);
  // Whether an enabled breakpoint names the current instruction.
  bool IsAtBreakpoint();

  // ---- the rest of the document ----
  CTraceOptions& TraceOptions() { return m_traceOptions; }
  sim::CIOBuffer& IoBuffer() { return m_ioBuffer; }
  CLoadMod& LoadMod() { return *m_pLoadMod; }
  const std::string& AppPath() const { return m_strAppPath; }
  // Fails with kPathLineBreakText (nothing changes) for a path with LF or CR,
  // which the debugger file could not store.
  platform::Result SetAppPath(const std::string& path);
  bool m_bReloadSymbols = true;

  // Page limits of the model: the number of flash and of RAM pages.
  uint32_t FlashPages() const;
  uint32_t RamPages() const;

  bool IsModified() const { return m_modified; }
  void SetModifiedFlag(bool modified = true) { m_modified = modified; }

  // ---- the debugger file ----
  std::vector<uint8_t> SaveBytes() const;
  // Fails with its reason (nothing is written) when the path cannot be stored
  // or the file cannot be replaced. Clears the modified flag.
  platform::Result SaveFile(const std::string& path);
  // A wrong magic changes nothing (kBadMagic with its message); a file cut
  // short keeps the whole records read before the end (kCut with its
  // message). Then the enabled lists are rebuilt and the watch bits applied.
  DocLoadResult LoadBytes(std::span<const uint8_t> bytes);
  DocLoadResult LoadFile(const std::string& path);
  bool m_bValidFile = false;

 private:
  void BreakpointsChanged(bool modify);
  void WatchPointsChanged(bool rebuild = true);
  // Marks the document modified (when asked) and tells the listeners.
  void Notify(bool modify);
  sim::MemStore* Flash() const;
  sim::MemStore* Ram() const;

  sim::MachineSession& m_session;
  CTraceOptions m_traceOptions;
  sim::CIOBuffer m_ioBuffer;
  std::unique_ptr<CLoadMod> m_pLoadMod;
  std::vector<CBreakpoint> m_breakpoints;
  std::vector<sim::ActiveBreakpoint> m_activeBreakpoints;
  std::vector<CWatchPoint> m_watchPoints;
  std::vector<CWatchPoint> m_activeWatchPoints;
  std::string m_strAppPath;
  bool m_modified = false;
  std::map<int32_t, std::function<void()>> m_listeners;
  int32_t m_nextListener = 1;
};

}  // namespace calcdbg
