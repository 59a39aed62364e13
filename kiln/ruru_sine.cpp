#include "ruru_sine.h"

namespace {

// Branch-free over a whole block so that the compiler can use vector
// instructions; chosen at load time for the processor it runs on.
__attribute__((target_clones("arch=x86-64-v3", "default"), optimize("tree-vectorize"))) void
sin_reduced_block(const double* __restrict x, double* __restrict y, t_RRUINT n)
{
    for (t_RRUINT j = 0; j < n; j++) y[j] = rr_sine_detail::sin_reduced(x[j]);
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
