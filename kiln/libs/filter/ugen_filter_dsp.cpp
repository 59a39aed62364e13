// Coefficient computations of the module "filter" and the Teabox decoder.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ugen_filter_state.h"

namespace rr_filter {
t_RRUINT g_srate = 0;
double g_radians_per_sample = 0;
} // namespace rr_filter

namespace {

constexpr double k_two_pi = 6.283185307179586;

// A computed coefficient as stored; one that does not fit a finite float is 0.
SAMPLE finite_or_zero(double v)
{
    const SAMPLE f = static_cast<SAMPLE>(v);
    return std::isfinite(f) ? f : 0.0f;
}

// With s.srate still 0 the quotient is infinite or NaN, so its cosine is NaN and finite_or_zero
// stores 0 for the coefficient.
double theta(const BiQuadState& s, double freq) { return k_two_pi * freq / s.srate; }

// Integer part of v, saturated to the 32-bit range (NaN gives 0): a sensor
// stream carries any float, and converting one out of range is undefined.
int32_t saturated_int(double v)
{
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

} // namespace

void filter_set_coefs(FilterState& s, Filter_Kind kind)
{
    const double w = s.freq * rr_filter::g_radians_per_sample;
    double a0 = 0, b1 = 0, b2 = 0;
    switch (kind) {
    case Filter_Kind::bpf: {
        const double C = 1.0 / std::tan(w / (2.0 * s.Q));
        a0 = 1.0 / (1.0 + C);
        b1 = 2.0 * C * std::cos(w) * a0;
        b2 = (1.0 - C) * a0;
        break;
    }
    case Filter_Kind::brf: {
        const double C = std::tan(w / (2.0 * s.Q));
        a0 = 1.0 / (1.0 + C);
        b1 = -2.0 * std::cos(w) * a0;
        b2 = (1.0 - C) * a0;
        break;
    }
    case Filter_Kind::lpf:
    case Filter_Kind::hpf: {
        // The floor on 1/Q is what limits Q: 2000 gives 0.0005, raised to 0.001, and 1000 is
        // stored back. A negative Q lands on 1000 too.
        const double r = std::max(1.0 / s.Q, 0.001);
        const double D = std::tan(w * r / 2.0);
        const double C = (1.0 - D) / (1.0 + D);
        const double B = (1.0 + C) * std::cos(w);
        // The ticks weight y0, y1 and y2 by 1, 2, 1 (LPF) or 1, -2, 1 (HPF), a gain of 4 at
        // frequency 0 or at half the sample rate. This a0 brings the whole filter to gain 1 there.
        // With w = pi/2 and Q = 1, B and C are 0 and a0 is 0.25.
        a0 = kind == Filter_Kind::lpf ? (1.0 + C - B) / 4.0 : (1.0 + C + B) / 4.0;
        b1 = B;
        b2 = -C;
        s.Q = 1.0 / r;
        break;
    }
    case Filter_Kind::resonz: {
        const double R = 1.0 - (w / s.Q) / 2.0;
        a0 = (1.0 - R * R) / 2.0;
        b1 = 2.0 * R * (2.0 * R * std::cos(w)) / (1.0 + R * R);
        b2 = -R * R;
        break;
    }
    }
    s.a0 = static_cast<SAMPLE>(a0);
    s.b1 = static_cast<SAMPLE>(b1);
    s.b2 = static_cast<SAMPLE>(b2);
    if (!std::isfinite(s.a0) || !std::isfinite(s.b1) || !std::isfinite(s.b2)) s.a0 = s.b1 = s.b2 = 0;
}

void biquad_place_poles(BiQuadState& s)
{
    s.a2 = finite_or_zero(s.prad * s.prad);
    s.a1 = finite_or_zero(-2.0 * s.prad * std::cos(theta(s, s.pfreq)));
    // Needs the a2 just stored: prad 0.9 gives a2 0.81, b0 0.095 and b2 -0.095. It overwrites the
    // b1 and b2 of biquad_place_zeros, so the later of the two calls decides them.
    if (s.norm) {
        s.b0 = 0.5f - 0.5f * s.a2;
        s.b1 = -1.0f;
        s.b2 = -s.b0;
    }
}

void biquad_place_zeros(BiQuadState& s)
{
    s.b2 = finite_or_zero(s.zrad * s.zrad);
    s.b1 = finite_or_zero(-2.0 * s.zrad * std::cos(theta(s, s.zfreq)));
}

void teabox_decode(TeaboxState& s, SAMPLE x)
{
    // A negative sample restarts the frame at any position. Otherwise position 0 takes the lead, 1
    // to 9 fill values[0] to values[8], and at 10 the next sample only resets.
    if (x < 0 || s.position > 9) {
        // A negative ninth value cannot be stored as it arrives, since it resets the frame. It is
        // recovered here, unscaled, when the sample after it also resets.
        if (s.previous < 0) s.values[8] = s.previous;
        s.position = 0;
    } else if (s.position == 0) {
        s.lead = 8.0 * x;
        s.position = 1;
    } else {
        s.values[s.position - 1] = 8.0 * x;
        s.position++;
    }

    // The word is the 16-bit pattern of the sample that carried it.
    const double d = s.values[8];
    if (d < 0) {
        // For -0.5 the product is -16384, or 0xFFFFC000; the XOR leaves 0x4000 and adding 32768
        // gives 0xC000, the low 16 bits of -16384. The other branch uses 4096 because its value
        // was already multiplied by 8.
        const uint32_t v = static_cast<uint32_t>(saturated_int(d * 32768.0));
        s.bits = static_cast<t_RRINT>((v ^ 0xFFFF8000u) + 32768u);
    } else {
        s.bits = saturated_int(d * 4096.0);
    }
    s.previous = x;
}

double teabox_analog_value(const TeaboxState& s, t_RRINT which)
{
    return s.values[std::clamp(which, 0, 7)];
}

double teabox_digital_bit(const TeaboxState& s, t_RRINT which)
{
    if (which > 15) return 0.0;
    if (which < 0) which = 0;
    return (static_cast<uint32_t>(s.bits) >> which) & 1u ? 1.0 : 0.0;
}
