/*
 * Keeps the process-wide host in one atomic pointer that is never null.
 */
#include "sim/hardware/sim_host.h"

#include <atomic>

namespace sim {

namespace {
SilentSimHost g_silent;
std::atomic<ISimHost*> g_host{&g_silent};
}  // namespace

ISimHost& SimHost() { return *g_host.load(std::memory_order_acquire); }

void SetSimHost(ISimHost* host) {
  // Pairs with SimHost's acquire, so readers see the host fully built.
  g_host.store(host ? host : &g_silent, std::memory_order_release);
}

}  // namespace sim
