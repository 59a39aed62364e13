// The frame loop's clocks: the application's media clock seen as a run-loop
// clock (so the frame step reads it and stands still while the application
// is inactive), and a run-loop clock lent to the media clock as its source
// (tests and headless runs step the media time with the loop).
#pragma once

#include "clock.h"

class MediaClock final : public Clock {
public:
    double now() const override;
};

// The media clock reads `clock` from now on; null gives it back the platform
// media time. The clock must outlive its use.
void useClockAsMediaTimeSource(const Clock* clock);
