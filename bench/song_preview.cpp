// The instrument's engine programs previewing a song of 200,000 notes (a
// 32nd note each at 120 beats a minute), at 16 kHz, mono, 256-frame
// buffers: the share of one core the render callback takes, its
// 99th-percentile and its longest time per buffer (budget 16 ms) over the
// first minute. The preview is asked for one second in, while the engine
// runs, as the application asks: the buffer in which it starts is the
// longest when the start reads the song. (One engine a process: one song.)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "PSLPrefs.h"
#include "PSLRuruBridge.h"
#include "bench_device.h"

namespace {

std::string longSong(int notes)
{
    std::string text = R"({"header": {"bpm": 120, "root": 60}, "body": [{"frames": [)";
    for (int i = 0; i < notes; ++i)
        text += (i ? "," : "") + std::string(R"({"po": )") + std::to_string(i % 12) + R"(, "to": 0.03125, "d": 0.03125})";
    return text + "]}]}";
}

void BM_SongPreview(benchmark::State& state)
{
    const size_t blocks = static_cast<size_t>(60 * 16000 / 256);
    std::string home = std::filesystem::temp_directory_path() / "petal_bench_song_preview";
    setenv("PETAL_HOME", home.c_str(), 1);
    PSLRuruBridge bridge;
    PSLPrefs prefs;
    bridge.setPreferences(&prefs);
    if (!bridge.loadSongFromSongData(longSong(static_cast<int>(state.range(0))))) {
        state.SkipWithError("the song does not read");
        return;
    }
    bridge.setMelodyPreloadTime(0.5);
    constexpr size_t kOneSecond = 16000 / 256;
    runInstrumentPrograms(state, bridge, blocks, [&bridge](size_t block) {
        if (block == kOneSecond)
            bridge.previewCurrentSong();
    });
}
BENCHMARK(BM_SongPreview)->Arg(200000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
