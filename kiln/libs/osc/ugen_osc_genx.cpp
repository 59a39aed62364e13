// The gen tables of module "osc": the table fills (Gen5/7/9/10/17, CurveTable,
// WarpTable), interpolated reads and lookup, and their classes.
#include "ugen_osc_genx.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "ruru_array.h"
#include "ruru_env.h"
#include "ruru_errmsg.h"
#include "ruru_native_class.h"
#include "ruru_ugen.h"
#include "ugen_osc.h"

namespace {

constexpr double k_two_pi = 6.283185307179586;
constexpr int N = GenXState::k_size;

// The integer part of a position computed from coefficients, held where an
// int64 keeps it exact enough (every use only looks at 0 .. 4095).
int64_t integer_part(double v)
{
    // A NaN passes through std::clamp unchanged and casting it to int64_t is undefined, so it
    // becomes 0 first. The cast truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (std::isnan(v)) return 0;
    constexpr double k_far = 1099511627776.0; // 2^40
    return static_cast<int64_t>(std::clamp(v, -k_far, k_far));
}

bool inside(int64_t i) { return i >= 0 && i < N; }

// Position v in table steps read with linear interpolation, wrapping.
double interpolate(const double* table, double v)
{
    if (!(v < 9.0e15)) v = 0; // not a number, or beyond exact integers
    // Callers pass a non-negative v, since a negative i would make i % N a negative index. Between
    // the last entry and the next cycle the blend is with entry 0, so v = 4095.5 averages entries
    // 4095 and 0.
    const auto i = static_cast<int64_t>(v);
    const double frac = v - static_cast<double>(i);
    return (1 - frac) * table[i % N] + frac * table[(i + 1) % N];
}

} // namespace

// One cycle spans N steps, so 0.25 lands on entry 1024 and 1.0 wraps to entry 0. Negative
// positions mirror positive ones.
double GenXState::read(double x) const { return interpolate(table, std::fabs(x) * N); }

// Scales by N - 1 instead of N, so 1.0 gives exactly the last entry rather than wrapping to the
// first as read does.
double GenXState::lookup(double which) const { return interpolate(table, std::fabs(which) * (N - 1)); }

void GenXState::normalize()
{
    double m = 0;
    for (double v : table) m = std::max(m, std::fabs(v));
    // An all-zero table would divide by zero and an infinite peak would scale finite entries to 0,
    // so both leave the table as it is.
    if (!(m > 0) || !std::isfinite(m)) return;
    const double scale = 1 / m;
    for (double& v : table) v *= scale;
}

// Takes a start value, then pairs of length (a fraction of the table) and next value, joined by
// exponential curves. A trailing length without a value is ignored. Entries no segment reaches
// keep their old contents and are normalized with the rest.
void gen5_fill(GenXState& g, const double* c, int n)
{
    if (n >= 3) {
        // An exponential curve can't start at, reach or cross zero, so non-positive values become
        // a tiny positive one.
        double cur = c[0] <= 0 ? 0.000001 : c[0];
        int64_t pos = 0;
        for (int i = 1; i + 1 < n; i += 2) {
            const double next = c[i + 1] <= 0 ? 0.000001 : c[i + 1];
            const double len = c[i];
            if (inside(pos)) g.table[pos] = cur;
            // The per-entry ratio, such that len * N multiplications lead from cur to next. For 1,
            // 0.5, 0.25 the factor to the power 2048 is 0.25, so entry 1024 holds 0.5.
            const double factor = std::pow(next / cur, 1 / (len * N));
            const int64_t end = integer_part(static_cast<double>(pos) + len * N);
            // Stops one short of end, because the following segment writes its own start value
            // there. A zero length thus makes an immediate jump.
            const int64_t last = std::min<int64_t>(end - 1, N - 1);
            // Each entry grows from the one before; a segment that starts
            // before the table enters it at its own value there.
            for (int64_t j = std::max<int64_t>(pos + 1, 0); j <= last; j++)
                g.table[j] = j > 0 ? factor * g.table[j - 1] : cur * std::pow(factor, static_cast<double>(j - pos));
            pos = end;
            cur = next;
        }
    }
    g.normalize();
}

