// The sine of the sample path: std::sin against the engine's sine, one
// sample at a time, and the sine oscillator's block form.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "ruru_sine.h"
#include "ugen_osc.h"

namespace {

std::vector<double> arguments()
{
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> x(4096);
    for (double& v : x) v = 6.283185307179586 * unit(rng);
    return x;
}

void BM_LibmSine(benchmark::State& state)
{
    const std::vector<double> x = arguments();
    for (auto _ : state)
        for (double v : x) benchmark::DoNotOptimize(static_cast<SAMPLE>(std::sin(v)));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(x.size()));
}
BENCHMARK(BM_LibmSine);

void BM_EngineSine(benchmark::State& state)
{
    const std::vector<double> x = arguments();
    for (auto _ : state)
        for (double v : x) benchmark::DoNotOptimize(rr_sin_sample(v));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(x.size()));
}
BENCHMARK(BM_EngineSine);

// One oscillator's block of 256 samples, as the adaptive mode asks for it.
void BM_SineOscillatorBlock(benchmark::State& state)
{
    OscState osc(44100);
    osc.set_freq(440);
    std::vector<SAMPLE> out(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        osc.tick_sine_block(out.data(), static_cast<t_RRUINT>(out.size()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SineOscillatorBlock)->Arg(256);

void BM_SineOscillatorTicks(benchmark::State& state)
{
    OscState osc(44100);
    osc.set_freq(440);
    for (auto _ : state)
        for (int j = 0; j < 256; j++) benchmark::DoNotOptimize(osc.tick(OscState::sine, false, 0));
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_SineOscillatorTicks);

} // namespace
