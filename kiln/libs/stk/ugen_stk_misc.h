// The jet table, the sub-sampled noise and the modulation source of the
// module "stk".
#pragma once

#include "ugen_stk_filters.h"
#include "ugen_stk_wvin.h"

namespace rr_stk {

// x^3 - x, limited to -1..1 (the jet of a flute model).
inline float jet_table(float x)
{
    float y = x * (x * x - 1.0f);
    if (y > 1.0f) y = 1.0f;
    if (y < -1.0f) y = -1.0f;
    return y;
}

// Random values between -1 and 1, each held for `rate` ticks. Making one
// seeds the standard library's generator with the time.
class SubNoise {
public:
    explicit SubNoise(int rate);
    float tick();
    // Rates of 0 or less are ignored.
    void setRate(int rate);

    int rate;
    int counter;
    float value = 0.0f;
};

// A sine vibrato plus smoothed random noise.
class Modulate {
public:
    Modulate();
    float tick();
    void setVibratoRate(float hz);
    void setRandomGain(float gain);

    WaveLoop vibrato;
    float vibrato_gain = 0.04f;
    SubNoise noise{330};
    float random_gain = 0.05f;
    Filter filter;
    float last = 0.0f;
};

} // namespace rr_stk
