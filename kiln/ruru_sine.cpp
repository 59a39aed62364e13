#include "ruru_sine.h"

namespace {

// Branch-free over a whole block so that the compiler can use vector
// instructions: once for the baseline processor and once for processors
// with 256-bit vectors and fused multiply-add, picked when first used
// (a load-time resolver would run before the sanitizers start).
__attribute__((optimize("tree-vectorize"))) void sin_reduced_base(const double* __restrict x, double* __restrict y,
                                                                   t_RRUINT n)
{
    for (t_RRUINT j = 0; j < n; j++) y[j] = rr_sine_detail::sin_reduced(x[j]);
}

__attribute__((target("arch=x86-64-v3"), optimize("tree-vectorize"))) void
sin_reduced_wide(const double* __restrict x, double* __restrict y, t_RRUINT n)
{
    for (t_RRUINT j = 0; j < n; j++) y[j] = rr_sine_detail::sin_reduced(x[j]);
}

void sin_reduced_block(const double* x, double* y, t_RRUINT n)
{
    static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (wide) sin_reduced_wide(x, y, n);
    else sin_reduced_base(x, y, n);
}

} // namespace

void rr_sin_block(const double* x, SAMPLE* out, t_RRUINT n)
{
    constexpr t_RRUINT k_chunk = 256;
    double y[k_chunk];
    for (t_RRUINT done = 0; done < n; done += k_chunk) {
        const t_RRUINT count = n - done < k_chunk ? n - done : k_chunk;
        sin_reduced_block(x + done, y, count);
        for (t_RRUINT j = 0; j < count; j++) {
            const double a = x[done + j];
            const bool exact = !(std::fabs(a) <= 8.0) || rr_sine_detail::needs_exact(y[j]);
            out[done + j] = static_cast<SAMPLE>(exact ? std::sin(a) : y[j]);
        }
    }
}
