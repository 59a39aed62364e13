// The direct-form filter of the module "stk" and the coefficient
// placements its bindings use.
#include "ugen_stk_filters.h"

#include <cmath>

#include "ugen_stk_common.h"

namespace rr_stk {

void set_one_pole(Filter& f, float pole)
{
    f.b[0] = pole > 0.0f ? 1.0f - pole : 1.0f + pole;
    f.a[1] = -pole;
}

void set_resonance(Filter& f, float frequency, float radius, bool normalize)
{
    constexpr double k_two_pi = 6.283185307179586;
    f.a[2] = radius * radius;
    f.a[1] = static_cast<float>(-2.0 * radius * std::cos(k_two_pi * frequency / g_srate));
    if (normalize) {
        // The gain at the resonance, from the pole positions.
        const double r = radius, w = 2 * k_two_pi * frequency / g_srate;
        const double real = 1 - r + (r * r - r) * std::cos(w);
        const double imag = (r * r - r) * std::sin(w);
        f.b[0] = static_cast<float>(std::sqrt(real * real + imag * imag));
    }
}

void set_notch(Filter& f, float frequency, float radius)
{
    constexpr double k_two_pi = 6.283185307179586;
    f.b[2] = radius * radius;
    f.b[1] = static_cast<float>(-2.0 * radius * std::cos(k_two_pi * frequency / g_srate));
    f.b[0] = 1.0f / (1.0f + std::fabs(f.b[1]) + f.b[2]);
    f.b[1] *= f.b[0];
    f.b[2] *= f.b[0];
}

} // namespace rr_stk
