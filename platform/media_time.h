// The platform's media time: a monotonic clock in seconds since an
// arbitrary start.
#pragma once

double platform_media_time();
