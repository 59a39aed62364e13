// Module "Math": its static functions (elementary, rounding, powers of two,
// complex/polar conversion), its constants and the module's query.
#include "ulib_math.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "ruru_array.h"
#include "ruru_dl.h"
#include "ruru_env.h"
#include "ruru_native_class.h"
#include "ruru_errmsg.h"
#include "ulib_std.h"

namespace {

// Storage of the constants; programs read it directly.
double g_pi = 3.141592653589793;
double g_twopi = 6.283185307179586;
double g_e = 2.718281828459045;
double g_floatMax = std::numeric_limits<double>::max();
// The smallest positive normal double, about 2.2e-308, and not the most negative one; hence the
// name FLOAT_MIN_MAG in the language.
double g_floatMin = std::numeric_limits<double>::min();
t_RRWORD g_intMax = 2147483647; // an int static is one word
// A placeholder until `libmath_query` stores infinity here, just before it registers the address.
double g_inf = 0;
// One storage serves the four names I, i, J and j.
t_RRCOMPLEX g_i = {0.0, 1.0};

// One float argument x, or two (named as the language names them).
#define RR_MATH_1(name, expr)                                              \
    void name##_impl(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)      \
    {                                                                      \
        const double x = GET_NEXT_FLOAT(args);                             \
        ret->v_float = (expr);                                             \
    }
// The two arguments are read in separate statements because each read moves `args` on. Inside one
// expression C++ would not fix which read comes first, and x and y could be swapped. The parameter
// names a and b become the local variables that `expr` uses.
#define RR_MATH_2(name, a, b, expr)                                        \
    void name##_impl(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)      \
    {                                                                      \
        const double a = GET_NEXT_FLOAT(args);                             \
        const double b = GET_NEXT_FLOAT(args);                             \
        ret->v_float = (expr);                                             \
    }

// Results pass through unchecked: sqrt(-1) gives NaN and log(0) negative infinity. In min and max
// a comparison with NaN is false, so the second argument is returned: min(NaN, 1) is 1, but min(1,
// NaN) is NaN.
RR_MATH_1(sin, std::sin(x))
RR_MATH_1(cos, std::cos(x))
RR_MATH_1(tan, std::tan(x))
RR_MATH_1(asin, std::asin(x))
RR_MATH_1(acos, std::acos(x))
RR_MATH_1(atan, std::atan(x))
RR_MATH_1(sinh, std::sinh(x))
RR_MATH_1(cosh, std::cosh(x))
RR_MATH_1(tanh, std::tanh(x))
RR_MATH_1(sqrt, std::sqrt(x))
RR_MATH_1(exp, std::exp(x))
RR_MATH_1(log, std::log(x))
RR_MATH_1(log2, std::log(x) / std::log(2.0))
RR_MATH_1(log10, std::log10(x))
RR_MATH_1(floor, std::floor(x))
RR_MATH_1(ceil, std::ceil(x))
RR_MATH_1(round, std::round(x))
RR_MATH_1(trunc, std::trunc(x))
RR_MATH_2(atan2, y, x, std::atan2(y, x))
RR_MATH_2(hypot, x, y, std::hypot(x, y))
RR_MATH_2(pow, x, y, std::pow(x, y))
RR_MATH_2(fmod, x, y, std::fmod(x, y))
RR_MATH_2(remainder, x, y, std::remainder(x, y))
RR_MATH_2(min, x, y, x < y ? x : y)
RR_MATH_2(max, x, y, x > y ? x : y)

#undef RR_MATH_1
#undef RR_MATH_2

void isinf_impl(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*) { ret->v_int = std::isinf(GET_NEXT_FLOAT(args)); }
void isnan_impl(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*) { ret->v_int = std::isnan(GET_NEXT_FLOAT(args)); }

void nextpow2_impl(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*) { ret->v_int = rr_nextpow2(GET_NEXT_INT(args)); }

// Rounds up to a power of two but leaves one that already is a power of two alone, unlike
// nextpow2, which always moves past it. Subtracting 1 first makes the difference: 8 becomes 7,
// whose highest bit is 4, and doubling gives 8; 9 becomes 8 and gives 16.
void ensurepow2_impl(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const t_RRINT n = GET_NEXT_INT(args);
    // The subtraction is done unsigned because it wraps there, while on the smallest signed value
    // it would be undefined overflow.
    ret->v_int = rr_nextpow2(static_cast<t_RRINT>(static_cast<t_RRUINT>(n) - 1u));
}

void re_impl(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*) { ret->v_float = GET_NEXT_COMPLEX(args).re; }
void im_impl(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*) { ret->v_float = GET_NEXT_COMPLEX(args).im; }
void modulus_impl(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*) { ret->v_float = GET_NEXT_POLAR(args).modulus; }
void phase_impl(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*) { ret->v_float = GET_NEXT_POLAR(args).phase; }

// Converts the common length of two pair arrays element by element and cuts
// `to` down to it; the number converted, or 0 for a missing array.
template <class Convert>
void convert_pairs(void* args, Ruru_DL_Return* ret, const char* name, Convert convert)
{
    // The casts rest on the signatures in k_math_pair_funcs: both arguments are declared as
    // complex or polar arrays, with `from` before `to`.
    auto* from = static_cast<Ruru_Array16*>(GET_NEXT_OBJECT(args));
    auto* to = static_cast<Ruru_Array16*>(GET_NEXT_OBJECT(args));
    if (!from || !to) {
        EM_log(RR_LOG_WARNING, "Math.%s( ... ) was given one or more NULL arrays...", name);
        ret->v_int = 0;
        return;
    }
    // With 5 pairs in `from` and 3 in `to`, 3 are converted and the last 2 of `from` are ignored;
    // with 3 and 5, 3 are converted and `to` shrinks to 3. `to` is never made longer.
    const t_RRINT n = std::min(from->size(), to->size());
    for (t_RRINT i = 0; i < n; i++) {
        t_RRCOMPLEX pair{};
        // The pair is copied out whole before anything is written, so converting an array onto
        // itself would still read both old slots.
        from->get(i, &pair);
        to->set(i, convert(pair));
    }
    if (to->size() > n) to->set_size(n);
    ret->v_int = n;
}

void rtop_impl(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // The result travels as a t_RRCOMPLEX although it is polar: re carries the magnitude and im
    // the phase in radians, from -pi to pi. The pair (3, 4) becomes (5, about 0.927).
    convert_pairs(args, ret, "rtop", [](const t_RRCOMPLEX& c) {
        return t_RRCOMPLEX{std::hypot(c.re, c.im), std::atan2(c.im, c.re)};
    });
}

void ptor_impl(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // The pair holds (magnitude, phase) in the array's two slots.
    convert_pairs(args, ret, "ptor", [](const t_RRCOMPLEX& p) {
        // The inverse of rtop: magnitude 2 with phase pi/2 becomes about (0, 2).
        return t_RRCOMPLEX{p.re * std::cos(p.im), p.re * std::sin(p.im)};
    });
}

// Math's own before the functions shared with Std.
const Ruru_Static_Func k_math_funcs[] = {
    {"float", "sgn", sgn_impl, {{"float", "value"}}},
    {"float", "sin", sin_impl, {{"float", "x"}}},
    {"float", "cos", cos_impl, {{"float", "x"}}},
    {"float", "tan", tan_impl, {{"float", "x"}}},
    {"float", "asin", asin_impl, {{"float", "x"}}},
    {"float", "acos", acos_impl, {{"float", "x"}}},
    {"float", "atan", atan_impl, {{"float", "x"}}},
    {"float", "atan2", atan2_impl, {{"float", "y"}, {"float", "x"}}},
    {"float", "sinh", sinh_impl, {{"float", "x"}}},
    {"float", "cosh", cosh_impl, {{"float", "x"}}},
    {"float", "tanh", tanh_impl, {{"float", "x"}}},
    {"float", "hypot", hypot_impl, {{"float", "x"}, {"float", "y"}}},
    {"float", "pow", pow_impl, {{"float", "x"}, {"float", "y"}}},
    {"float", "sqrt", sqrt_impl, {{"float", "x"}}},
    {"float", "exp", exp_impl, {{"float", "x"}}},
    {"float", "log", log_impl, {{"float", "x"}}},
    {"float", "log2", log2_impl, {{"float", "x"}}},
    {"float", "log10", log10_impl, {{"float", "x"}}},
    {"float", "floor", floor_impl, {{"float", "x"}}},
    {"float", "ceil", ceil_impl, {{"float", "x"}}},
    {"float", "round", round_impl, {{"float", "x"}}},
    {"float", "trunc", trunc_impl, {{"float", "x"}}},
    {"float", "fmod", fmod_impl, {{"float", "x"}, {"float", "y"}}},
    {"float", "remainder", remainder_impl, {{"float", "x"}, {"float", "y"}}},
    {"float", "min", min_impl, {{"float", "x"}, {"float", "y"}}},
    {"float", "max", max_impl, {{"float", "x"}, {"float", "y"}}},
    {"int", "isinf", isinf_impl, {{"float", "x"}}},
    {"int", "isnan", isnan_impl, {{"float", "x"}}},
    {"int", "nextpow2", nextpow2_impl, {{"int", "n"}}},
    {"int", "ensurePow2", ensurepow2_impl, {{"int", "n"}}},
};

// After the shared random and scale functions.
const Ruru_Static_Func k_math_pair_funcs[] = {
    {"float", "re", re_impl, {{"complex", "value"}}},
    {"float", "im", im_impl, {{"complex", "value"}}},
    {"float", "mag", modulus_impl, {{"polar", "value"}}},
    {"float", "phase", phase_impl, {{"polar", "value"}}},
    {"int", "rtop", rtop_impl, {{"complex[]", "from"}, {"polar[]", "to"}}},
    {"int", "ptor", ptor_impl, {{"polar[]", "from"}, {"complex[]", "to"}}},
};
// Pins the size of the class at build time: 30 entries in k_math_funcs and 6 in k_math_pair_funcs
// leave 12 for the three tables shared with Std. Adding or removing an entry in any of the five,
// even on Std's behalf, stops the build until the total here is changed too.
static_assert(std::size(k_std_abs_funcs) + std::size(k_math_funcs) + std::size(k_std_random_funcs) +
                  std::size(k_std_scale_funcs) + std::size(k_math_pair_funcs) ==
              48);

} // namespace

