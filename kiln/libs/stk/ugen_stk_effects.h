// The echo and chorus of the module "stk": one whole-sample delay line with
// a wet/dry mix, and a linearly interpolated line swept by a slow sine.
#pragma once

#include <memory>

#include "ugen_stk_delay.h"
#include "ugen_stk_wvin.h"

namespace rr_stk {

// "[ruru](via STK): <cls>: setEffectMix parameter ..." for a mix outside
// 0..1; the mix in force.
float clamp_effect_mix(const char* cls, float mix);

class Echo {
public:
    Echo();

    // Rebuilds the line for delays up to `max_delay` (already within the
    // module's limits), keeping the delay when it still fits.
    void set(float max_delay);
    // Clamps to 0 .. length with a message; the line takes whole samples.
    void setDelay(float delay);
    float tick(float in)
    {
        const float wet = m_line ? m_line->tick(in) : 0.0f;
        m_last = static_cast<float>(mix * wet + static_cast<double>(in) * (1.0 - mix));
        return m_last;
    }

    float delay() const { return m_line ? m_line->delay() : 0.0f; }
    long length() const { return m_length; }

    float mix = 0.5f;

private:
    std::unique_ptr<Delay> m_line;
    long m_length = 0;
    float m_last = 0.0f;
};

class Chorus {
public:
    explicit Chorus(float base_delay);

    // Rebuilds the line for `base_delay` swept by `depth` (sizes within
    // the module's limits); the stored base delay and depth stay.
    void set(float base_delay, float depth);
    float tick(float in);
    void setModFrequency(float hz);

    WaveLoop modulator;
    float base_delay;
    float depth = 0.5f;
    float mix = 0.5f;

private:
    std::unique_ptr<DelayL> m_line;
    float m_last = 0.0f;
};

} // namespace rr_stk
