// The sine of the unit generators' sample path. rr_sin_sample(x) gives the
// same 4-byte sample as converting std::sin(x) to float, faster: a
// reduction of the argument and short polynomials, accurate to a unit in
// the last place of a double (sin_quarter) or to some hundreds of such
// units (sin_reduced, for blocks), both far finer than a float. Only a
// result lying within a window of such units around the midpoint between
// two floats could round to a different float than std::sin's; that case
// (a few in ten million, or in a hundred thousand for blocks) and every
// argument outside [-8, 8] go to std::sin itself.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "ruru_def.h"

namespace rr_sine_detail {

// pi/2 in three parts; the first two have 33 significant bits, so that
// their products (doubled: pi) with a small count of half periods are exact.
constexpr double k_pio2_1 = 1.57079632673412561417e+00;
constexpr double k_pio2_2 = 6.07710050630396597660e-11;
constexpr double k_pio2_2t = 2.02226624879595063154e-21;
// Adding 1.5 * 2^52 rounds to an integer held in the low mantissa bits.
constexpr double k_shifter = 6755399441055744.0;

inline uint64_t bits(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

inline double from_bits(uint64_t b)
{
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// sin(x) for |x| <= 8 by a reduction to half a period, r = x - k*pi in
// [-pi/2, pi/2], and an odd polynomial of r to its 13th power, fitted to
// the sine's relative error over that range: few operations and no branch,
// for the vectorised block loops. Relative error below 7e-14 (measured on
// 4e6 arguments against a long double sine, the evaluation's rounding
// included), which k_series_window covers four times over.
inline double sin_reduced(double x)
{
    constexpr double k_inv_pi = 3.18309886183790671538e-01;
    const double t = x * k_inv_pi + k_shifter;
    const uint64_t parity = bits(t) & 1;
    const double k = t - k_shifter;
    // Twice the three parts of pi/2: exact doublings, same bit counts.
    const double r = ((x - k * (2 * k_pio2_1)) - k * (2 * k_pio2_2)) - k * (2 * k_pio2_2t);
    const double z = r * r;
    const double p = -0.16666666666504684 + z * (0.00833333332109145 + z * (-0.00019841266730377324 +
                     z * (2.7556953150682274e-06 + z * (-2.5030197737391235e-08 + z * 1.540953111639487e-10))));
    const double s = r + r * z * p;
    return from_bits(bits(s) ^ (parity << 63));
}

// For one sample at a time: a reduction to a quarter period and the one
// short kernel (sine or cosine) the quadrant needs, chosen by a branch;
// one at a time this costs less than the series above. Within one unit in
// the last place.
constexpr double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
                 S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
                 S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
constexpr double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03,
                 C3 = 2.48015872894767294178e-05, C4 = -2.75573143513906633035e-07,
                 C5 = 2.08757232129817482790e-09, C6 = -1.13596475577881948265e-11;

inline double sin_quarter(double x)
{
    constexpr double k_inv_pio2 = 6.36619772367581382433e-01;
    const double t = x * k_inv_pio2 + k_shifter;
    const uint64_t quadrant = bits(t);
    const double k = t - k_shifter;
    const double r = ((x - k * k_pio2_1) - k * k_pio2_2) - k * k_pio2_2t;
    const double z = r * r;
    double v;
    if (quadrant & 1) {
        const double c = z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))));
        const double hz = 0.5 * z;
        const double w = 1.0 - hz;
        v = w + (((1.0 - w) - hz) + z * c);
    } else {
        v = r + z * r * (S1 + z * (S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)))));
    }
    return (quadrant & 2) ? -v : v;
}

// How near a float's midpoint, in units in the last place of a double, a
// sine must lie to be taken from std::sin: for sin_quarter (within a unit
// of the exact sine, std::sin too) and for sin_reduced (relative error
// below 7e-14: under 700 units, plus std::sin's one).
constexpr uint64_t k_quarter_window = 64;
constexpr uint64_t k_series_window = 4096;

// True when y may round to another float than the exact sine would: it lies
// within `window` units of the midpoint between two floats, or is too small
// for the float grid to be the double grid's.
inline bool needs_exact(double y, uint64_t window = k_quarter_window)
{
    constexpr uint64_t k_half = uint64_t{1} << 28; // the midpoint's low 29 bits
    const uint64_t b = bits(y) & ~(uint64_t{1} << 63);
    const uint64_t low = b & ((uint64_t{1} << 29) - 1);
    // Without a branch, so that loops of it vectorize.
    return (b < (uint64_t{1023 - 100} << 52)) | (low - (k_half - window) < 2 * window); // |y| < 2^-100 or near a midpoint
}

} // namespace rr_sine_detail

inline SAMPLE rr_sin_sample(double x)
{
    using namespace rr_sine_detail;
    if (!(std::fabs(x) <= 8.0)) return static_cast<SAMPLE>(std::sin(x));
    const double y = sin_quarter(x);
    return needs_exact(y) ? static_cast<SAMPLE>(std::sin(x)) : static_cast<SAMPLE>(y);
}
