// What reading the memory the engine can still get costs (the figure an
// array's memory check compares a price of 16 MiB or more with): files of
// /proc and /sys and the heap's free bytes.
#include <benchmark/benchmark.h>

#include "ruru_alloc.h"

namespace {

void BM_MemoryAvailable(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(rr_memory_available());
}
BENCHMARK(BM_MemoryAvailable)->Unit(benchmark::kMicrosecond);

} // namespace