// Same argument layout as gen5_fill, but with straight lines, so zero and negative values are
// allowed. With 0, 0.5, 1, 0.5, 0 the table rises to 1 at entry 2048 and is back at 0.5 at entry
// 3072.
void gen7_fill(GenXState& g, const double* c, int n)
{
    if (n >= 3) {
        int64_t start = 0;
        double cur = c[0];
        for (int i = 1; i + 1 < n; i += 2) {
            const double next = c[i + 1];
            const int64_t end = integer_part(static_cast<double>(start) + c[i] * N);
            // A segment shorter than one entry writes nothing, yet cur still moves on, so the next
            // segment begins at the new value.
            if (end >= start + 1) {
                const auto span = static_cast<double>(end - start);
                const int64_t last = std::min<int64_t>(end - start - 1, N - 1 - start);
                // k counts from the segment's start, and both bounds are clipped so that start + k
                // stays inside the table even when start does not.
                for (int64_t k = std::max<int64_t>(0, -start); k <= last; k++)
                    g.table[start + k] = cur + (next - cur) * static_cast<double>(k) / span;
            }
            start = end;
            cur = next;
        }
    }
    g.normalize();
}

void gen9_fill(GenXState& g, const double* c, int n)
{
    // Values come in threes: ratio, amplitude, phase. Groups are counted from the end, so when n
    // is not a multiple of three the surplus values at the front are skipped: with n = 7, c[0] is
    // unused.
    for (int j = n - 3; j >= 0; j -= 3) {
        const double ratio = c[j];
        const double amp = c[j + 1];
        // Turns degrees into a fraction of a cycle: 90 gives 0.25, which starts the sine at its
        // peak.
        const double phase = c[j + 2] * 0.002777777777777778;
        if (amp == 0) continue;
        for (int k = 0; k < N; k++) g.table[k] += amp * std::sin(k_two_pi * (phase + k * ratio / N));
    }
    g.normalize();
}

void gen10_fill(GenXState& g, const double* c, int n)
{
    // The amplitudes stay in g.coefs between calls, so an array shorter than the previous one
    // replaces only the first harmonics and the later ones still sound.
    for (int i = 0; i < n && i < GenXState::k_coefs; i++) g.coefs[i] = c[i];
    for (int h = GenXState::k_coefs; h >= 1; h--) {
        const double a = g.coefs[h - 1];
        if (a == 0) continue;
        // Harmonics that do not divide the table are slightly detuned.
        const int period = N / h;
        for (int k = 0; k < N; k++) g.table[k] += a * std::sin(k_two_pi * k / period);
    }
    g.normalize();
}

void gen17_fill(GenXState& g, const double* c, int n)
{
    for (int k = 0; k < N; k++) {
        // Maps the table onto -1 to 1: entry 0 is x = -1 and entry 4095 is x = 1.
        const double x = k * 0.0004884004884004884 - 1;
        double sum = 0;
        double before = 1; // T0
        double t = x;      // T1
        for (int j = 0; j < n; j++) {
            // Weighted sum of Chebyshev polynomials. c[0] weights T1, as the constant T0 only
            // seeds the recurrence. With coefficients 0, 1 the sum is T2 = 2x² - 1, which is 1 at
            // both ends of the table.
            sum += c[j] * t;
            const double following = 2 * x * t - before;
            before = t;
            t = following;
        }
        g.table[k] = sum;
    }
    g.normalize();
}

