// Full-screen redraws of the host's test screen: the view tree drawn with
// cairo and pango, and then copied out as the RGBA the host uploads.
#include "UIRenderer.h"
#include "test_screen.h"

#include "run_loop.h"

#include <benchmark/benchmark.h>

namespace {

void BM_TestScreenRedraw(benchmark::State& state)
{
    ManualClock clock;
    RunLoop loop(clock);
    RunLoop::setMain(&loop);
    {
        TestScreen screen;
        if (state.range(1))
            screen.showAlert();
        UIRenderer renderer(320, 480, double(state.range(0)));
        std::vector<uint8_t> rgba;
        for (auto _ : state) {
            renderer.render(*screen.window, 0);
            renderer.copyRGBA(rgba);
            benchmark::DoNotOptimize(rgba.data());
        }
    }
    RunLoop::setMain(nullptr);
}
BENCHMARK(BM_TestScreenRedraw)->ArgNames({"scale", "alert"})->Args({1, 0})->Args({1, 1})->Args({2, 0})->Unit(benchmark::kMillisecond);

} // namespace
