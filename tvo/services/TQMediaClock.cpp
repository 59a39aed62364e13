// The application's media clock: platform media time less the paused
// spans, read from any thread.
#include "TQMediaClock.h"

#include <atomic>

#include "media_time.h"

namespace {

std::atomic<TQMediaTimeSource> g_source{platform_media_time};

std::atomic<bool> isPaused{false};
std::atomic<double> pauseTime{0};      // platform media time at the pause
std::atomic<double> pauseTimeDelta{0}; // total time spent paused
std::atomic<double> pausedValue{0};    // the clock's value at the pause

// Odd while the main thread changes the state above. A reader that saw it
// change reads again, so it never combines a media time with a pause total
// from the other side of a pause or release, and the clock never goes back.
// The state is stored with release and read with acquire: a value stored
// inside a change brings the change's odd version along, and the reader's
// second look at the version stays after its reads of the state.
std::atomic<unsigned> g_version{0};

double media_time() { return g_source.load()(); }

void begin_change() { g_version.fetch_add(1, std::memory_order_acq_rel); }
void end_change() { g_version.fetch_add(1, std::memory_order_release); }

} // namespace

double getCurrentMediaTime()
{
    for (;;) {
        unsigned before = g_version.load(std::memory_order_acquire);
        if (before & 1)
            continue;
        double value = isPaused.load(std::memory_order_acquire)
                           ? pausedValue.load(std::memory_order_acquire)
                           : media_time() - pauseTimeDelta.load(std::memory_order_acquire);
        if (g_version.load(std::memory_order_relaxed) == before)
            return value;
    }
}

void pauseCurrentMediaTime()
{
    if (isPaused.load())
        return;
    begin_change();
    double now = media_time();
    pauseTime.store(now, std::memory_order_relaxed);
    pausedValue.store(now - pauseTimeDelta.load(std::memory_order_relaxed), std::memory_order_release);
    isPaused.store(true, std::memory_order_release);
    end_change();
}

void unpauseCurrentMediaTime()
{
    if (!isPaused.load())
        return;
    begin_change();
    double spent = media_time() - pauseTime.load(std::memory_order_relaxed);
    pauseTimeDelta.store(pauseTimeDelta.load(std::memory_order_relaxed) + spent, std::memory_order_release);
    isPaused.store(false, std::memory_order_release);
    end_change();
}

void setMediaTimeSource(TQMediaTimeSource source) { g_source.store(source ? source : platform_media_time); }
