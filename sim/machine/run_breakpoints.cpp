/*
 * Marks breakpoint addresses, then confirms an address by its current bank.
 */
#include "sim/machine/run_breakpoints.h"

void RunBreakpoints::Set(std::vector<ActiveBreakpoint> list) {
  m_list = std::move(list);
  // Otherwise addresses dropped from the list would stay marked.
  Clear();
  for (const ActiveBreakpoint& bp : m_list) Mark(bp.address);
}

bool RunBreakpoints::Confirm(uint16_t address) {
  for (const ActiveBreakpoint& bp : m_list) {
    if (bp.address != address) continue;
    uint8_t ram = 0;
    const uint8_t page = m_target.GetPage(address, ram);
    // A mismatch does not end the search: a later entry may name another bank.
    if (page == bp.page && ram == bp.ram) return true;
  }
  return false;
}
