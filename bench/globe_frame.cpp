// An Arena globe frame (update + render, with glFinish) in the headless
// OpenGL ES context: the presentation on the turning earth, and the
// performance with particles, note beams, seats, a pulsing emoticon and the
// overlay panels; and the texts a reply brings: a session whose performer's
// handle is tens of thousands of characters long, a judge's long comment.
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
#include <string>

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

// A session whose performer's handle is range(0) characters long, as a
// judging server's reply may carry it: the session taken and the next
// frame, which draws the panels' texts.
void BM_GlobeSessionWithLongHandle(benchmark::State& state)
{
    auto target = makeBenchTarget(state);
    if (!target)
        return;
    LoadedGlobe loaded;
    loaded.session.performer.name = std::string(size_t(state.range(0)), 'P');
    for (auto _ : state) {
        loaded.globe.newJudgeSession(&loaded.session);
        loaded.frame();
    }
}
BENCHMARK(BM_GlobeSessionWithLongHandle)->Arg(5)->Arg(40000)->Arg(70000)->Unit(benchmark::kMillisecond);

// A judge's live comment of range(0) characters (words of a few letters)
// drawn in its bubble, as the performance's updates bring it.
void BM_GlobeLongComment(benchmark::State& state)
{
    auto target = makeBenchTarget(state);
    if (!target)
        return;
    LoadedGlobe loaded;
    loaded.runUntil(GLOBE_PERFORMANCE);
    std::string comment;
    while (comment.size() < size_t(state.range(0)))
        comment += "slide and glide ";
    comment.resize(size_t(state.range(0)));
    for (auto _ : state)
        loaded.globe.updateJudgeComment("bo", comment);
}
BENCHMARK(BM_GlobeLongComment)->Arg(10)->Arg(140)->Arg(3000)->Unit(benchmark::kMillisecond);

} // namespace
