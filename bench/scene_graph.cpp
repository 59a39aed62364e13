// Frame times of the scene graph in the headless OpenGL ES context: a
// particle system of 1,000 live particles (update and draw) and the earth.
#include "SGCamera.h"
#include "SGEarthRO.h"
#include "SGNode.h"
#include "SGParticleSystem.h"
#include "bench_gl_target.h"

#include <GLES/gl.h>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

namespace {

SGCamera globeCamera()
{
    SGCamera camera{};
    camera.fov = 45;
    camera.eye[2] = 400;
    camera.up[0] = -1;
    // With the eye at z = 400, a view along -z keeps depths from z = 380 (400 - 20) down to z =
    // -400 (400 - 800), so objects around the origin are well inside the clip range.
    camera.zNear = 20;
    camera.zFar = 800;
    camera.resetTargets();
    return camera;
}

// Does nothing per particle, so the timed update carries no animator cost.
class StillAnimator : public SGParticleAnimator {
public:
    void _update(SGParticleList&, float) override {}
};

void BM_Particles1000Frame(benchmark::State& state)
{
    auto target = makeBenchTarget(state);
    if (!target)
        return;
    // A fixed seed makes whatever draws from random() repeat from run to run.
    srandom(7);
    SGParticleSystem system;
    auto* renderer = new SGParticleRendererQuadOptimized(1000);
    system.init(new StillAnimator(), renderer, 1000);
    auto* box = new SGParticleEmitterBox(&system);
    box->boxSize = Vector3(12, 140, 2);
    box->rate = 100;          // 10,000 a second: the pool stays full
    box->particleLife = 1000; // nobody dies
    box->particleSize = 2;
    box->speed = 5;
    system.addEmitter(box);
    // Fills the pool before timing. At 10,000 a second one step of 1/30 s emits about 333
    // particles, so three or four steps do; a pool capacity below 1000 would keep this loop from
    // ending.
    while (system.activeParticles.size() < 1000)
        system.update(1.0f / 30);
    // Declared after the system, so it is destroyed first and never outlives the object it points
    // to.
    SGNode node;
    node.addRenderObject(&system);
    SGCamera camera = globeCamera();
    glEnable(GL_BLEND);
    // Additive blending gives the same sum in any drawing order, so the particles need no depth
    // sort.
    glBlendFunc(GL_ONE, GL_ONE);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        camera.applyCamera();
        system.update(1.0f / 30);
        node.render();
        // Waits until the drawing is complete; otherwise the iteration could time only the
        // submission of commands.
        glFinish();
    }
    state.counters["particles"] = double(system.activeParticles.size());
}
BENCHMARK(BM_Particles1000Frame)->Unit(benchmark::kMillisecond);

void BM_EarthFrame(benchmark::State& state)
{
    auto target = makeBenchTarget(state);
    if (!target)
        return;
    // The last argument, 0, lets a PETAL_RESOURCES already in the environment win.
    setenv("PETAL_RESOURCES", PETAL_ART_DIR, 0);
    SGEarthRO earth;
    // Set before init() so that the choice is in place when the textures load.
    earth.lowResTextures = true;
    earth.init();
    if (!earth.textures[0]) {
        state.SkipWithError("the earth textures did not load");
        return;
    }
    SGNode node;
    node.addRenderObject(&earth);
    SGCamera camera = globeCamera();
    SGLight light;
    light.position[2] = 1;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        camera.applyCamera();
        light.applyLight();
        glEnable(GL_LIGHTING);
        node.yaw(0.01f);
        node.render();
        glFinish();
    }
}
BENCHMARK(BM_EarthFrame)->Unit(benchmark::kMillisecond);

void BM_EarthTextureLoad(benchmark::State& state)
{
    auto target = makeBenchTarget(state);
    if (!target)
        return;
    setenv("PETAL_RESOURCES", PETAL_ART_DIR, 0);
    for (auto _ : state) {
        SGEarthRO earth;
        earth.init(); // the two 2048 x 2048 halves, decoded in software
        state.PauseTiming();
        // Releases both textures untimed, so that rounds do not pile up texture memory. The names
        // must be deleted while earth is still in scope.
        glDeleteTextures(2, earth.textures);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EarthTextureLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
