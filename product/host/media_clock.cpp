// The media clock as a run-loop clock, and a run-loop clock as the media clock's source.
#include "media_clock.h"

#include "TQMediaClock.h"

#include <atomic>

namespace {

std::atomic<const Clock*> g_sourceClock{nullptr};

double readSourceClock()
{
    const Clock* clock = g_sourceClock.load(std::memory_order_acquire);
    return clock ? clock->now() : 0.0;
}

} // namespace

double MediaClock::now() const { return getCurrentMediaTime(); }

void useClockAsMediaTimeSource(const Clock* clock)
{
    g_sourceClock.store(clock, std::memory_order_release);
    setMediaTimeSource(clock ? &readSourceClock : nullptr);
}
