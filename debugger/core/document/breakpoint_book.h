#pragma once
// What a debugger view needs of the document's breakpoints: look one up by
// the location it names and add, remove, enable or disable it. The document
// (CSimDoc, sim_doc.h) implements it; a view's test can fake it.
//
// Threads: every call on the user-interface thread. Changes take effect on
// the running machine at once (the document publishes the enabled list to
// the run thread after each change).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace calcdbg {

// A breakpoint record, laid out as the debugger file stores it.
class CBreakpoint {
 public:
  CBreakpoint() = default;
  CBreakpoint(uint8_t ram, uint8_t page, uint16_t address, uint32_t enabled)
      : m_page(page), m_address(address), m_enabled(enabled), m_ram(ram) {}
  virtual ~CBreakpoint() = default;
  CBreakpoint(const CBreakpoint&) = default;
  CBreakpoint& operator=(const CBreakpoint&) = default;

  bool Names(uint8_t ram, uint8_t page, uint16_t address) const {
    return m_ram == ram && m_page == page && m_address == address;
  }

  uint8_t m_page = 0;
  uint16_t m_address = 0;  // the Z80 address
  uint32_t m_enabled = 0;  // 1 enabled, 0 disabled
  uint8_t m_spare = 0;     // kept as read, written back, never used
  uint8_t m_ram = 0;       // 1 RAM, 0 flash
};

// What FindBreakpoint and FindWatchPoint answer.
enum FindResult : int32_t { kNotFound = 0, kFoundEnabled = 1, kFoundDisabled = 2 };

class BreakpointBook {
 public:
  virtual ~BreakpointBook() = default;
  // Every breakpoint in list order (indexes below are into this list).
  virtual const std::vector<CBreakpoint>& Breakpoints() const = 0;
  // kNotFound (index = count), kFoundEnabled or kFoundDisabled with the
  // index of the first match.
  virtual int32_t FindBreakpoint(uint8_t ram, uint8_t page, uint16_t address, size_t* index) const = 0;
  // Appends a breakpoint (callers add them enabled); returns its index.
  virtual size_t AddBreakpoint(uint8_t ram, uint8_t page, uint16_t address, uint32_t enabled = 1) = 0;
  // False for an index out of range (nothing changes).
  virtual bool RemoveBreakpoint(size_t index) = 0;
  virtual bool EnableBreakpoint(size_t index) = 0;
  virtual bool DisableBreakpoint(size_t index) = 0;
  // Called after every change of the breakpoint or watch-point lists (a view
  // repaints its marks). Returns an id for RemoveChangeListener.
  virtual int32_t AddChangeListener(std::function<void()> listener) = 0;
  virtual void RemoveChangeListener(int32_t id) = 0;
};

}  // namespace calcdbg
