// Module "osc": the oscillator state with its phase and width rules, the
// oscillator classes' ticks and controls, and the module's query.
#include "ugen_osc.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "TQLog.h"
#include "ruru_env.h"
#include "ruru_native_class.h"
#include "ruru_simd.h"
#include "ruru_sine.h"
#include "ruru_ugen.h"
#include "ugen_osc_genx.h"

namespace rr_osc {
t_RRUINT g_srate = 44100;
} // namespace rr_osc

namespace {

constexpr double k_two_pi = 6.283185307179586;

// An increment of 1 or more loses its whole part.
double bound_above(double inc) { return inc >= 1 ? inc - std::floor(inc) : inc; }
// An increment taken from the input lands in [0, 1).
double bound_both(double inc) { return inc >= 1 || inc < 0 ? inc - std::floor(inc) : inc; }

// A phase that arrived through the input outside [0, 1] is read as its
// place in the cycle (every wave but the phasor's).
inline double cycle_place(double p) { return p > 1 || p < 0 ? p - std::floor(p) : p; }

// The sine's sample, equal to converting osc_wave's double.
inline SAMPLE sine_sample(double p) { return rr_sin_sample(k_two_pi * cycle_place(p)); }

} // namespace

OscState::OscState(t_RRUINT rate) : srate(rate) { set_freq(freq); }

double OscState::set_freq(double hz)
{
    freq = hz;
    increment = bound_above(freq / srate);
    return hz;
}

double OscState::set_period(double samples)
{
    freq = samples == 0 ? 0.0 : srate / samples;
    increment = bound_above(freq / srate);
    return samples;
}

void OscState::step_rotation(double& cosine, double& sine)
{
    if (rotation_increment != increment) {
        const double step = k_two_pi * increment;
        rotation_cos = std::cos(step);
        rotation_sin = std::sin(step);
        rotation_increment = increment;
    }
    cosine = rotation_cos;
    sine = rotation_sin;
}

double OscState::period() const { return freq == 0 ? 0.0 : srate / freq; }

double OscState::set_phase(double p)
{
    phase = p >= 1 || p < 0 ? p - std::floor(p) : p;
    return phase;
}

t_RRINT OscState::set_sync(t_RRINT mode)
{
    if (mode > sync_fm || mode < sync_freq) mode = sync_freq;
    if (mode == sync_freq && sync != sync_freq) {
        phase += increment;
        if (phase > 1) phase -= 1;
    }
    sync = mode;
    return mode;
}

double OscState::set_width(double w)
{
    width = w > 1 ? 1.0 : w < 0 ? 0.0 : w;
    return width;
}

double OscState::set_saw_width(double w)
{
    width = w < 0.5 ? 0.0 : 1.0;
    return width;
}

double osc_wave(OscState::Wave wave, double p, double width)
{
    if (wave != OscState::phasor) p = cycle_place(p);
    switch (wave) {
    case OscState::phasor: return p;
    case OscState::sine: return std::sin(k_two_pi * p);
    case OscState::tri: {
        // The quarter-cycle offset makes a width-0.5 triangle start at 0 and rise.
        double d = p + 0.25;
        if (d > 1) d -= 1;
        if (d < width) return width == 0 ? 1.0 : 2 * d / width - 1;
        return width == 1 ? 0.0 : 2 * (d - width) / (width - 1) + 1;
    }
    case OscState::pulse: return p < width ? 1.0 : -1.0;
    }
    return 0;
}

SAMPLE OscState::tick(Wave wave, bool has_source, double input)
{
    bool advance = true;
    if (has_source) {
        switch (sync) {
        case sync_phase:
            phase = input;
            if (wave == phasor && (input > 1 || input < 0)) phase = input - std::floor(input);
            advance = false;
            break;
        case sync_fm: increment = bound_both((input + freq) / srate); break;
        default:
            freq = input;
            increment = bound_both(freq / srate);
            break;
        }
    }
    const SAMPLE out = wave == sine ? sine_sample(phase) : static_cast<SAMPLE>(osc_wave(wave, phase, width));
    if (advance) advance_phase();
    return out;
}

