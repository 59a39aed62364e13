// The render callback's own cost: one 256-frame slice through a fake-time
// machine with nothing connected, as the application's mono engine runs it.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine_fixture.h"

static void BM_RenderSliceEmptyGraph(benchmark::State& state)
{
    const t_RRUINT channels = static_cast<t_RRUINT>(state.range(0));
    TestMachine m(0, channels, channels, false);
    t_RRINT saved = Ruru_VM::our_priority;
    Ruru_VM::our_priority = 0x7fffffff;
    std::vector<SAMPLE> slice(256 * channels, 0.0f);
    for (auto _ : state) {
        Digitalio::cb2(slice.data(), 256, m.vm);
        benchmark::DoNotOptimize(slice.data());
    }
    state.SetItemsProcessed(state.iterations() * 256);
    Ruru_VM::our_priority = saved;
}
BENCHMARK(BM_RenderSliceEmptyGraph)->Arg(1)->Arg(2);
