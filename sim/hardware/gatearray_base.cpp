#include "sim/hardware/gatearray_base.h"

#include "platform/clock.h"
#include "sim/hardware/sim_host.h"

namespace sim {

bool GatearrayBase::PumpMessage() { return sim::SimHost().PumpMessage(); }

void GatearrayBase::PumpMessages() {
  while (PumpMessage()) platform::GetClock().SleepMs(0);
}

void GatearrayBase::Delay(uint16_t ms) {
  platform::Clock& clock = platform::GetClock();
  const uint32_t start = clock.TickCountMs();
  do {
    // Yield when the queue is empty rather than spin a host core for the
    // whole delay; the wait still ends by the tick count.
    if (!PumpMessage()) clock.SleepMs(0);
  } while (clock.TickCountMs() - start < ms);
}

}  // namespace sim
