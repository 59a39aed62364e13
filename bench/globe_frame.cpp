// An Arena globe frame (update + render, with glFinish) in the headless
// OpenGL ES context: the presentation on the turning earth, and the
// performance with particles, note beams, seats, a pulsing emoticon and the
// overlay panels.
#include "EmoticonMgr.h"
#include "GlobeController.h"
#include "GlobeOutlets.h"
#include "JudgeSession.h"
#include "SGTexture.h"
#include "bench_gl.h"

#include <GLES/gl.h>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

namespace {

JudgeSession benchSession()
{
    JudgeSession s;
    s.localIsJudge = true;
    s.liveSession = true;
    const char* names[3] = {"me", "bo", "cy"};
    const float lat[3] = {48.8f, 40.7f, 52.5f}, lon[3] = {2.3f, -74.0f, 13.4f};
    for (int k = 0; k < 3; ++k) {
        s.judges[k].name = names[k];
        s.judges[k].level = "Rookie";
        s.judges[k].posLat = lat[k];
        s.judges[k].posLong = lon[k];
        s.judges[k].iconId = kEmoticonStart;
    }
    s.performer.name = "piper";
    s.performer.posLat = 59.3f;
    s.performer.posLong = 18.1f;
    s.song.name = "Slide & Glide";
    return s;
}

struct LoadedGlobe {
    EmoticonMgr emoticons;
    GlobeOutlets outlets; // calls go nowhere
    GlobeController globe;
    JudgeSession session = benchSession();

    LoadedGlobe()
    {
        setenv("PETAL_RESOURCES", PETAL_ART_DIR, 0);
        srandom(47);
        emoticons.initOnLoad();
        globe.setSharedResources(&emoticons, SGTexture::loadCompressedTexture("Petalmap.pvr", false),
                                 SGTexture::loadCompressedTexture("circle_glow.pvr", false));
        globe.setOutlets(&outlets);
        globe.initOnLoad();
        globe.startJudgeSession();
        globe.newJudgeSession(&session);
        globe.loadingCompleted();
    }
    void frame()
    {
        globe.update(1.0f / 30.0f);
        globe.render();
        glFinish();
    }
    void runUntil(int state)
    {
        for (int i = 0; i < 5000 && globe.sessionState() != state; ++i)
            frame();
    }
};

void BM_GlobeFramePresentation(benchmark::State& state)
{
    auto target = makeBenchTarget(state);
    if (!target)
        return;
    auto loaded = std::make_unique<LoadedGlobe>();
    double cpu = 0; // the rasteriser's threads included
    for (auto _ : state) {
        state.PauseTiming();
        if (loaded->globe.sessionState() != GLOBE_PRESENT_JUDGES &&
            loaded->globe.sessionState() != GLOBE_PRESENT_PERFORMER)
            loaded = std::make_unique<LoadedGlobe>();
        state.ResumeTiming();
        const double cpu0 = processCpuSeconds();
        loaded->frame();
        cpu += processCpuSeconds() - cpu0;
    }
    state.counters["process_cpu_ms"] = benchmark::Counter(cpu * 1e3, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GlobeFramePresentation)->Unit(benchmark::kMillisecond);

void BM_GlobeFramePerformance(benchmark::State& state)
{
    auto target = makeBenchTarget(state);
    if (!target)
        return;
    LoadedGlobe loaded;
    loaded.runUntil(GLOBE_PERFORMANCE);
    loaded.globe.setSongTime(600.0f);
    loaded.globe.resetMelody(0.0);
    int frame = 0;
    const double cpu0 = processCpuSeconds(); // the rasteriser's threads included
    for (auto _ : state) {
        // A note that swells and a judge whose emoticon changes every second.
        loaded.globe.setNoteOn(float(frame % 60) / 60.0f);
        if (frame % 30 == 0)
            loaded.globe.updateJudgeEmoticon("bo", frame / 30 % 12);
        loaded.frame();
        ++frame;
    }
    state.counters["process_cpu_ms"] = (processCpuSeconds() - cpu0) * 1e3 / double(frame);
}
BENCHMARK(BM_GlobeFramePerformance)->Unit(benchmark::kMillisecond);

} // namespace
