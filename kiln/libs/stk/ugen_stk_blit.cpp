// The band-limited impulse train, sawtooth and square wave: each sample a
// ratio of sines (the closed sum of m harmonics), integrated for the
// sawtooth and square.
#include "ugen_stk_blit.h"

#include <cmath>

#include "ugen_stk_common.h"

namespace rr_stk {

namespace {

constexpr float k_pi = 3.14159265358979f;
constexpr double k_pi_d = 3.141592653589793;
constexpr double k_two_pi = 6.283185307179586;
constexpr float k_epsilon = 1.1920929e-7f;

// The phase moved by a step, brought back below `limit` (compared in
// 8-byte floats, subtracted once).
float advance(float phase, float step, double limit)
{
    phase += step;
    if (static_cast<double>(phase) >= limit) phase = static_cast<float>(phase - limit);
    return phase;
}

// Whole half periods, kept within what the harmonics count can hold.
unsigned half_period(float p)
{
    const float h = std::floor(p / 2.0f);
    return h >= 1.0e9f ? 1000000000u : h > 0.0f ? static_cast<unsigned>(h) : 0u;
}

// A frequency that is not positive (or not a number) leaves the oscillator as it is.
bool usable(const char* cls, float hz)
{
    if (hz > 0.0f) return true;
    warn(cls, "setFrequency parameter is less than or equal to zero!");
    return false;
}

} // namespace

void BLT::setPhase(float x) { phi = k_pi * x; }

// --- Blit -------------------------------------------------------------------------------

Blit::Blit()
{
    p = g_srate * (1.0f / 220.0f);
    r = k_pi / p;
    update_m();
}

void Blit::update_m() { m = n > 0 ? 2 * n + 1 : 2 * half_period(p) + 1; }

void Blit::setFrequency(float hz)
{
    if (!usable("Blit", hz)) return;
    p = g_srate / hz;
    r = k_pi / p;
    update_m();
}

void Blit::setHarmonics(unsigned harmonics)
{
    n = harmonics;
    update_m();
}

float Blit::tick()
{
    const float s = std::sin(phi);
    const float y = s <= k_epsilon ? 1.0f : std::sin(static_cast<float>(m) * phi) / (static_cast<float>(m) * s);
    phi = advance(phi, r, k_pi_d);
    return y;
}

// --- BlitSaw ----------------------------------------------------------------------------

BlitSaw::BlitSaw()
{
    p = g_srate * (1.0f / 220.0f);
    c2 = 1.0f / p;
    r = k_pi / p;
    update_m();
}

void BlitSaw::update_m()
{
    m = n > 0 ? 2 * n + 1 : 2 * half_period(p) + 1;
    a = static_cast<float>(m) / p;
}

void BlitSaw::setFrequency(float hz)
{
    if (!usable("BlitSaw", hz)) return;
    p = g_srate / hz;
    c2 = 1.0f / p;
    r = k_pi / p;
    update_m();
}

void BlitSaw::setHarmonics(unsigned harmonics)
{
    n = harmonics;
    update_m();
    integrator = -0.5f * a;
}

float BlitSaw::tick()
{
    const float s = std::sin(phi);
    float y = std::fabs(s) <= k_epsilon ? a : std::sin(static_cast<float>(m) * phi) / (p * s);
    y += integrator - c2;
    integrator = static_cast<float>(static_cast<double>(y) * 0.995);
    phi = advance(phi, r, k_pi_d);
    return y;
}

// --- BlitSquare -------------------------------------------------------------------------

BlitSquare::BlitSquare()
{
    p = static_cast<float>(g_srate * (1.0 / 440.0));
    r = k_pi / p;
    update_m();
}

void BlitSquare::update_m()
{
    m = n > 0 ? 2 * n : 2 * half_period(p);
    a = static_cast<float>(m) / p;
}

void BlitSquare::setFrequency(float hz)
{
    if (!usable("BlitSquare", hz)) return;
    p = 0.5f * g_srate / hz;
    r = k_pi / p;
    update_m();
}

void BlitSquare::setHarmonics(unsigned harmonics)
{
    n = harmonics;
    update_m();
}

float BlitSquare::tick()
{
    const float previous = sum;
    const float s = std::sin(phi);
    float b;
    if (std::fabs(s) < k_epsilon) b = (phi < 0.1f || phi > 6.18318530568947f) ? a : -a;
    else b = std::sin(static_cast<float>(m) * phi) / (p * s);
    sum = previous + b;
    const float y = static_cast<float>(static_cast<double>(sum - dc_state) + 0.999 * static_cast<double>(last));
    dc_state = sum;
    last = y;
    phi = advance(phi, r, k_two_pi);
    return y;
}

} // namespace rr_stk
