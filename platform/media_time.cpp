// The platform media time: a monotonic clock in seconds.
#include "media_time.h"

#include <ctime>

double platform_media_time()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
