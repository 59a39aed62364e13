// The language int's arithmetic: exact 32-bit two's complement with
// wrap-around, and a defined answer wherever C++ would leave the behaviour
// undefined (signed overflow, wide shifts, out-of-range conversions).
#pragma once

#include <cmath>
#include <cstdint>

#include "ruru_def.h"

// Sums, differences, products and negations wrap modulo 2^32: computed on
// unsigned values and converted back (a modular conversion since C++20).
inline t_RRINT rr_int_add(t_RRINT a, t_RRINT b) { return static_cast<t_RRINT>(static_cast<t_RRUINT>(a) + static_cast<t_RRUINT>(b)); }
inline t_RRINT rr_int_sub(t_RRINT a, t_RRINT b) { return static_cast<t_RRINT>(static_cast<t_RRUINT>(a) - static_cast<t_RRUINT>(b)); }
inline t_RRINT rr_int_mul(t_RRINT a, t_RRINT b) { return static_cast<t_RRINT>(static_cast<t_RRUINT>(a) * static_cast<t_RRUINT>(b)); }
inline t_RRINT rr_int_neg(t_RRINT a) { return static_cast<t_RRINT>(0u - static_cast<t_RRUINT>(a)); }

// |a| modulo 2^32: INT_MIN stays INT_MIN, which counted down with wrap-around
// still takes 2^31 steps to reach 0.
inline t_RRINT rr_int_abs(t_RRINT a) { return a < 0 ? rr_int_neg(a) : a; }

// Division and remainder are only called with a divisor that is neither 0
// nor -1 against INT_MIN; callers raise an exception for those.
inline bool rr_int_division_defined(t_RRINT a, t_RRINT b) { return b != 0 && !(b == -1 && a == INT32_MIN); }

// Shift counts follow the register shifts of the ARM processors the language
// was first run on: only the count's low 8 bits matter, and a count of 32 to
// 255 shifts every bit out (0 for left and logical right shifts, the sign for
// the arithmetic right shift). A negative count is thus a large one: -1 acts
// as 255.
inline t_RRUINT rr_shift_count(t_RRINT b) { return static_cast<t_RRUINT>(b) & 0xFFu; }

inline t_RRINT rr_int_shl(t_RRINT a, t_RRINT b)
{
    const t_RRUINT n = rr_shift_count(b);
    return n >= 32 ? 0 : static_cast<t_RRINT>(static_cast<t_RRUINT>(a) << n);
}

inline t_RRINT rr_int_shr_logical(t_RRINT a, t_RRINT b)
{
    const t_RRUINT n = rr_shift_count(b);
    return n >= 32 ? 0 : static_cast<t_RRINT>(static_cast<t_RRUINT>(a) >> n);
}

inline t_RRINT rr_int_shr_arith(t_RRINT a, t_RRINT b)
{
    const t_RRUINT n = rr_shift_count(b);
    return n >= 32 ? (a < 0 ? -1 : 0) : (a >> n); // >> of a negative int is arithmetic since C++20
}

// A double to int, truncated toward zero. Out of range it saturates to the
// nearest limit and NaN gives 0, as the ARM conversion instruction does; a
// plain C++ conversion of such values would be undefined.
inline t_RRINT rr_double_to_int(double f)
{
    if (std::isnan(f)) return 0;
    if (f <= -2147483648.0) return INT32_MIN;
    if (f >= 2147483647.0) return INT32_MAX;
    return static_cast<t_RRINT>(f);
}
