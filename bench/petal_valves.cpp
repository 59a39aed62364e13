// Frame times of the play view's instrument pieces in the headless OpenGL
// ES context: the Petal (slide rebuild, breath particles, draw) and the
// octave valves, with the heap allocations each frame makes counted.
#include "CurrentTouches.h"
#include "PSLRuruBridge.h"
#include "Petal.h"
#include "SGParticleSystem.h"
#include "ValveVisuals.h"
#include "bench_gl.h"
#include "play_view_frame.h"

#include <GLES/gl.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> g_allocations{0};
}

// Neither side is inlined: the compiler would take a replaced new (or its
// malloc) and a replaced delete (or its free) for a mismatched pair.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// A finger sliding up and down the slide while the player blows fully, the
// valves pressed in turn: the Petal's and the valves' update and draw.
void BM_PetalAndValvesFrame(benchmark::State& state)
{
    auto target = makeBenchTarget(state);
    if (!target)
        return;
    setenv("PETAL_RESOURCES", PETAL_ART_DIR, 0);
    srandom(7);
    PSLRuruBridge bridge;
    g_psl_energy = 0.6;
    Petal petal;
    ValveVisuals valves;
    petal.initOnLoad();
    valves.initOnLoad();
    // Fill the breath particles first: 8 s of full breath.
    for (int frame = 0; frame < 240; ++frame)
        petal.update(1.0f / 30);
    const SGCamera camera = PlayView_camera();
    const SGLight light = PlayView_light();
    CurrentTouches touches;
    int frame = 0;
    auto drawFrame = [&] {
        touches.clear();
        touches.add(frame % 60 < 30 ? 60.0f : 200.0f, 90);
        touches.add(300, 100 + float(frame % 300));
        valves.touchEvent(touches);
        petal.setCurrentTouchPos(touches.touches[1].x, touches.touches[1].y);
        petal.update(1.0f / 30);
        valves.update(1.0f / 30);
        beginPlayFrame(camera, light);
        valves.render();
        petal.render();
        glFinish();
        ++frame;
    };
    // The driver compiles its drawing code for each new state on first use.
    for (int warmUp = 0; warmUp < 60; ++warmUp)
        drawFrame();
    const long before = g_allocations.load();
    const int first = frame;
    for (auto _ : state)
        drawFrame();
    state.counters["particles"] = double(petal.particleSystem().activeParticles.size());
    state.counters["allocs_per_frame"] = double(g_allocations.load() - before) / double(frame - first);
}
BENCHMARK(BM_PetalAndValvesFrame)->Unit(benchmark::kMillisecond);

} // namespace
