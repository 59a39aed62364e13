// Frame times of the play view's pieces in the headless OpenGL ES context:
// the Petal (slide rebuild, breath particles, draw) and the octave valves,
// with the heap allocations each frame makes counted; the note markers and
// the music box with a song's worth of notes and pins.
#include "CircleMarkers.h"
#include "CurrentTouches.h"
#include "MusicBoxVisuals.h"
#include "PSLRuruBridge.h"
#include "Petal.h"
#include "SGParticleSystem.h"
#include "TQMediaClock.h"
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

void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

double g_mediaTime = 100.0;
double mediaTime() { return g_mediaTime; }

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
    const SGCamera camera = playModeCamera();
    const SGLight light = playModeLight();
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

// A song's note markers and music box, updated by the media clock.
void BM_MarkersAndMusicBoxFrame(benchmark::State& state)
{
    auto target = makeBenchTarget(state);
    if (!target)
        return;
    setenv("PETAL_RESOURCES", PETAL_ART_DIR, 0);
    setMediaTimeSource(&mediaTime);

    CircleMarkers markers;
    MusicBoxVisuals box;
    markers.initOnLoad();
    box.initOnLoad();
    markers.setGameMode();
    markers.resetMelody(g_mediaTime);
    const SGCamera camera = playModeCamera();
    const SGLight light = playModeLight();

    // Twelve melody notes and twenty-four pins a second, announced 5 s ahead
    // as the engine does: the lane holds close to its 49 bars, the near side
    // of the box about a hundred pins.
    double announced = g_mediaTime;
    int frames = 0;
    for (auto _ : state) {
        g_mediaTime += 1.0 / 30;
        state.PauseTiming();
        while (announced < g_mediaTime + 5.0) {
            markers.addNote(float(frames % 13), 1.0f / 12, 0.1f, (frames % 3) - 1);
            box.addNote(60.0f, 1.0f / 12); // the first after the reset ignores its onset
            box.addNote(64.0f, 0.0f);
            announced += 1.0 / 12;
            ++frames;
        }
        state.ResumeTiming();
        markers.update(1.0f / 30);
        box.update(1.0f / 30);
        beginPlayFrame(camera, light);
        markers.render();
        glClear(GL_DEPTH_BUFFER_BIT);
        light.applyLight();
        box.render();
        glFinish();
    }
    state.counters["lane_vertices"] = markers.noteVertexCount();
    state.counters["pins_drawn"] = box.pinsDrawn();
    setMediaTimeSource(nullptr);
}
BENCHMARK(BM_MarkersAndMusicBoxFrame)->Unit(benchmark::kMillisecond);

} // namespace
