// Cost per sample of the instruments of the module "stk": each class's own
// tick while it plays a note at 440 Hz, and sixteen voices of the cheapest
// and of the dearest played together, as a share of real time at 44.1 kHz.
#include <cmath>

#include "ugen_tick_bench.h"

namespace {

const ugen_bench::Setting k_note = {{"freq", {440.0}}, {"noteOn", {0.8}}};

void BM_StkInstrument(benchmark::State& state, const char* cls) { ugen_bench::tick_benchmark(state, cls, k_note); }

// Sixteen voices a semitone apart, ticked one after the other for each
// sample; the "real_time_share" counter is the time they take for one
// second of sound at 44100 Hz divided by that second.
void BM_StkSixteenVoices(benchmark::State& state, const char* cls)
{
    Ruru_Env* env = ugen_bench::engine();
    if (!env) {
        state.SkipWithError("the compiler did not start");
        return;
    }
    std::vector<Ruru_UGen*> voices;
    for (int v = 0; v < 16; v++) {
        Ruru_UGen* ugen = ugen_bench::make_ugen(env, cls);
        ugen_bench::control(ugen, "freq", {220.0 * std::pow(2.0, v / 12.0)});
        ugen_bench::control(ugen, "noteOn", {0.8});
        voices.push_back(ugen);
    }
    SAMPLE out = 0;
    for (auto _ : state) {
        for (Ruru_UGen* u : voices) u->tick(u, 0.0f, &out, nullptr);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["real_time_share"] =
        benchmark::Counter(1.0 / 44100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    for (Ruru_UGen* u : voices) ugen_bench::free_ugen(u);
}

} // namespace

#define RR_INSTRUMENT(cls) BENCHMARK_CAPTURE(BM_StkInstrument, cls, #cls)
RR_INSTRUMENT(BandedWG);
RR_INSTRUMENT(BlowBotl);
RR_INSTRUMENT(BlowHole);
RR_INSTRUMENT(Bowed);
RR_INSTRUMENT(Brass);
RR_INSTRUMENT(Clarinet);
RR_INSTRUMENT(Flute);
RR_INSTRUMENT(Mandolin);
RR_INSTRUMENT(ModalBar);
RR_INSTRUMENT(Moog);
RR_INSTRUMENT(Saxofony);
RR_INSTRUMENT(Shakers);
RR_INSTRUMENT(Sitar);
RR_INSTRUMENT(StifKarp);
RR_INSTRUMENT(VoicForm);
RR_INSTRUMENT(BeeThree);
RR_INSTRUMENT(FMVoices);
RR_INSTRUMENT(HevyMetl);
RR_INSTRUMENT(PercFlut);
RR_INSTRUMENT(Rhodey);
RR_INSTRUMENT(TubeBell);
RR_INSTRUMENT(Wurley);

BENCHMARK_CAPTURE(BM_StkSixteenVoices, Shakers, "Shakers");
BENCHMARK_CAPTURE(BM_StkSixteenVoices, FMVoices, "FMVoices");
