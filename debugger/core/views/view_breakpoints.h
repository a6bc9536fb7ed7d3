#pragma once
// What the code views need of the document's breakpoint list: a lookup to
// mark rows and the four edits of their context commands. The document
// implements it; tests use a small fake.
#include <cstdint>

namespace calcdbg {

enum class BreakpointMark : uint8_t { kNone = 0, kEnabled = 1, kDisabled = 2 };

class ViewBreakpoints {
 public:
  virtual ~ViewBreakpoints() = default;
  // The breakpoint at (RAM flag, page, address) and its list index.
  virtual BreakpointMark FindBreakpoint(uint8_t ram, int32_t page, uint16_t address, int32_t* index) = 0;
  virtual void AddBreakpoint(uint8_t ram, int32_t page, uint16_t address, bool enabled) = 0;
  virtual void RemoveBreakpoint(int32_t index) = 0;
  virtual void EnableBreakpoint(int32_t index) = 0;
  virtual void DisableBreakpoint(int32_t index) = 0;
};

}  // namespace calcdbg
