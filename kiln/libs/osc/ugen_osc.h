// Module "osc": the oscillators `Osc`, `Phasor`, `SinOsc`, `TriOsc`,
// `SawOsc`, `PulseOsc`, `SqrOsc` and the gen tables (ugen_osc_genx.h).
// Every oscillator keeps one `OscState`; the classes differ only in the
// waveform that turns the phase into a sample and in the width rule.
#pragma once

#include <cmath>

#include "ruru_def.h"

struct Ruru_DL_Query;

namespace rr_osc {
// The machine's rate, copied when the module registers.
extern t_RRUINT g_srate;
} // namespace rr_osc

struct OscState {
    enum Sync : t_RRINT { sync_freq = 0, sync_phase = 1, sync_fm = 2 };
    enum Wave { phasor, sine, tri, pulse };

    explicit OscState(t_RRUINT rate);

    // Controls; each returns what the matching setter returns.
    double set_freq(double hz);
    double set_period(double samples);
    double period() const;
    double set_phase(double p);
    t_RRINT set_sync(t_RRINT mode);
    double set_width(double w);     // TriOsc, PulseOsc: clamped to 0..1
    double set_saw_width(double w); // SawOsc: 0 below 0.5, else 1

    // One sample of the wave; `input` counts only when `has_source`.
    SAMPLE tick(Wave wave, bool has_source, double input);
    // `frames` sine samples without input, as that many ticks give them;
    // returns the last.
    SAMPLE tick_sine_block(SAMPLE* out, t_RRUINT frames);

    // The next `frames` samples of `count` sines without input, each with
    // its phase inside [0, 1] and its increment inside [0, 1), stepped side
    // by side (up to sixteen at a time): each sine's samples and phase are
    // those its own ticks give.
    static void tick_sines_together(OscState* const* states, SAMPLE* const* outs, t_RRUINT count, t_RRUINT frames);

    // Step 3 of a tick: the phase moves on by the increment.
    static void step_phase(double& p, double inc)
    {
        p += inc;
        if (p > 1) p -= 1;
        else if (p < 0) p += 1;
        // Only a negative increment set through a control, or a phase input
        // outside the cycle, can leave the phase outside it still.
        if (p > 1 || p < 0) p -= std::floor(p);
    }
    void advance_phase() { step_phase(phase, increment); }

    // Sine samples made ahead of their ticks for a node without input
    // (handed to the graph through Ruru_UGen::m_ahead): `ahead_made` of
    // them, the first at phase `ahead_from`. `plain_run` counts the ticks
    // since the phase or increment last changed from outside, so that a
    // sine whose controls change every few samples makes none ahead.
    static constexpr t_RRUINT k_ahead = 128;
    SAMPLE ahead[k_ahead];
    t_RRUINT ahead_made = 0;
    t_RRUINT plain_run = 0;
    double ahead_from = 0;

    // In blocks: a block of samples made into the node's output, ahead of
    // its own block tick, by a sine stepped alongside (see sinosc_tickv),
    // for the block of `block_frames` at `block_time`; the phase was
    // `block_from` before it.
    bool block_ready = false;
    t_RRUINT block_frames = 0;
    t_RRTIME block_time = 0;
    double block_from = 0;

    // The cosine and sine of one step of the sine's argument (2 pi times the
    // increment), for sines stepped side by side, made again whenever the
    // increment is not the one they were made for.
    void step_rotation(double& cosine, double& sine);
    double rotation_increment = -1;
    double rotation_cos = 1;
    double rotation_sin = 0;

    double increment = 0;
    double freq = 220.0;
    t_RRINT sync = sync_freq;
    t_RRUINT srate;
    double width = 0.5;
    double phase = 0.0;
};

// The sample of each wave at phase p with the given width.
double osc_wave(OscState::Wave wave, double p, double width);

// Registration of the module (its gen tables included); nonzero on success.
t_RRUINT osc_query(Ruru_DL_Query* query);
