// The vector width the processor offers, for loops compiled once per width
// and picked at run time (a load-time resolver would run before the
// sanitizers start). Floating-point contraction stays off in every width,
// so each gives the arithmetic of the plain loop.
#pragma once

enum class Ruru_Vector_Width { base, wide, widest };

// wide: 256-bit vectors with fused multiply-add (x86-64-v3);
// widest: 512-bit vectors (x86-64-v4).
inline Ruru_Vector_Width rr_vector_width()
{
    static const Ruru_Vector_Width width = [] {
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
            __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw"))
            return Ruru_Vector_Width::widest;
        if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return Ruru_Vector_Width::wide;
        return Ruru_Vector_Width::base;
    }();
    return width;
}

#define RR_TARGET_WIDE __attribute__((target("arch=x86-64-v3"), optimize("tree-vectorize")))
#define RR_TARGET_WIDEST __attribute__((target("arch=x86-64-v4"), optimize("tree-vectorize")))
#define RR_TARGET_BASE __attribute__((optimize("tree-vectorize")))
