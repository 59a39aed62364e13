// Reading a song's text as the application reads a --song file and a
// script's song: with a stop flag, so that a run that ends gives the
// reading up. Songs of 10^4 to 10^6 notes (32nd notes, about 33 bytes of
// text each); the time should grow with the length, not its square.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>

#include "TarkeBox.h"

namespace {

std::string songOfNotes(int64_t notes)
{
    std::string text = R"({"header": {"bpm": 120, "root": 60}, "body": [{"frames": [)";
    for (int64_t i = 0; i < notes; ++i)
        text +=
            (i ? "," : "") + std::string(R"({"po": )") + std::to_string(i % 12) + R"(, "to": 0.03125, "d": 0.03125})";
    return text + "]}]}";
}

void BM_SongRead(benchmark::State& state)
{
    const std::string text = songOfNotes(state.range(0));
    const std::atomic<bool> stop{false};
    for (auto _ : state) {
        std::string error;
        auto song = TarkeBoxSong::fromText(text, error, &stop);
        if (!song || song->tracks.empty() || song->tracks[0].frames.size() != size_t(state.range(0))) {
            state.SkipWithError("the song does not read whole");
            return;
        }
        benchmark::DoNotOptimize(song);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0)); // notes a second
}
BENCHMARK(BM_SongRead)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
