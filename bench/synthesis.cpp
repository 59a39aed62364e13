// Synthesis costs: one oscillator's tick per sample for each wave, a gen
// table read, and a program's 500 sine oscillators into the dac through the
// whole engine (compiler, machine, graph), per sample and in blocks of 256.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "digiio_rtaudio.h"
#include "ruru_engine_build.h"
#include "ruru_vm.h"
#include "ugen_osc.h"
#include "ugen_osc_genx.h"

namespace {

constexpr t_RRUINT k_rate = 16000;

// One oscillator, a block of 256 samples per iteration.
static void BM_OscTick(benchmark::State& state, OscState::Wave wave, double width)
{
    OscState osc(k_rate);
    osc.set_freq(441);
    osc.width = width;
    for (auto _ : state) {
        for (int i = 0; i < 256; i++) benchmark::DoNotOptimize(osc.tick(wave, false, 0));
    }
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK_CAPTURE(BM_OscTick, Phasor, OscState::phasor, 0.5);
BENCHMARK_CAPTURE(BM_OscTick, SinOsc, OscState::sine, 0.5);
BENCHMARK_CAPTURE(BM_OscTick, TriOsc, OscState::tri, 0.5);
BENCHMARK_CAPTURE(BM_OscTick, SawOsc, OscState::tri, 1.0);
BENCHMARK_CAPTURE(BM_OscTick, PulseOsc, OscState::pulse, 0.25);
BENCHMARK_CAPTURE(BM_OscTick, SqrOsc, OscState::pulse, 0.5);

// Frequency input (sync 0): the increment is bounded every sample.
static void BM_OscTickDrivenFrequency(benchmark::State& state)
{
    OscState osc(k_rate);
    for (auto _ : state) {
        for (int i = 0; i < 256; i++) benchmark::DoNotOptimize(osc.tick(OscState::sine, true, 441.0f + i));
    }
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_OscTickDrivenFrequency);

// A phasor read through a Gen10 table.
static void BM_PhasorIntoGen10(benchmark::State& state)
{
    OscState phasor(k_rate);
    phasor.set_freq(441);
    auto table = std::make_unique<GenXState>();
    const double harmonics[] = {1.0, 0.5, 0.25};
    gen10_fill(*table, harmonics, 3);
    for (auto _ : state) {
        for (int i = 0; i < 256; i++)
            benchmark::DoNotOptimize(table->read(phasor.tick(OscState::phasor, false, 0)));
    }
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_PhasorIntoGen10);

// A fake-time machine at 16000 Hz, mono out, running one compiled program.
// The built-in libraries only: the application's registerers run once per
// process.
struct Program_Engine {
    Program_Engine(const std::string& source, t_RRUINT adaptive)
    {
        m_prev_rate = Digitalio::m_sampling_rate;
        Ruru_Host_Settings settings;
        settings.audio = false;
        settings.halt = false;
        settings.srate = k_rate;
        settings.out_channels = 1;
        settings.in_channels = 1;
        settings.adaptive = static_cast<t_RRINT>(adaptive);
        ok = engine.build(settings) && engine.vm()->initialize_audio_sides();
        vm = engine.vm();
        if (!vm) return;
        vm->m_is_running = true;
        Ruru_Compiler& compiler = engine.compiler();
        ok = ok && compiler.go("bench.rr", nullptr, source.c_str()) && vm->spork(compiler.output(), nullptr);
        if (ok) vm->run(1); // builds the graph
    }
    ~Program_Engine()
    {
        engine.teardown();
        Digitalio::m_sampling_rate = m_prev_rate;
    }

    Ruru_Engine engine;
    Ruru_VM* vm = nullptr;
    bool ok = false;
    t_RRUINT m_prev_rate;
};

const char* const k_500_sines = R"(
SinOsc s[500];
for (0 => int i; i < 500; i++)
{
    s[i] => dac;
    (100 + i) => s[i].freq;
    0.001 => s[i].gain;
}
while (true) 1::second => now;
)";

// One 256-sample buffer per iteration; items are samples.
static void BM_500SinOscIntoDac(benchmark::State& state)
{
    Program_Engine engine(k_500_sines, static_cast<t_RRUINT>(state.range(0)));
    if (!engine.ok) {
        state.SkipWithError("the program did not start");
        return;
    }
    for (auto _ : state) engine.vm->run(256);
    state.SetItemsProcessed(state.iterations() * 256);
    state.counters["per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 256,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_500SinOscIntoDac)->ArgName("adaptive")->Arg(0)->Arg(256)->Unit(benchmark::kMicrosecond);

} // namespace
