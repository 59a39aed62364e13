// Cost per sample of each filter of the module "filter": the class's own
// tick, as the graph calls it, on a block of noise after a typical setting.
#include "ugen_tick_bench.h"

namespace {

void BM_FilterTick(benchmark::State& state, const char* cls, ugen_bench::Setting setting)
{
    ugen_bench::tick_benchmark(state, cls, setting);
}

} // namespace

BENCHMARK_CAPTURE(BM_FilterTick, BPF, "BPF", {{"set", {1000, 4}}});
BENCHMARK_CAPTURE(BM_FilterTick, BRF, "BRF", {{"set", {1000, 4}}});
BENCHMARK_CAPTURE(BM_FilterTick, LPF, "LPF", {{"set", {1000, 4}}});
BENCHMARK_CAPTURE(BM_FilterTick, HPF, "HPF", {{"set", {1000, 4}}});
BENCHMARK_CAPTURE(BM_FilterTick, ResonZ, "ResonZ", {{"set", {1000, 4}}});
BENCHMARK_CAPTURE(BM_FilterTick, BiQuad, "BiQuad", {{"prad", {0.99}}, {"pfreq", {1000}}, {"eqzs", {1}}});
BENCHMARK_CAPTURE(BM_FilterTick, Teabox, "Teabox", {});
