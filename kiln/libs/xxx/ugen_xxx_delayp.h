// `DelayP`: a delay whose write head moves, so that a change of the delay
// glides over a window instead of clicking. The read head advances one cell
// per sample; each input is spread over the cells the write head passed
// since the previous sample.
#pragma once

#include "ruru_def.h"

struct DelayP_Data {
    // A buffer of `length` cleared cells (no buffer when that fails).
    explicit DelayP_Data(t_RRINT length);
    ~DelayP_Data();
    DelayP_Data(const DelayP_Data&) = delete;
    DelayP_Data& operator=(const DelayP_Data&) = delete;

    // One sample at machine time `now`; false without a buffer.
    bool tick(SAMPLE in, double now, SAMPLE* out);

    // Starts a glide to `delay` at time `now`. A delay above the length, or
    // below minus the length (or not a number), is refused with a message:
    // then false and nothing changes.
    bool set_delay(double delay, double now);
    // A non-negative, finite window is taken; returns the window in force.
    double set_window(double window);
    // A new length (max + 0.5, truncated) when it differs and max > 1:
    // the buffer is made anew and cleared. Returns the length in force.
    t_RRINT set_max(double max);

    // The cell a write or read at integer position i lands in: any i, even
    // a negative one, maps inside the buffer.
    t_RRINT cell(int64_t i) const;

    float* buffer = nullptr;
    t_RRINT length = 0;
    double position = 0;   // read position
    double delay = 0;      // delay in force at this sample
    double start = 0;      // delay when the current change began
    double target = 0;     // delay being moved to
    double ramp_end = 0;   // machine time at which the delay reaches the target
    double window = 1.0;   // duration of a change (samples)
    SAMPLE last_input = 0;
    double last_delay = 0; // delay used at the previous sample
};