bool curve_fill(GenXState& g, const double* c, int n)
{
    // Each point is time, value, curvature, except the last, which has no curvature. Valid counts
    // are therefore 5, 8, 11 and so on, and n / 3 + 1 is the number of points. All checks run
    // before the first table write, so a rejected array leaves the table untouched.
    if (n <= 4 || n % 3 != 2) {
        EM_printf("[ruru](via CurveTable): usage: \n size, time1, value1, curvature1, [ timeN-1, valueN-1, "
                  "curvatureN-1, ] timeN, valueN)\n");
        return false;
    }
    const int points = n / 3 + 1;
    // Must come before the copy loop, as the local arrays hold 256 points.
    if (points > 256) {
        EM_printf("[ruru](via CurveTable): too many arguments.\n");
        return false;
    }
    if (c[0] != 0) {
        EM_printf("[ruru](via CurveTable): first time must be zero.\n");
        return false;
    }
    double time[256], value[256], curve[256];
    for (int k = 0; k < points; k++) {
        time[k] = c[3 * k];
        value[k] = c[3 * k + 1];
        curve[k] = k + 1 < points ? c[3 * k + 2] : 0;
        if (k > 0 && time[k] < time[k - 1]) {
            EM_printf("[ruru](via CurveTable): times must be in ascending order.\n");
            return false;
        }
    }
    // With a last time of 0 every point sits at entry 0.
    const double last = time[points - 1];
    // Stretches the times so that the last point falls on entry N - 1, whatever unit the caller
    // used.
    const double scale = last != 0 && std::isfinite(last) ? (N - 1) / last : 0.0;
    for (int k = 0; k < points; k++) time[k] *= scale;

    int64_t pos = 0;
    for (int k = 0; k + 1 < points; k++) {
        // Takes the difference of rounded positions rather than rounding the difference, so
        // rounding errors don't add up from segment to segment.
        const int64_t u = integer_part(std::floor(time[k + 1] + 0.5)) - integer_part(std::floor(time[k] + 0.5));
        const double v = value[k];
        const double span = value[k + 1] - v;
        const double w = curve[k];
        if (u < 1) {
            if (inside(pos)) g.table[pos] = v;
        } else {
            const auto ud = static_cast<double>(u);
            // Unlike in the Gen fills, the end point is included, so the final value reaches the
            // table. An inner segment's end is overwritten by the next one's start.
            const int64_t last_d = std::min<int64_t>(u, N - 1 - pos);
            for (int64_t d = std::max<int64_t>(0, -pos); d <= last_d; d++) {
                const auto dd = static_cast<double>(d);
                // Zero curvature needs its own branch because 1 - exp(0) would be a zero divisor.
                // Halfway through a segment, w = 4 has covered about 0.12 of the span and w = -4
                // about 0.88.
                g.table[pos + d] = w == 0 ? v + span * dd / ud : v + span * (1 - std::exp(dd * w / ud)) / (1 - std::exp(w));
            }
        }
        pos += u;
    }
    // No normalize here, so the table keeps the values as given.
    return true;
}

bool warp_fill(GenXState& g, const double* c, int n)
{
    if (n != 2) {
        EM_printf("[ruru](via WarpTable): expects array of exactly 2 elements.\n");
        return false;
    }
    const double k1 = c[0];
    const double k2 = c[1];
    // Either would fill the table with values that are not numbers.
    if (!(k1 > 0) || k2 == 0) {
        EM_printf("[ruru](via WarpTable): asymmetry must be above 0 and symmetry not 0.\n");
        return false;
    }
    for (int k = 0; k < N; k++) {
        const double x = k * 0.0002442002442002442;
        // Bends x while keeping 0 and 1 fixed: k1 = 4 takes 0.5 to 1/3. k1 = 1 is handled apart
        // because it would divide by zero.
        const double t = k1 == 1 ? x : (std::pow(k1, x) - 1) / (k1 - 1);
        double y = t;
        if (k2 != 1) {
            // Each half is warped separately so that pow never sees a negative base. The halves
            // mirror each other: with k2 = 2, t = 0.75 gives about 0.854 and t = 0.25 about 0.146.
            y = t >= 0.5 ? (std::pow(2 * t - 1, 1 / k2) + 1) / 2 : 1 - (std::pow(1 - 2 * t, 1 / k2) + 1) / 2;
        }
        g.table[k] = y;
    }
    return true;
}

namespace {

// Shared by GenX and all its derived classes; genX_query passes its address when registering the
// base, and every access to the state goes through it.
t_RRUINT genX_offset_data = RR_INVALID_OFFSET;

GenXState* genx(Ruru_Object* self) { return rr_native_state<GenXState>(self, genX_offset_data); }

void genX_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*) { rr_native_make<GenXState>(self, genX_offset_data); }
void genX_dtor(Ruru_Object* self, Ruru_VM_Shred*) { rr_native_free<GenXState>(self, genX_offset_data); }

