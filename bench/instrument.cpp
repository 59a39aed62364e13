// The instrument's four engine programs at 16 kHz, mono, 256-frame buffers,
// as the application starts them: the share of one core the render
// callback takes and its 99th-percentile time per buffer (budget 16 ms).
// A bench device calls the callback back to back with breath-like noise
// as microphone input while a finger holds a note in touch mode.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "PSLPrefs.h"
#include "PSLRuruBridge.h"
#include "bench_device.h"

namespace {

void BM_InstrumentPrograms(benchmark::State& state)
{
    const double seconds = 60;
    const size_t blocks = static_cast<size_t>(seconds * 16000 / 256);
    std::string home = std::filesystem::temp_directory_path() / "petal_bench_instrument";
    setenv("PETAL_HOME", home.c_str(), 1);
    PSLRuruBridge bridge;
    PSLPrefs prefs;
    prefs.touchMode = 1;
    bridge.setPreferences(&prefs);
    bridge.touchOn = true;
    bridge.currentPetalState = 7.0f;
    runInstrumentPrograms(state, bridge, blocks);
}
BENCHMARK(BM_InstrumentPrograms)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
