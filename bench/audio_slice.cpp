// Per-slice cost of the audio layer itself: the file device in fast mode
// (silent input, no output file) drives an empty engine callback through
// TQALL, so the time is the layer's dispatch, slicing and gains plus the
// device loop. Each iteration is one run of 20000 slices of 256 frames; the
// counter `slice` gives the time per slice.
#include "TQALL.h"
#include "audio_file.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

void emptyCallback(float*, unsigned long, void*) {}
void quiet(const char*, va_list) {}

void BM_TQALLSlice(benchmark::State& state)
{
    const unsigned long block = static_cast<unsigned long>(state.range(0));
    const unsigned channels = static_cast<unsigned>(state.range(1));
    constexpr unsigned long kSlice = 256;
    constexpr double kRate = 16000;
    constexpr double kSlicesPerRun = 20000;
    TQALL::setLogger(&quiet);
    for (auto _ : state) {
        TQALL::shutdown();
        platform::FileAudioSettings settings;
        settings.pace = platform::AudioPace::fast;
        settings.block_frames = block;
        settings.seconds = kSlicesPerRun * kSlice / kRate;
        auto device = std::make_unique<platform::FileAudioDevice>(settings);
        platform::FileAudioDevice* raw = device.get();
        TQALL::useDevice(std::move(device));
        TQALL::init(kRate, kSlice, channels);

        const auto began = std::chrono::steady_clock::now();
        if (!TQALL::start(&emptyCallback, nullptr)) {
            state.SkipWithError("the file device did not start");
            break;
        }
        while (!raw->finished()) std::this_thread::yield();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
        state.SetIterationTime(took.count());
    }
    state.counters["slice"] = benchmark::Counter(kSlicesPerRun * double(state.iterations()),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    TQALL::shutdown();
    TQALL::setLogger(nullptr);
}

} // namespace

BENCHMARK(BM_TQALLSlice)
    ->ArgNames({"device_block", "channels"})
    ->Args({256, 1})
    ->Args({1024, 1})
    ->Args({256, 2})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
