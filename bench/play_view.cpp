// Frame times of the play view's note markers and music box in the headless
// OpenGL ES context: a song's worth of queued notes and a full box of pins,
// updated by the media clock and drawn as play mode draws them.
#include "CircleMarkers.h"
#include "MusicBoxVisuals.h"
#include "SGCamera.h"
#include "SGRenderObject.h"
#include "TQMediaClock.h"
#include "gl_target.h"

#include <GLES/gl.h>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

namespace {

double g_mediaTime = 100.0;
double mediaTime() { return g_mediaTime; }

void BM_MarkersAndMusicBoxFrame(benchmark::State& state)
{
    std::string error;
    auto target = makeHeadlessTarget(320, 480, error);
    if (!target) {
        state.SkipWithError(("no offscreen OpenGL ES: " + error).c_str());
        return;
    }
    target->bind();
    setenv("PETAL_RESOURCES", PETAL_ART_DIR, 0);
    setMediaTimeSource(&mediaTime);

    CircleMarkers markers;
    MusicBoxVisuals box;
    markers.initOnLoad();
    box.initOnLoad();
    markers.setGameMode();
    markers.resetMelody(g_mediaTime);
    SGCamera camera{};
    camera.fov = 25;
    camera.eye[2] = 330;
    camera.up[1] = 1;
    camera.zNear = 20;
    camera.zFar = 800;
    camera.resetTargets();
    SGLight light;
    light.position[0] = 0.6666667f;
    light.position[1] = 0.33333334f;
    light.position[2] = 0.6666667f;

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
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        camera.applyCamera();
        glEnable(GL_LIGHTING);
        light.applyLight();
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
