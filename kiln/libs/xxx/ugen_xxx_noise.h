// Coloured noise of `CNoise`: white, pink (Voss-McCartney rows), flip and
// xor bit registers; brown and fbm are silent.
#pragma once

#include <cstdint>

#include "ruru_def.h"

// One value of the platform's random generator, 0 .. 2147483647.
t_RRINT rr_random();

// White noise from one random value: r x (2/2147483647) - 1.
SAMPLE rr_white_sample(t_RRINT r);

struct CNoise_Data {
    enum Mode : t_RRINT { white = 0, pink = 1, brown = 2, fbm = 3, flip = 4, xor_ = 5 };
    static constexpr int k_max_depth = 24;

    // The flip and xor register starts from a random value.
    CNoise_Data();

    // Selects the mode by name; false (mode unchanged) for another name.
    bool set_mode(const char* name);
    // Sets the xor threshold from a probability; returns the probability.
    double set_fprob(double fprob);
    // One output sample of the current mode.
    SAMPLE tick();

    t_RRINT mode = pink;
    uint32_t counter = 1;        // pink sample counter
    bool rows_made = false;      // the pink rows are filled on the first pink sample
    t_RRINT rows[k_max_depth] = {};
    int depth = k_max_depth;
    int bits = 31;               // flip and xor register width
    double scale = 2.0 / 2147483647.0;
    double offset = -1.0;
    // The rows' running sum: 24 values up to 2^31 - 1 need more than 32 bits.
    int64_t pink_sum = 0;
    uint32_t reg = 0;            // flip and xor register
    t_RRINT threshold = 67108863; // xor: a bit flips when a random value is at or below it

private:
    SAMPLE pink_tick();
};
