// The sine of the unit generators' sample path. rr_sin_sample(x) gives the
// same 4-byte sample as converting std::sin(x) to float, several times
// faster: a reduction to a quarter period and short polynomials, accurate
// to a few units in the last place of a double, which is far finer than a
// float. Only a result lying within a few such units of the midpoint
// between two floats could round to a different float than std::sin's; that
// case (a few in ten million) and every argument outside [-8, 8] go to
// std::sin itself.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "ruru_def.h"

namespace rr_sine_detail {

// pi/2 in three parts; the first two have 33 significant bits, so that
// their products with a small quadrant count are exact.
constexpr double k_pio2_1 = 1.57079632673412561417e+00;
constexpr double k_pio2_2 = 6.07710050630396597660e-11;
constexpr double k_pio2_2t = 2.02226624879595063154e-21;
constexpr double k_inv_pio2 = 6.36619772367581382433e-01;
// Adding 1.5 * 2^52 rounds to an integer held in the low mantissa bits.
constexpr double k_shifter = 6755399441055744.0;

constexpr double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
                 S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
                 S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
constexpr double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03,
                 C3 = 2.48015872894767294178e-05, C4 = -2.75573143513906633035e-07,
                 C5 = 2.08757232129817482790e-09, C6 = -1.13596475577881948265e-11;

inline uint64_t bits(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

inline double sin_kernel(double r)
{
    const double z = r * r;
    const double s = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
    return r + z * r * (S1 + z * s);
}

inline double cos_kernel(double r)
{
    const double z = r * r;
    const double c = z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))));
    const double hz = 0.5 * z;
    const double w = 1.0 - hz;
    return w + (((1.0 - w) - hz) + z * c);
}

inline double from_bits(uint64_t b)
{
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// sin(x) for |x| <= 8, within a few units in the last place. Both kernels
// run and the quadrant picks one by bit masks: no branch, so that a loop of
// these vectorizes.
inline double sin_reduced(double x)
{
    const double t = x * k_inv_pio2 + k_shifter;
    const uint64_t quadrant = bits(t);
    const double k = t - k_shifter;
    const double r = ((x - k * k_pio2_1) - k * k_pio2_2) - k * k_pio2_2t;
    const uint64_t use_cos = uint64_t{0} - (quadrant & 1);
    const uint64_t v = (bits(sin_kernel(r)) & ~use_cos) | (bits(cos_kernel(r)) & use_cos);
    return from_bits(v ^ ((quadrant & 2) << 62));
}

// The same for one argument at a time: only the kernel the quadrant needs,
// chosen by a branch, which one sample at a time costs less than both.
inline double sin_reduced_one(double x)
{
    const double t = x * k_inv_pio2 + k_shifter;
    const uint64_t quadrant = bits(t);
    const double k = t - k_shifter;
    const double r = ((x - k * k_pio2_1) - k * k_pio2_2) - k * k_pio2_2t;
    const double v = (quadrant & 1) ? cos_kernel(r) : sin_kernel(r);
    return (quadrant & 2) ? -v : v;
}

// True when y may round to another float than the exact sine would: it lies
// near the midpoint between two floats, or is too small for the float grid
// to be the double grid's.
inline bool needs_exact(double y)
{
    constexpr uint64_t k_half = uint64_t{1} << 28; // the midpoint's low 29 bits
    constexpr uint64_t k_window = 64;              // units in the last place
    const uint64_t b = bits(y) & ~(uint64_t{1} << 63);
    const uint64_t low = b & ((uint64_t{1} << 29) - 1);
    // Without a branch, so that loops of it vectorize.
    return (b < (uint64_t{1023 - 100} << 52)) | (low - (k_half - k_window) < 2 * k_window); // |y| < 2^-100 or near a midpoint
}

} // namespace rr_sine_detail

inline SAMPLE rr_sin_sample(double x)
{
    using namespace rr_sine_detail;
    if (!(std::fabs(x) <= 8.0)) return static_cast<SAMPLE>(std::sin(x));
    const double y = sin_reduced_one(x);
    return needs_exact(y) ? static_cast<SAMPLE>(std::sin(x)) : static_cast<SAMPLE>(y);
}
