// Cost per sample of the unit generators of the module "stk": each class's
// own tick, as the graph calls it, on a block of noise after a typical
// setting.
#include "ugen_tick_bench.h"

namespace {

void BM_StkTick(benchmark::State& state, const char* cls, ugen_bench::Setting setting)
{
    ugen_bench::tick_benchmark(state, cls, setting);
}

} // namespace

BENCHMARK_CAPTURE(BM_StkTick, Envelope, "Envelope", {{"time", {100.0}}, {"keyOn", {}}});
BENCHMARK_CAPTURE(BM_StkTick, ADSR, "ADSR", {{"set", {0.01, 0.02, 0.5, 0.1}}, {"keyOn", {}}});
BENCHMARK_CAPTURE(BM_StkTick, WaveLoop_interpolating, "WaveLoop", {{"path", {"special:sinewave"}}, {"freq", {441.3}}});
BENCHMARK_CAPTURE(BM_StkTick, WvOut, "WvOut", {{"wavFilename", {"/tmp/ruru_bench_wvout"}}});
