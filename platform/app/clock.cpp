// The monotonic system clock behind the run loops.
#include "clock.h"

#include <chrono>

double SteadyClock::now() const
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

Clock& steadyClock()
{
    static SteadyClock clock;
    return clock;
}