namespace {

// A sine the series may round to another float than std::sin's, or whose
// argument lies outside the series' range (no branch: it is summed up over
// whole blocks).
[[gnu::always_inline]] inline bool inexact(double y, double arg)
{
    return rr_sine_detail::needs_exact(y, rr_sine_detail::k_series_window) | !(std::fabs(arg) <= 8.0);
}

// The samples of sines `ys` of arguments `args`: each sine's float, or
// std::sin's where that may differ.
[[gnu::always_inline]] inline void to_samples(const double* args, const double* ys, SAMPLE* out, t_RRUINT count)
{
    for (t_RRUINT j = 0; j < count; j++) out[j] = static_cast<SAMPLE>(ys[j]);
    uint64_t redo = 0;
    for (t_RRUINT j = 0; j < count; j++) redo |= inexact(ys[j], args[j]);
    if (redo)
        for (t_RRUINT j = 0; j < count; j++)
            if (inexact(ys[j], args[j])) out[j] = static_cast<SAMPLE>(std::sin(args[j]));
}

// The phases of a block first, one after another (each comes from the one
// before), then their sines in simple loops that vectorize. A sine that may
// round to another float than std::sin's is taken again from std::sin.
//
// With a phase inside [0, 1] and an increment inside [0, 1) (every
// oscillator whose frequency lies between 0 and the sampling rate), a step
// is one addition and at most one subtraction, and the phase stays inside
// [0, 1]: the general rules reduce to that.
[[gnu::always_inline]] inline void sine_block(double& phase, double inc, SAMPLE* out, t_RRUINT frames)
{
    constexpr t_RRUINT k_chunk = 256;
    double args[k_chunk];
    double ys[k_chunk];
    double p = phase;
    const bool plain = inc >= 0 && inc < 1 && p >= 0 && p <= 1;
    const auto plain_step = [&](t_RRUINT j) {
        args[j] = k_two_pi * p;
        p += inc;
        if (p > 1) p -= 1;
    };
    for (t_RRUINT done = 0; done < frames; done += k_chunk) {
        const t_RRUINT n = frames - done < k_chunk ? frames - done : k_chunk;
        SAMPLE* o = out + done;
        if (plain && n == k_chunk) {
            // The phases of the second half are stepped eight at a time
            // beside the sines of eight of the first half's: the processor
            // runs the sines while each step waits for the one before.
            constexpr t_RRUINT k_half = k_chunk / 2, k_group = 8;
            for (t_RRUINT j = 0; j < k_half; j++) plain_step(j);
            for (t_RRUINT i = 0; i < k_half; i += k_group) {
                for (t_RRUINT k = 0; k < k_group; k++) plain_step(k_half + i + k);
                for (t_RRUINT k = 0; k < k_group; k++) ys[i + k] = rr_sine_detail::sin_reduced(args[i + k]);
            }
            for (t_RRUINT j = k_half; j < k_chunk; j++) ys[j] = rr_sine_detail::sin_reduced(args[j]);
        } else {
            if (plain) {
                for (t_RRUINT j = 0; j < n; j++) plain_step(j);
            } else {
                for (t_RRUINT j = 0; j < n; j++) {
                    args[j] = k_two_pi * cycle_place(p);
                    OscState::step_phase(p, inc);
                }
            }
            for (t_RRUINT j = 0; j < n; j++) ys[j] = rr_sine_detail::sin_reduced(args[j]);
        }
        to_samples(args, ys, o, n);
    }
    phase = p;
}

RR_TARGET_BASE void sine_block_base(double& phase, double inc, SAMPLE* out, t_RRUINT frames)
{
    sine_block(phase, inc, out, frames);
}

RR_TARGET_WIDE void sine_block_wide(double& phase, double inc, SAMPLE* out, t_RRUINT frames)
{
    sine_block(phase, inc, out, frames);
}

RR_TARGET_WIDEST void sine_block_widest(double& phase, double inc, SAMPLE* out, t_RRUINT frames)
{
    sine_block(phase, inc, out, frames);
}

} // namespace

SAMPLE OscState::tick_sine_block(SAMPLE* out, t_RRUINT frames)
{
    switch (rr_vector_width()) {
    case Ruru_Vector_Width::widest: sine_block_widest(phase, increment, out, frames); break;
    case Ruru_Vector_Width::wide: sine_block_wide(phase, increment, out, frames); break;
    case Ruru_Vector_Width::base: sine_block_base(phase, increment, out, frames); break;
    }
    return frames ? out[frames - 1] : 0;
}

