// Native state and per-sample arithmetic of the module "filter": the
// resonant two-pole filters (BPF, BRF, LPF, HPF, ResonZ), BiQuad and the
// Teabox decoder. Samples, memories and coefficients are 4-byte floats;
// frequencies, Qs and radii 8-byte floats. Coefficients are worked out in
// doubles when a control changes and only stored as floats, so a tick is a
// handful of float operations and no calls.
#pragma once

#include <cmath>

#include "ruru_def.h"

// Values of the module, set once by `filter_query`.
namespace rr_filter {
extern t_RRUINT g_srate;              // the query record's sample rate
extern double g_radians_per_sample;   // 2 pi / g_srate
} // namespace rr_filter

// Byte offsets of the hidden state members; all bits set until registered.
extern t_RRUINT FilterBasic_offset_data;
extern t_RRUINT biquad_offset_data;

// Feedback memory keeps only values strictly between 1e-15 and 1e15 in
// magnitude: denormals and runaway values become 0. A NaN also becomes 0, so
// a filter that was given an unusable setting recovers once it gets a good one.
inline SAMPLE rr_filter_guard(SAMPLE v)
{
    const SAMPLE a = std::fabs(v);
    return (a > 1e-15f && a < 1e15f) ? v : 0.0f;
}

// The record every native state of the module's FilterBasic family derives
// from: FilterBasic's destructor frees whichever record the member holds.
struct Filter_Record {
    virtual ~Filter_Record() = default;
};

// State of a BPF, BRF, LPF, HPF or ResonZ.
struct FilterState : Filter_Record {
    SAMPLE y1 = 0; // last internal value (guarded)
    SAMPLE y2 = 0; // the one before (guarded)
    SAMPLE a0 = 0;
    SAMPLE b1 = 0;
    SAMPLE b2 = 0;
    double freq = 0;
    double Q = 0;
    SAMPLE next = 0;       // LPF: added to the next input sample
    t_RRINT next_pending = 0;
};

// Which coefficient formula a FilterState follows.
enum class Filter_Kind { bpf, brf, lpf, hpf, resonz };

// Recomputes a0, b1 and b2 from freq and Q. LPF and HPF also store the
// limited Q they used (never above 1000). A coefficient that comes out
// infinite or NaN (Q 0, frequency 0 for BPF) is stored as 0, which leaves
// the filter silent until it gets a usable setting.
void filter_set_coefs(FilterState& s, Filter_Kind kind);

// One sample of each filter; the output uses the memory from before this
// sample and the unguarded new value.
inline SAMPLE bpf_tick(FilterState& s, SAMPLE x) // also ResonZ
{
    const SAMPLE y0 = x + s.b1 * s.y1 + s.b2 * s.y2;
    const SAMPLE out = s.a0 * (y0 - s.y2);
    s.y2 = rr_filter_guard(s.y1);
    s.y1 = rr_filter_guard(y0);
    return out;
}

inline SAMPLE brf_tick(FilterState& s, SAMPLE x)
{
    const SAMPLE y0 = x - s.b1 * s.y1 - s.b2 * s.y2;
    const SAMPLE out = s.a0 * (y0 + s.y2) + s.b1 * s.y1;
    s.y2 = rr_filter_guard(s.y1);
    s.y1 = rr_filter_guard(y0);
    return out;
}

inline SAMPLE lpf_tick(FilterState& s, SAMPLE x)
{
    if (s.next_pending) {
        x += s.next;
        s.next = 0;
        s.next_pending = 0;
    }
    const SAMPLE y0 = s.a0 * x + s.b1 * s.y1 + s.b2 * s.y2;
    const SAMPLE out = y0 + 2.0f * s.y1 + s.y2;
    s.y2 = rr_filter_guard(s.y1);
    s.y1 = rr_filter_guard(y0);
    return out;
}

inline SAMPLE hpf_tick(FilterState& s, SAMPLE x)
{
    const SAMPLE y0 = s.a0 * x + s.b1 * s.y1 + s.b2 * s.y2;
    const SAMPLE out = y0 - 2.0f * s.y1 + s.y2;
    s.y2 = rr_filter_guard(s.y1);
    s.y1 = rr_filter_guard(y0);
    return out;
}

// State of a BiQuad. a0 is the input gain, also reached as pregain.
struct BiQuadState {
    SAMPLE a0 = 1, a1 = 0, a2 = 0;
    SAMPLE b0 = 1, b1 = 0, b2 = 0;
    SAMPLE x0 = 0, x1 = 0, x2 = 0;
    SAMPLE y0 = 0, y1 = 0, y2 = 0;
    double pfreq = 0;
    double zfreq = 0;
    double prad = 0;
    double zrad = 0;
    t_RRINT norm = 0;
    t_RRUINT srate = 0;
};

// a1 and a2 from pfreq and prad; with norm on also b0, b1 and b2.
void biquad_place_poles(BiQuadState& s);
// b1 and b2 from zfreq and zrad.
void biquad_place_zeros(BiQuadState& s);

inline SAMPLE biquad_tick(BiQuadState& s, SAMPLE x)
{
    s.x0 = s.a0 * x;
    s.y0 = s.b0 * s.x0 + s.b1 * s.x1 + s.b2 * s.x2 - s.a1 * s.y1 - s.a2 * s.y2;
    s.x2 = s.x1;
    s.x1 = s.x0;
    s.y2 = rr_filter_guard(s.y1);
    s.y1 = rr_filter_guard(s.y0);
    return s.y0;
}

// State of a Teabox: the sensor values of the last frame carried in its input.
struct TeaboxState : Filter_Record {
    t_RRINT position = 0; // 0 to 10
    double values[9] = {};
    double lead = 0;
    double previous = 0;  // the previous input sample
    t_RRINT bits = 0;     // the digital word
};

// Takes one input sample into the decoder.
void teabox_decode(TeaboxState& s, SAMPLE x);
// Sensor value `which` (clamped to 0..7).
double teabox_analog_value(const TeaboxState& s, t_RRINT which);
// 1.0 when bit `which` of the digital word is set (negative tests bit 0).
double teabox_digital_bit(const TeaboxState& s, t_RRINT which);