// Returns the power of two strictly above a positive n, by keeping only its highest set bit and
// doubling it. For 10 (binary 1010) the loop clears the 2, leaves 8 and returns 16; for 8 it
// clears nothing and also returns 16. Zero stays 0, and a negative n gives 0 because its top bit
// is shifted out.
t_RRINT rr_nextpow2(t_RRINT n)
{
    // Unsigned, so that x - 1 may wrap when x is 0 (the loop then ends at once) and the shift may
    // drop the top bit.
    t_RRUINT x = static_cast<t_RRUINT>(n);
    while (x & (x - 1)) x &= x - 1; // clear the lowest set bit until one is left
    return static_cast<t_RRINT>(x << 1);
}

t_RRUINT libmath_query(Ruru_DL_Query* query)
{
    query->setname(query, "Math");
    // Registered before the class is opened, as `rr_register_deprecates` requires.
    rr_register_deprecates(Ruru_Env::instance(), {{"math", "Math"}});
    query->begin_class(query, "Math", "Object");
    // The tables go in one after another between begin_class and end_class, so their order here is
    // the order in which the functions are registered; the shared ones come from the Std module's
    // header.
    rr_add_sfuns(query, k_std_abs_funcs);
    rr_add_sfuns(query, k_math_funcs);
    rr_add_sfuns(query, k_std_random_funcs);
    rr_add_sfuns(query, k_std_scale_funcs);
    rr_add_sfuns(query, k_math_pair_funcs);

    // Each constant is registered by address, so the variables must stay at namespace scope; a
    // local would be gone when a program reads it.
    query->add_svar(query, "float", "PI", 1, &g_pi);
    query->add_svar(query, "float", "TWO_PI", 1, &g_twopi);
    query->add_svar(query, "float", "E", 1, &g_e);
    // Registered on the same storage as E, so the two names cannot differ.
    query->add_svar(query, "float", "e", 1, &g_e);
    query->add_svar(query, "float", "FLOAT_MAX", 1, &g_floatMax);
    query->add_svar(query, "float", "FLOAT_MIN_MAG", 1, &g_floatMin);
    query->add_svar(query, "int", "INT_MAX", 1, &g_intMax);
    g_inf = std::numeric_limits<double>::infinity();
    query->add_svar(query, "float", "INFINITY", 1, &g_inf);
    query->add_svar(query, "complex", "I", 1, &g_i);
    query->add_svar(query, "complex", "i", 1, &g_i);
    query->add_svar(query, "complex", "J", 1, &g_i);
    query->add_svar(query, "complex", "j", 1, &g_i);

    query->end_class(query);
    return 1;
}