namespace {

// Sines made side by side: each step of a phase waits for the one before,
// so one oscillator's batch is as slow as its chain of steps; eight chains
// stepped together in one vector take hardly longer than one. Every lane's
// phases, sines and samples are those its own batch gives (sine_block's
// plain path: each lane's phase inside [0, 1], its increment inside [0, 1)).
constexpr t_RRUINT k_lanes = 8;
// In blocks, two such vectors side by side: two chains for the time of one.
// (Four took longer on the whole: their 32 outputs written ahead of the
// walk's ticks fill the first-level cache before the walk reads them.)
constexpr t_RRUINT k_block_lanes = 2 * k_lanes;

// The lanes as one vector: each lane's operations are those of one
// oscillator's own steps.
typedef double Lanes __attribute__((vector_size(k_lanes * sizeof(double))));
typedef float Lane_Samples __attribute__((vector_size(k_lanes * sizeof(float))));
typedef int32_t Lane_Mask __attribute__((vector_size(k_lanes * sizeof(int32_t))));

// Eight rows of eight lanes turned into eight columns (row r, lane l goes to
// row l, lane r), in three rounds of pairwise shuffles.
template <typename Row>
[[gnu::always_inline]] inline void transpose(Row* r)
{
    Row t[8], u[8];
#pragma GCC unroll 8
    for (int i = 0; i < 8; i += 2) {
        t[i] = __builtin_shufflevector(r[i], r[i + 1], 0, 8, 2, 10, 4, 12, 6, 14);
        t[i + 1] = __builtin_shufflevector(r[i], r[i + 1], 1, 9, 3, 11, 5, 13, 7, 15);
    }
#pragma GCC unroll 2
    for (int h = 0; h < 8; h += 4)
#pragma GCC unroll 2
        for (int i = 0; i < 2; i++) {
            u[h + i] = __builtin_shufflevector(t[h + i], t[h + i + 2], 0, 1, 8, 9, 4, 5, 12, 13);
            u[h + i + 2] = __builtin_shufflevector(t[h + i], t[h + i + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        }
#pragma GCC unroll 4
    for (int i = 0; i < 4; i++) {
        r[i] = __builtin_shufflevector(u[i], u[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        r[i + 4] = __builtin_shufflevector(u[i], u[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// How far a rotated sine may lie from the exact sine of its argument after
// n steps: the first sine and cosine (the block series, relative error
// below 7e-14), and per step the rotation's rounding (about 6e-16), the
// phase sum's rounding carried into the argument (7e-16), the step's own
// (5e-16) and, at a wrap, the difference between the double 2 pi and 2 pi
// (2.5e-16), with room to spare.
constexpr double rotation_bound(t_RRUINT n) { return 2e-13 + 4e-15 * static_cast<double>(n); }

[[gnu::always_inline]] inline bool any_lane(const Lane_Mask& m)
{
    uint64_t words[sizeof m / sizeof(uint64_t)];
    std::memcpy(words, &m, sizeof m);
    uint64_t any = 0;
    for (uint64_t w : words) any |= w;
    return any != 0;
}


template <t_RRUINT V> // vectors of lanes stepped side by side
[[gnu::always_inline]] inline void sine_batches(double* __restrict phase, const double* __restrict inc,
                                                const double* __restrict step_cos,
                                                const double* __restrict step_sin, SAMPLE* const* out,
                                                t_RRUINT lanes, t_RRUINT n)
{
    constexpr t_RRUINT k_width = V * k_lanes;
    constexpr t_RRUINT k_most = OscState::k_ahead * k_width;
    constexpr double k_half_pi = 1.5707963267948966;
    // Each step's phase, for the samples std::sin retakes.
    double phases[k_most];
    // The lanes whose sample std::sin must give, per step and vector, and
    // gathered per eight steps (the last, partial eight included): the
    // search for them looks only into the eights that hold one.
    constexpr t_RRUINT k_eights = (OscState::k_ahead + k_lanes - 1) / k_lanes;
    Lane_Mask unsure[OscState::k_ahead][V];
    Lane_Mask unsure_eight[k_eights][V] = {};
    // Lanes without an oscillator stay at a quarter cycle: a sine of 1,
    // which never needs std::sin.
    Lanes p[V], step[V], rc[V], rs[V];
    for (t_RRUINT v = 0; v < V; v++) {
        p[v] = Lanes{} + 0.25;
        step[v] = Lanes{};
        rc[v] = Lanes{} + 1.0;
        rs[v] = Lanes{};
    }
    for (t_RRUINT k = 0; k < lanes; k++) {
        p[k / k_lanes][k % k_lanes] = phase[k];
        step[k / k_lanes][k % k_lanes] = inc[k];
        rc[k / k_lanes][k % k_lanes] = step_cos[k];
        rs[k / k_lanes][k % k_lanes] = step_sin[k];
    }
    // Each lane's sine and cosine start from its first argument and turn by
    // its step each sample: a few multiplications in place of a series per
    // sample. The phase itself is still stepped exactly as a tick steps it,
    // for the phase left behind and for the samples std::sin takes.
    Lanes s[V], c[V];
    double first[2 * k_width], turned[2 * k_width];
    for (t_RRUINT v = 0; v < V; v++) {
        const Lanes a = k_two_pi * p[v];
        const Lanes a_cos = a + k_half_pi;
        std::memcpy(first + v * k_lanes, &a, sizeof a);
        std::memcpy(first + k_width + v * k_lanes, &a_cos, sizeof a_cos);
    }
    for (t_RRUINT e = 0; e < 2 * k_width; e++) turned[e] = rr_sine_detail::sin_reduced(first[e]);
    for (t_RRUINT v = 0; v < V; v++) {
        std::memcpy(&s[v], turned + v * k_lanes, sizeof s[v]);
        std::memcpy(&c[v], turned + k_width + v * k_lanes, sizeof c[v]);
    }
    const double bound = rotation_bound(n);
    // One step of vector v: its samples into `low`. The floats of each sine
    // less and plus the bound: where they are the same float, so is the
    // sine's own (rounding keeps order), and that is the sample; where not,
    // the sample is std::sin's.
    const auto next = [&](t_RRUINT j, t_RRUINT v, Lane_Samples& low) [[gnu::always_inline]] {
        std::memcpy(phases + j * k_width + v * k_lanes, &p[v], sizeof p[v]);
        low = __builtin_convertvector(s[v] - bound, Lane_Samples);
        const Lane_Samples high = __builtin_convertvector(s[v] + bound, Lane_Samples);
        unsure[j][v] = low != high;
        unsure_eight[j / k_lanes][v] |= unsure[j][v];
        const Lanes turned_s = s[v] * rc[v] + c[v] * rs[v];
        c[v] = c[v] * rc[v] - s[v] * rs[v];
        s[v] = turned_s;
        const Lanes q = p[v] + step[v];
        p[v] = q > 1 ? q - 1 : q;
    };
    // Eight steps at a time, each vector's eight rows turned into its lanes'
    // eight samples and stored straight into their outputs.
    const t_RRUINT tiled = n / k_lanes * k_lanes;
    for (t_RRUINT j = 0; j < tiled; j += k_lanes) {
        Lane_Samples rows[V][k_lanes];
#pragma GCC unroll 8
        for (t_RRUINT r = 0; r < k_lanes; r++)
#pragma GCC unroll 4
            for (t_RRUINT v = 0; v < V; v++) next(j + r, v, rows[v][r]);
#pragma GCC unroll 4
        for (t_RRUINT v = 0; v < V; v++) {
            if (v * k_lanes >= lanes) break;
            transpose(rows[v]);
            const t_RRUINT used = lanes - v * k_lanes < k_lanes ? lanes - v * k_lanes : k_lanes;
            for (t_RRUINT l = 0; l < used; l++)
                std::memcpy(out[v * k_lanes + l] + j, &rows[v][l], sizeof(Lane_Samples));
        }
    }
    for (t_RRUINT j = tiled; j < n; j++)
        for (t_RRUINT v = 0; v < V; v++) {
            Lane_Samples low;
            next(j, v, low);
            for (t_RRUINT l = 0; l < k_lanes && v * k_lanes + l < lanes; l++) out[v * k_lanes + l][j] = low[l];
        }
    // A sine whose float could change anywhere within the bound around it
    // may round to another float than std::sin's: it is taken again.
    for (t_RRUINT e = 0; e * k_lanes < n; e++)
        for (t_RRUINT v = 0; v < V; v++) {
            if (!any_lane(unsure_eight[e][v])) continue;
            const t_RRUINT end = n - e * k_lanes < k_lanes ? n : e * k_lanes + k_lanes;
            for (t_RRUINT j = e * k_lanes; j < end; j++) {
                if (!any_lane(unsure[j][v])) continue;
                for (t_RRUINT l = 0; l < k_lanes && v * k_lanes + l < lanes; l++) {
                    const double phase_then = phases[j * k_width + v * k_lanes + l];
                    if (unsure[j][v][l]) out[v * k_lanes + l][j] = static_cast<SAMPLE>(std::sin(k_two_pi * phase_then));
                }
            }
        }
    for (t_RRUINT k = 0; k < lanes; k++) phase[k] = p[k / k_lanes][k % k_lanes];
}

RR_TARGET_BASE void sine_batches_base(double* phase, const double* inc, const double* step_cos, const double* step_sin,
                                      SAMPLE* const* out, t_RRUINT lanes, t_RRUINT n)
{
    if (lanes > k_lanes) sine_batches<2>(phase, inc, step_cos, step_sin, out, lanes, n);
    else sine_batches<1>(phase, inc, step_cos, step_sin, out, lanes, n);
}

RR_TARGET_WIDE void sine_batches_wide(double* phase, const double* inc, const double* step_cos, const double* step_sin,
                                      SAMPLE* const* out, t_RRUINT lanes, t_RRUINT n)
{
    if (lanes > k_lanes) sine_batches<2>(phase, inc, step_cos, step_sin, out, lanes, n);
    else sine_batches<1>(phase, inc, step_cos, step_sin, out, lanes, n);
}

RR_TARGET_WIDEST void sine_batches_widest(double* phase, const double* inc, const double* step_cos,
                                          const double* step_sin, SAMPLE* const* out, t_RRUINT lanes, t_RRUINT n)
{
    if (lanes > k_lanes) sine_batches<2>(phase, inc, step_cos, step_sin, out, lanes, n);
    else sine_batches<1>(phase, inc, step_cos, step_sin, out, lanes, n);
}

// The batches of n samples of `lanes` sines (at most k_block_lanes), each
// as its own batch gives them.
void make_sine_batches(double* phase, const double* inc, const double* step_cos, const double* step_sin,
                       SAMPLE* const* out, t_RRUINT lanes, t_RRUINT n)
{
    switch (rr_vector_width()) {
    case Ruru_Vector_Width::widest: sine_batches_widest(phase, inc, step_cos, step_sin, out, lanes, n); break;
    case Ruru_Vector_Width::wide: sine_batches_wide(phase, inc, step_cos, step_sin, out, lanes, n); break;
    case Ruru_Vector_Width::base: sine_batches_base(phase, inc, step_cos, step_sin, out, lanes, n); break;
    }
}

} // namespace

void OscState::tick_sines_together(OscState* const* states, SAMPLE* const* outs, t_RRUINT count, t_RRUINT frames)
{
    for (t_RRUINT first = 0; first < count; first += k_block_lanes) {
        const t_RRUINT lanes = count - first < k_block_lanes ? count - first : k_block_lanes;
        double phase[k_block_lanes], inc[k_block_lanes], step_cos[k_block_lanes], step_sin[k_block_lanes];
        SAMPLE* out[k_block_lanes];
        for (t_RRUINT k = 0; k < lanes; k++) {
            OscState* s = states[first + k];
            phase[k] = s->phase;
            inc[k] = s->increment;
            s->step_rotation(step_cos[k], step_sin[k]);
            out[k] = outs[first + k];
        }
        for (t_RRUINT done = 0; done < frames; done += k_ahead) {
            const t_RRUINT n = frames - done < k_ahead ? frames - done : k_ahead;
            make_sine_batches(phase, inc, step_cos, step_sin, out, lanes, n);
            for (t_RRUINT k = 0; k < lanes; k++) out[k] += n;
        }
        for (t_RRUINT k = 0; k < lanes; k++) states[first + k]->phase = phase[k];
    }
}

namespace {

bool sinosc_tick(Ruru_Object* self, SAMPLE in, SAMPLE* out, Ruru_VM_Shred*);
bool sinosc_tickv(Ruru_Object* self, const SAMPLE* in, SAMPLE* out, t_RRUINT frames, Ruru_VM_Shred*);

bool plain_steps(const OscState* s) { return s->increment >= 0 && s->increment < 1 && s->phase >= 0 && s->phase <= 1; }

t_RRUINT osc_offset_data = RR_INVALID_OFFSET;

OscState* osc(Ruru_Object* self) { return rr_native_state<OscState>(self, osc_offset_data); }

void osc_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*) { rr_native_make<OscState>(self, osc_offset_data, rr_osc::g_srate); }
void osc_dtor(Ruru_Object* self, Ruru_VM_Shred*) { rr_native_free<OscState>(self, osc_offset_data); }
void sawosc_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*) { osc(self)->width = 1.0; }
void sqrosc_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*) { osc(self)->width = 0.5; }

// The state with its phase where the samples the node has taken leave it,
// and the samples made ahead and not taken dropped: for every control that
// reads or changes the phase or the increment, and every tick that does
// not take them.
OscState* settled(Ruru_Object* self)
{
    OscState* state = osc(self);
    auto* u = ugen_of(self);
    if (state->block_ready) { // a block made ahead and not taken
        state->phase = state->block_from;
        state->block_ready = false;
    }
    if (u->m_ahead_left) {
        const t_RRUINT taken = state->ahead_made - u->m_ahead_left;
        double p = state->ahead_from;
        for (t_RRUINT i = 0; i < taken; i++) OscState::step_phase(p, state->increment);
        state->phase = p;
        u->m_ahead_left = 0;
    }
    state->plain_run = 0;
    return state;
}

// The sines that make their next batch along with u's, u first (the count
// returned): when the graph's walk ticks u, those among the next sources it
// will reach that are sines due for a batch of the same length this very
// sample. Making theirs now changes nothing they give: a batch depends only
// on the phase and increment, and a control takes back what is not used.
// In blocks (frames > 0) the same for the walk's sines due for a block tick
// of `frames` samples, plain, with none ready yet, whose output holds them.
t_RRUINT sines_alongside(Ruru_UGen* u, const OscState* state, Ruru_UGen** nodes, t_RRUINT frames = 0)
{
    const t_RRUINT most = frames ? k_block_lanes : k_lanes;
    const t_RRUINT k_look = 2 * most; // sources looked at past u
    nodes[0] = u;
    const Ruru_Walk& walk = rr_current_walk();
    if (!walk.src || walk.src[walk.at] != u || walk.frames != frames || !plain_steps(state)) return 1;
    t_RRUINT lanes = 1;
    const t_RRUINT end = walk.count - walk.at > k_look ? walk.at + k_look : walk.count;
    for (t_RRUINT i = walk.at + 1; i < end && lanes < most; i++) {
        Ruru_UGen* v = walk.src[i];
        if (v->tick != sinosc_tick || v->m_time >= walk.now || v->m_ahead_left || v->m_src.count || v->m_op <= 0)
            continue;
        const OscState* vs = osc(v);
        if (!plain_steps(vs)) continue;
        if (frames == 0 && vs->plain_run != state->plain_run) continue;
        if (frames && (vs->block_ready || v->tickv != sinosc_tickv || v->m_multi_chan_size || v->owner || !v->m_current_v ||
                       v->m_block_size < frames))
            continue;
        bool listed = false; // a node patched in twice is listed twice
        for (t_RRUINT k = 0; k < lanes; k++) listed |= nodes[k] == v;
        if (!listed) nodes[lanes++] = v;
    }
    return lanes;
}

// Gives the graph the batch of n samples the node's state has just made,
// of which the node has taken `taken`; the next batch may be twice as long.
void hand_over(Ruru_UGen* node, t_RRUINT n, t_RRUINT taken)
{
    OscState* s = osc(node);
    s->ahead_made = n;
    s->plain_run = 2 * n < OscState::k_ahead ? 2 * n : OscState::k_ahead;
    node->m_ahead = s->ahead + taken;
    node->m_ahead_left = n - taken;
}

// A sine without input makes its samples in batches once it has run a
// while unchanged: the batch's sines are taken together (as in blocks),
// and the graph takes one per sample without calling the tick.
bool sinosc_tick(Ruru_Object* self, SAMPLE in, SAMPLE* out, Ruru_VM_Shred*)
{
    constexpr t_RRUINT k_ahead_after = 8; // ticks in a row before a batch
    auto* u = ugen_of(self);
    if (u->m_src.count) {
        *out = settled(self)->tick(OscState::sine, true, in);
        return true;
    }
    if (u->m_ahead_left) { // ticked from elsewhere than the graph's walk
        *out = u->take_ahead();
        return true;
    }
    OscState* state = osc(self);
    if (state->block_ready) state = settled(self);
    if (state->plain_run < k_ahead_after) {
        state->plain_run++;
        *out = state->tick(OscState::sine, false, 0);
        return true;
    }
    // A batch no longer than the run before it, so that samples made and
    // dropped cost at most as many as were taken; each batch doubles.
    const t_RRUINT n = state->plain_run;
    Ruru_UGen* nodes[k_lanes];
    const t_RRUINT lanes = sines_alongside(u, state, nodes);
    if (lanes == 1) {
        state->ahead_from = state->phase;
        state->tick_sine_block(state->ahead, n);
    } else {
        OscState* states[k_lanes] = {};
        SAMPLE* outs[k_lanes] = {};
        for (t_RRUINT k = 0; k < lanes; k++) {
            states[k] = osc(nodes[k]);
            states[k]->ahead_from = states[k]->phase;
            outs[k] = states[k]->ahead;
        }
        OscState::tick_sines_together(states, outs, lanes, n);
        for (t_RRUINT k = 1; k < lanes; k++) hand_over(nodes[k], n, 0); // each takes its first at its own tick
    }
    hand_over(u, n, 1);
    *out = state->ahead[0];
    return true;
}

template <OscState::Wave W>
bool wave_tick(Ruru_Object* self, SAMPLE in, SAMPLE* out, Ruru_VM_Shred*)
{
    *out = osc(self)->tick(W, ugen_of(self)->m_src.count != 0, in);
    return true;
}

// A block of sine samples: without a source the phases are laid out first
// and their sines taken together; with one, sample by sample.
//
// A plain sine reached by a block walk also makes the blocks of up to
// fifteen more sines the walk reaches next, stepped side by side in vectors
// (OscState::tick_sines_together): each gets the samples its own block tick
// would make, written into its output, and takes them at that tick. A
// control, or any tick other than that block's, first puts the phase back.
bool sinosc_tickv(Ruru_Object* self, const SAMPLE* in, SAMPLE* out, t_RRUINT frames, Ruru_VM_Shred*)
{
    auto* u = ugen_of(self);
    OscState* state = osc(self);
    if (state->block_ready && !u->m_src.count && !u->m_ahead_left && state->block_time == u->m_time &&
        state->block_frames == frames && out == u->m_current_v) {
        state->block_ready = false;
        return true;
    }
    state = settled(self);
    if (u->m_src.count == 0) {
        Ruru_UGen* nodes[k_block_lanes];
        const t_RRUINT lanes = out == u->m_current_v ? sines_alongside(u, state, nodes, frames) : 1;
        if (lanes == 1) {
            state->tick_sine_block(out, frames);
            return true;
        }
        OscState* states[k_block_lanes];
        SAMPLE* outs[k_block_lanes];
        for (t_RRUINT k = 0; k < lanes; k++) {
            OscState* s = states[k] = osc(nodes[k]);
            outs[k] = k ? nodes[k]->m_current_v : out;
            if (k) {
                s->block_from = s->phase;
                s->block_ready = true;
                s->block_frames = frames;
                s->block_time = rr_current_walk().now;
            }
        }
        OscState::tick_sines_together(states, outs, lanes, frames);
        return true;
    }
    for (t_RRUINT j = 0; j < frames; j++) out[j] = state->tick(OscState::sine, true, in[j]);
    return true;
}

bool osc_pmsg(Ruru_Object* self, const char* msg, void*, Ruru_VM_Shred*)
{
    if (std::string_view(msg) != "print") return false;
    TQ_out(false, "SinOsc: (freq=%f)", osc(self)->freq);
    return true;
}

void osc_ctrl_freq(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_float = settled(self)->set_freq(GET_NEXT_FLOAT(args));
}
void osc_cget_freq(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*) { ret->v_float = osc(self)->freq; }
void osc_ctrl_period(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_dur = settled(self)->set_period(GET_NEXT_DUR(args));
}
void osc_cget_period(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*) { ret->v_dur = osc(self)->period(); }
void osc_ctrl_phase(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_float = settled(self)->set_phase(GET_NEXT_FLOAT(args));
}
void osc_cget_phase(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*) { ret->v_float = settled(self)->phase; }
void osc_ctrl_sync(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_int = settled(self)->set_sync(GET_NEXT_INT(args));
}
void osc_cget_sync(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*) { ret->v_int = osc(self)->sync; }
void osc_ctrl_width(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_float = osc(self)->set_width(GET_NEXT_FLOAT(args));
}
void osc_cget_width(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*) { ret->v_float = osc(self)->width; }
void sawosc_ctrl_width(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_float = osc(self)->set_saw_width(GET_NEXT_FLOAT(args));
}
// A square wave's width is fixed: asking for it puts it back to 0.5.
void sqrosc_ctrl_width(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_float = osc(self)->width = 0.5;
}

bool import_osc(Ruru_Env* env)
{
    Ruru_Class_Import c(env, rr_ugen_begin(env, "Osc", "UGen", osc_ctor, osc_dtor, wave_tick<OscState::phasor>, osc_pmsg));
    c.state<OscState>("osc", &osc_offset_data)
        .mfun("float", "freq", osc_ctrl_freq, {{"float", "hz"}})
        .mfun("float", "freq", osc_cget_freq)
        .mfun("dur", "period", osc_ctrl_period, {{"dur", "value"}})
        .mfun("dur", "period", osc_cget_period)
        .mfun("float", "sfreq", osc_ctrl_freq, {{"float", "hz"}})
        .mfun("float", "phase", osc_ctrl_phase, {{"float", "phase"}})
        .mfun("float", "phase", osc_cget_phase)
        .mfun("int", "sync", osc_ctrl_sync, {{"int", "type"}})
        .mfun("int", "sync", osc_cget_sync);
    return c.end();
}

struct Osc_Class {
    const char* name;
    const char* parent;
    f_ctor ctor;
    f_tick tick;
    f_tickv tickv;    // null: ticked sample by sample in blocks too
    f_mfun width_set; // null: no width(float) of its own
    f_mfun width_get; // null: no width() of its own
};

bool import_osc_class(Ruru_Env* env, const Osc_Class& k)
{
    Ruru_Type* type = rr_ugen_begin(env, k.name, k.parent, k.ctor, nullptr, k.tick);
    if (type && k.tickv) type->ugen_info->tickv = k.tickv;
    Ruru_Class_Import c(env, type);
    if (k.width_set) c.mfun("float", "width", k.width_set, {{"float", "width"}});
    if (k.width_get) c.mfun("float", "width", k.width_get);
    return c.end();
}

} // namespace

t_RRUINT osc_query(Ruru_DL_Query* query)
{
    query->setname(query, "osc");
    rr_osc::g_srate = rr_query_srate(query);
    Ruru_Env* env = Ruru_Env::instance();
    rr_register_deprecates(env, {{"osc", "Osc"},
                                 {"phasor", "Phasor"},
                                 {"sinosc", "SinOsc"},
                                 {"triosc", "TriOsc"},
                                 {"sawosc", "SawOsc"},
                                 {"pulseosc", "PulseOsc"},
                                 {"sqrosc", "SqrOsc"}});
    if (!import_osc(env)) return 0;

    const Osc_Class classes[] = {
        {"Phasor", "Osc", nullptr, wave_tick<OscState::phasor>, nullptr, nullptr, nullptr},
        {"SinOsc", "Osc", nullptr, sinosc_tick, sinosc_tickv, nullptr, nullptr},
        {"TriOsc", "Osc", nullptr, wave_tick<OscState::tri>, nullptr, osc_ctrl_width, osc_cget_width},
        {"SawOsc", "TriOsc", sawosc_ctor, nullptr, nullptr, sawosc_ctrl_width, osc_cget_width},
        {"PulseOsc", "Osc", nullptr, wave_tick<OscState::pulse>, nullptr, osc_ctrl_width, osc_cget_width},
        {"SqrOsc", "PulseOsc", sqrosc_ctor, nullptr, nullptr, nullptr, sqrosc_ctrl_width},
    };
    for (const Osc_Class& k : classes)
        if (!import_osc_class(env, k)) return 0;
    return genX_query(query);
}
