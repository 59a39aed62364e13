// A play-mode frame of the mode controller (touch, update and render) in the
// headless OpenGL ES context, in free play and with the countdown overlay.
#include "CurrentTouches.h"
#include "PSLController.h"
#include "bench_gl.h"

#include <GLES/gl.h>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

namespace {

// The controller loaded in the target, with the art as its resources.
std::unique_ptr<PSLController> loadedController()
{
    setenv("PETAL_RESOURCES", PETAL_ART_DIR, 0);
    auto controller = std::make_unique<PSLController>();
    controller->initOnLoad();
    return controller;
}

// Frames with a finger sliding up and down the slide and one on a valve.
void runFrames(benchmark::State& state, PSLController& controller)
{
    CurrentTouches touches;
    int frame = 0;
    for (auto _ : state) {
        touches.clear();
        touches.add(40.0f, 300.0f);
        touches.add(250.0f, 100.0f + float(frame % 300));
        controller.touchEvent(touches);
        controller.update(1.0f / 30.0f);
        controller.render();
        glFinish();
        ++frame;
    }
}

void BM_PlayFrameFreePlay(benchmark::State& state)
{
    auto target = makeBenchTarget(state);
    if (!target)
        return;
    runFrames(state, *loadedController());
}
BENCHMARK(BM_PlayFrameFreePlay)->Unit(benchmark::kMillisecond);

void BM_PlayFrameCountdown(benchmark::State& state)
{
    auto target = makeBenchTarget(state);
    if (!target)
        return;
    auto loaded = loadedController();
    PSLController& controller = *loaded;
    controller.goGlobeMode();
    controller.goPerformSongMode();
    for (auto _ : state) {
        state.PauseTiming();
        // Keeps the overlay up: a new countdown whenever one ends.
        if (!controller.countdown().countdownActive) {
            controller.goGlobeMode();
            controller.goPerformSongMode();
        }
        state.ResumeTiming();
        controller.update(1.0f / 30.0f);
        controller.render();
        glFinish();
    }
}
BENCHMARK(BM_PlayFrameCountdown)->Unit(benchmark::kMillisecond);

} // namespace
