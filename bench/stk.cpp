// Cost per sample of the unit generators of the module "stk": each class's
// own tick, as the graph calls it, on a block of noise after a typical
// setting.
#include "ugen_tick_bench.h"

namespace {

// The capture's first argument only labels the result, as in BM_StkTick/Envelope; cls picks the
// class. A setting pairs each control's name with its arguments, and an empty list means a control
// without any.
void BM_StkTick(benchmark::State& state, const char* cls, ugen_bench::Setting setting)
{
    ugen_bench::tick_benchmark(state, cls, setting);
}

} // namespace

BENCHMARK_CAPTURE(BM_StkTick, Envelope, "Envelope", {{"time", {100.0}}, {"keyOn", {}}});
BENCHMARK_CAPTURE(BM_StkTick, ADSR, "ADSR", {{"set", {0.01, 0.02, 0.5, 0.1}}, {"keyOn", {}}});
// The label differs from the class name because the frequency is chosen to make reads fall between
// table samples.
BENCHMARK_CAPTURE(BM_StkTick, WaveLoop_interpolating, "WaveLoop", {{"path", {"special:sinewave"}}, {"freq", {441.3}}});
// This case names an output file, so its cost can include file writing.
BENCHMARK_CAPTURE(BM_StkTick, WvOut, "WvOut", {{"wavFilename", {"/tmp/ruru_bench_wvout"}}});
BENCHMARK_CAPTURE(BM_StkTick, OnePole, "OnePole", {{"pole", {0.9}}});
BENCHMARK_CAPTURE(BM_StkTick, OneZero, "OneZero", {{"zero", {0.5}}});
BENCHMARK_CAPTURE(BM_StkTick, PoleZero, "PoleZero", {{"blockZero", {0.99}}});
// The radius stays below 1 to keep the recursive filter stable; the TwoZero below has no feedback
// and no such limit.
BENCHMARK_CAPTURE(BM_StkTick, TwoPole, "TwoPole", {{"freq", {1000.0}}, {"radius", {0.99}}});
BENCHMARK_CAPTURE(BM_StkTick, TwoZero, "TwoZero", {{"freq", {1000.0}}, {"radius", {0.9}}});
BENCHMARK_CAPTURE(BM_StkTick, FilterStk, "FilterStk", {});
BENCHMARK_CAPTURE(BM_StkTick, Delay, "Delay", {{"delay", {1000.0}}});
// The half sample makes the fractional part do real work: for DelayL, linear interpolation at
// 1000.5 averages the samples 1000 and 1001 back.
BENCHMARK_CAPTURE(BM_StkTick, DelayA, "DelayA", {{"delay", {1000.5}}});
BENCHMARK_CAPTURE(BM_StkTick, DelayL, "DelayL", {{"delay", {1000.5}}});
BENCHMARK_CAPTURE(BM_StkTick, Echo, "Echo", {});
BENCHMARK_CAPTURE(BM_StkTick, Chorus, "Chorus", {});
BENCHMARK_CAPTURE(BM_StkTick, PitShift, "PitShift", {{"shift", {0.5}}});
BENCHMARK_CAPTURE(BM_StkTick, JCRev, "JCRev", {});
BENCHMARK_CAPTURE(BM_StkTick, NRev, "NRev", {});
BENCHMARK_CAPTURE(BM_StkTick, PRCRev, "PRCRev", {});
BENCHMARK_CAPTURE(BM_StkTick, Blit, "Blit", {{"freq", {440.0}}});
BENCHMARK_CAPTURE(BM_StkTick, BlitSaw, "BlitSaw", {{"freq", {440.0}}});
BENCHMARK_CAPTURE(BM_StkTick, BlitSquare, "BlitSquare", {{"freq", {440.0}}});
// A mesh updates its junctions every sample, so the cost grows roughly with nx times ny.
BENCHMARK_CAPTURE(BM_StkTick, Mesh2D, "Mesh2D", {{"nx", {12}}, {"ny", {12}}});
BENCHMARK_CAPTURE(BM_StkTick, JetTabl, "JetTabl", {});
BENCHMARK_CAPTURE(BM_StkTick, Modulate, "Modulate", {});
BENCHMARK_CAPTURE(BM_StkTick, SubNoise, "SubNoise", {});