bool genX_tick(Ruru_Object* self, SAMPLE in, SAMPLE* out, Ruru_VM_Shred*)
{
    const GenXState* g = genx(self);
    // With nothing connected the output is a constant, entry 0. Otherwise the input sample is the
    // read position in cycles.
    const bool driven = ugen_of(self)->m_src.count != 0;
    *out = static_cast<SAMPLE>(driven ? g->read(in) : g->table[0]);
    return true;
}

bool genX_pmsg(Ruru_Object*, const char* msg, void*, Ruru_VM_Shred*) { return std::string_view(msg) == "print"; }

void genX_lookup(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_float = genx(self)->lookup(GET_NEXT_FLOAT(args));
}

// The base has no fill rule, so it only reports the call and hands the array back. Derived classes
// register their own method under the same name.
void genX_coeffs(Ruru_Object*, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    EM_printf("[ruru](via GenX): .coeffs called on abstract base class!\n");
    ret->v_object = GET_NEXT_OBJECT(args);
}

// Runs a fill rule over the array's values (at most `limit` of them, 0 for
// all) and returns the array; a null array changes nothing.
template <void (*FILL)(GenXState&, const double*, int), int LIMIT>
void fill_coeffs(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    auto* array = static_cast<Ruru_Array8*>(GET_NEXT_OBJECT(args));
    ret->v_object = array;
    // The return value is already set, so a null array comes back as null.
    if (!array) return;
    int n = array->size();
    if (LIMIT) n = std::min(n, LIMIT);
    std::vector<double> values(static_cast<size_t>(std::max(n, 0)));
    for (int i = 0; i < n; i++) array->get(i, &values[i]);
    FILL(*genx(self), values.data(), n);
}

template <bool (*FILL)(GenXState&, const double*, int)>
void checked(GenXState& g, const double* c, int n)
{
    FILL(g, c, n);
}

// Applied to the Gen classes only. CurveTable and WarpTable pass 0, because they judge the array
// by its full length and a cut would hide a wrong count.
constexpr int k_used = GenXState::k_max_values;

struct GenX_Class {
    const char* name;
    f_mfun coeffs;
};

} // namespace

t_RRUINT genX_query(Ruru_DL_Query* query)
{
    rr_osc::g_srate = rr_query_srate(query);
    Ruru_Env* env = Ruru_Env::instance();
    Ruru_Class_Import base(env, rr_ugen_begin(env, "GenX", "UGen", genX_ctor, genX_dtor, genX_tick, genX_pmsg));
    base.state<GenXState>("GenX", &genX_offset_data)
        .mfun("float", "lookup", genX_lookup, {{"float", "which"}})
        .mfun("float[]", "coefs", genX_coeffs, {{"float", "v[]"}});
    // The base must be complete before the loop, since each class there names GenX as its parent.
    if (!base.end()) return 0;

    const GenX_Class classes[] = {
        {"Gen5", fill_coeffs<gen5_fill, k_used>},
        {"Gen7", fill_coeffs<gen7_fill, k_used>},
        {"Gen9", fill_coeffs<gen9_fill, k_used>},
        {"Gen10", fill_coeffs<gen10_fill, k_used>},
        {"Gen17", fill_coeffs<gen17_fill, k_used>},
        {"CurveTable", fill_coeffs<checked<curve_fill>, 0>},
        {"WarpTable", fill_coeffs<checked<warp_fill>, 0>},
    };
    for (const GenX_Class& k : classes) {
        // No constructor or destructor is given, as these classes use the state that GenX's own
        // pair makes and frees.
        Ruru_Class_Import c(env, rr_ugen_begin(env, k.name, "GenX", nullptr, nullptr, genX_tick));
        c.mfun("float[]", "coefs", k.coeffs, {{"float", "v[]"}});
        if (!c.end()) return 0;
    }
    return 1;
}
