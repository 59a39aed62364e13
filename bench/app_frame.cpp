// The application's play-mode frame in the headless OpenGL ES context: the
// whole host frame (with the view overlay), and the CPU share of a running session (engine on the file
// audio device in real time, plus 30 frames a second) against one core.
#include "PSLAppDelegate.h"
#include "PSLController.h"
#include "TQLog.h"
#include "UIRenderer.h"
#include "UIWindow.h"
#include "app_session.h"
#include "gl_target.h"
#include "host.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

struct Context {
    std::unique_ptr<GLTarget> target;
    std::shared_ptr<UIWindow> window;
    ControllerScene scene;
    std::unique_ptr<PetalHost> host;

    bool make(benchmark::State& state)
    {
        setenv("PETAL_RESOURCES", PETAL_ART_DIR, 0);
        std::string home = "/tmp/bench_app_frame." + std::to_string(getpid());
        std::filesystem::create_directories(home);
        setenv("PETAL_HOME", home.c_str(), 1);
        TQLog::sharedTQLog().setConsole(nullptr);
        installRendererServices();
        std::string error;
        target = makeHeadlessTarget(320, 480, error);
        if (!target) {
            state.SkipWithError(("no offscreen OpenGL ES: " + error).c_str());
            return false;
        }
        target->bind();
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
        host = std::make_unique<PetalHost>(RunLoop::main(), *target, *window, scene, 1.0);
        PSLController::getInstance().initOnLoad();
        getAppDelegate()->animating = true;
        return true;
    }
};

// The host's whole frame: the step, the controller, the view overlay.
void BM_HostFrame(benchmark::State& state)
{
    Context c;
    if (!c.make(state))
        return;
    int i = 0;
    for (auto _ : state) {
        c.host->touch(1, i ? UITouchPhase::Moved : UITouchPhase::Began, 253, 100 + i % 300);
        ++i;
        c.host->drawView();
    }
}
BENCHMARK(BM_HostFrame)->Unit(benchmark::kMillisecond);

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A playing session for 5 s: the engine with its four programs at 16 kHz on
// the file device in real time, the frame loop at 30 Hz with a finger on
// the slide. cpu_share is process CPU time over wall time (1.0 = one core).
void BM_SessionCpuShare(benchmark::State& state)
{
    static bool ran = false; // one engine per process
    if (ran) {
        state.SkipWithError("the engine runs once per process");
        return;
    }
    ran = true;
    Context c;
    if (!c.make(state))
        return;
    setenv("PETAL_AUDIO", "file", 1);
    setenv("PETAL_AUDIO_PACE", "realtime", 1);
    RunLoop& loop = RunLoop::main();
    loop.bindToCurrentThread();
    AppOptions options;
    options.touchMode = true; // the horn sounds under the finger
    AppSession session(*c.host, loop, options);
    session.launch();
    loop.runFor(1.0); // the engine starts and settles
    c.host->touch(1, UITouchPhase::Began, 253, 200);
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double cpu0 = processCpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        loop.runFor(5.0);
        cpu += processCpuSeconds() - cpu0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    }
    state.counters["cpu_share"] = cpu / wall;
    state.counters["frames"] = c.host->frameCount();
    state.counters["engine_ready"] = session.engineReady() ? 1 : 0;
    session.terminate();
}
BENCHMARK(BM_SessionCpuShare)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
