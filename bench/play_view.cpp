// Frame times of the play view's note markers and music box in the headless
// OpenGL ES context: a song's worth of queued notes and a full box of pins,
// updated by the media clock and drawn as play mode draws them.
#include "CircleMarkers.h"
#include "MusicBoxVisuals.h"
#include "TQMediaClock.h"
#include "bench_gl.h"
#include "play_view_frame.h"

#include <GLES/gl.h>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

double g_mediaTime = 100.0;
double mediaTime() { return g_mediaTime; }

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
    const SGCamera camera = PlayView_camera();
    const SGLight light = PlayView_light();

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
