// `Dyno`: a dynamics processor. It follows the level of its input (or of a
// side signal the program sets) and scales each sample by a gain that
// depends on that level and a threshold; presets make it a limiter,
// compressor, gate, expander or ducker.
#pragma once

#include "ruru_def.h"

struct Ruru_Env;

struct Dyno_Data {
    // Samples per millisecond at the machine's rate (rate / 1000, not rounded).
    static double ms;

    Dyno_Data() { limit(); }

    // Presets: they change their own fields only, never the envelope.
    void limit();
    void compress();
    void gate();
    void expand();
    void duck();

    // A time in samples to its per-sample coefficient 1 - exp(-2.2 / t), and back.
    static double coefficient(double samples);
    static double time_of(double coefficient);

    double set_ratio(double ratio);
    double ratio() const { return slopeBelow / slopeAbove; }

    // One sample. A gain that comes out infinite or not a number (a zero
    // threshold, 0 raised to a negative power) silences the sample instead
    // of sending inf or NaN down the graph.
    SAMPLE tick(SAMPLE in);

    double slopeAbove = 0.1;
    double slopeBelow = 1.0;
    double thresh = 0.5;
    double rt = 0;   // release coefficient
    double at = 0;   // attack coefficient
    double envelope = 0;
    t_RRINT externalSideInput = 0;
    double sideInput = 0;

private:
    void preset(double above, double below, double threshold, double attack_ms, double release_ms, t_RRINT external);
};

// Registers `Dyno` (part of module xxx); false when an import failed.
bool import_dyno(Ruru_Env* env);
