// The echo and the chorus: their lines rebuilt for new sizes, and their ticks.
#include "ugen_stk_effects.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "ruru_errmsg.h"
#include "ugen_stk_common.h"
#include "ugen_stk_delay_size.h"

namespace rr_stk {

// Keeps the mix within 0..1 and runs the two effects. Both build a new delay line before letting
// go of the old one, so a failed allocation leaves the effect as it was. The echo reads its line
// at a fixed whole-sample delay, while the chorus moves the delay at every tick with a sine.
float clamp_effect_mix(const char* cls, float mix)
{
    if (mix < 0.0f) {
        warn(cls, "setEffectMix parameter is less than zero!");
        return 0.0f;
    }
    if (mix > 1.0f) {
        warn(cls, "setEffectMix parameter is greater than 1.0!");
        return 1.0f;
    }
    return mix;
}

// --- Echo -------------------------------------------------------------------------------

Echo::Echo() { set(static_cast<float>(rr_stk_delay_size("Echo", "max", g_srate * 0.5, 0.0))); }

void Echo::set(float max_delay)
{
    // Two samples more than the largest delay: 1000 gives a line of 1002.
    const long length = static_cast<long>(max_delay) + 2;
    // The first call has no delay to keep and starts from half the length.
    const float kept = m_line ? m_line->delay() : static_cast<float>(length / 2);
    const float delay = max_delay <= kept ? max_delay : kept;
    // Made on the audio thread: without memory the old line stays.
    Delay* fresh = new (std::nothrow) Delay(static_cast<float>(length / 2), length);
    if (!fresh) return;
    m_line.reset(fresh);
    // Changed only once the new line is in place, since setDelay() checks against this length.
    m_length = length;
    m_last = 0.0f;
    // setDelay() cuts the fraction off, so the added half makes this the nearest whole sample.
    setDelay(delay + 0.5f);
}

void Echo::setDelay(float delay)
{
    if (!m_line) return;
    if (delay != delay) delay = 0.0f; // not a number: no delay
    if (delay < 0.0f) {
        EM_printf("%s", "[ruru](via STK): Echo: setDelay parameter is less than zero!\n");
        delay = 0.0f;
    } else if (delay > static_cast<float>(m_length)) {
        EM_printf("%s", "[ruru](via STK): Echo: setDelay parameter is greater than delay length!\n");
        delay = static_cast<float>(m_length);
    }
    m_line->setDelay(static_cast<float>(static_cast<long>(delay)));
}

// --- Chorus -----------------------------------------------------------------------------

Chorus::Chorus(float base) : base_delay(base)
{
    // Opened first, because setModFrequency() uses the size of the wave.
    modulator.openFile("special:sinewave", true, true, true);
    setModFrequency(0.25f);
    set(base, 4.0f);
}

void Chorus::setModFrequency(float hz)
{
    modulator.frequency = hz;
    // Wave samples to advance per tick: a wave of 1000 samples at 48 Hz and a sample rate of 48000
    // moves by 1.
    modulator.rate = hz * static_cast<float>(modulator.file_size) / g_srate;
}

void Chorus::set(float base, float mod_depth)
{
    // Room for the base plus its sweep and two samples more: 3000 with depth 4 gives 3000 + 12000
    // + 2 = 15002.
    const long max = rr_stk_delay_size("Chorus", "max", static_cast<double>(base) + base * mod_depth, 2.0);
    DelayL* fresh = new (std::nothrow) DelayL(std::trunc(base), max);
    if (!fresh) return;
    m_line.reset(fresh);
    m_last = 0.0f;
}

float Chorus::tick(float in)
{
    const double m = modulator.tick();
    if (!m_line) return in;
    // The sine runs from -1 to 1, so the delay runs from 0 to base_delay * depth: with 3000 and
    // 0.5 it swings between 0 and 1500 around 750.
    m_line->setDelay(static_cast<float>(0.5 * static_cast<double>(base_delay * depth) * (1.0 + m)));
    m_last = static_cast<float>(in * (1.0 - mix) + mix * m_line->tick(in));
    return m_last;
}

} // namespace rr_stk
