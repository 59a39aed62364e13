// The host's frame over the busiest list screen: the world rankings'
// judges tab (twelve ranked judges with their flags, the navigation bar and
// the tab bar) in the headless OpenGL ES context, as the host draws it each
// frame: the black clear, the view tree drawn with cairo, the overlay
// texture and its quad, glFinish. Once with the screen standing still, once
// with the table scrolled by a point each frame.
#include "PSLAppDelegate.h"
#include "PSLArenaListSource.h"
#include "PSLJudgeDetailController.h"
#include "PSLPerformanceDetailController.h"
#include "PSLPerformerDetailController.h"
#include "PSLPrefs.h"
#include "PSLWorldRankingsController.h"
#include "TQLog.h"
#include "UINavigationController.h"
#include "UIRenderer.h"
#include "UIWindow.h"
#include "bench_gl.h"
#include "host.h"
#include "run_loop.h"

#include <GLES/gl.h>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

namespace {

// Fills in only the id, name and country; the record's other fields keep the values make_shared
// gives them.
std::shared_ptr<UserStats> user(uint32_t id, const std::string& name, const char* country)
{
    auto u = std::make_shared<UserStats>();
    u->objID = id;
    u->name = name;
    u->countryCode = country;
    return u;
}

// The lists the screen reads; downloads are never answered.
struct BenchLists : PSLArenaListSource {
    // Made empty with the source, so the two getters that return it never give null; the benchmark
    // fills it before any controller is built.
    std::shared_ptr<UserStatsList> judges = std::make_shared<UserStatsList>();

    std::shared_ptr<UserStatsList> worldRankingsJudgesList() override { return judges; }
    // The performers' getter hands out the same list object as the judges' one, so a change to one
    // shows in both.
    std::shared_ptr<UserStatsList> worldRankingsPerformersList() override { return judges; }
    std::shared_ptr<PerformanceList> worldRankingsPerformancesList() override { return nullptr; }
    std::shared_ptr<PerformanceList> worldRankingsDebaclesList() override { return nullptr; }
    std::shared_ptr<PerformanceList> newPerformancesList() override { return nullptr; }
    std::shared_ptr<PerformanceList> topRatedPerformancesList() override { return nullptr; }
    std::shared_ptr<JudgingSessionList> judgingSessionsListForPerformance(const PerformanceMetaData&) override
    {
        return nullptr;
    }
    // The delegate is dropped without a call, so no answer can arrive and change the lists while
    // frames are being timed.
    void downloadJudgingSessionsListForPerformance(std::shared_ptr<PerformanceMetaData>, PSLDataManagerDelegate*,
                                                   bool) override
    {}
    std::shared_ptr<JudgingSessionList> myNotificationsList() override { return nullptr; }
    void downloadMyNotificationsListForDelegate(PSLDataManagerDelegate*, bool) override {}
    void setEnableQueueing(bool) override {}
    std::shared_ptr<JudgingSessionList> judgingSessionsListForUser(const UserStats&) override { return nullptr; }
    std::shared_ptr<PerformanceList> performancesListForUser(const UserStats&) override { return nullptr; }
    void downloadJudgingSessionsListForUser(std::shared_ptr<UserStats>, PSLDataManagerDelegate*, bool) override {}
    void downloadPerformancesListForUser(std::shared_ptr<UserStats>, PSLDataManagerDelegate*, bool) override {}
    std::shared_ptr<UserStats> getMainUserStats() override { return nullptr; }
    PSLDataManager* dataManager() override { return nullptr; }
};

struct RankingsDelegate : PSLWorldRankingsControllerDelegate {
    // Owned here; the getter below lends out a bare pointer, good only while this delegate lives.
    std::shared_ptr<UINavigationController> navigation = std::make_shared<UINavigationController>();
    void worldRankingsControllerDidSelectPerformance(PSLWorldRankingsController*,
                                                     const std::shared_ptr<PerformanceMetaData>&) override
    {}
    void worldRankingsControllerDidSelectJudgingSession(PSLWorldRankingsController*,
                                                        const std::shared_ptr<JudgingSessionMetaData>&) override
    {}
    UINavigationController* navigationControllerForWorldRankingsController(PSLWorldRankingsController*) override
    {
        return navigation.get();
    }
    void homeFromWorldRankingsController(PSLWorldRankingsController*) override {}
};

// The library may call this several times while it settles on an iteration count, so the whole
// scene is built anew on each call and the main loop pointer is cleared on both ways out.
void BM_RankingsHostFrame(benchmark::State& state)
{
    // The last argument 0 keeps a PETAL_RESOURCES already set in the environment; the built-in art
    // folder is only the default.
    setenv("PETAL_RESOURCES", PETAL_ART_DIR, 0);
    TQLog::sharedTQLog().setConsole(nullptr);
    installRendererServices();
    ManualClock clock;
    RunLoop loop(clock);
    // The loop is a local, so the global pointer to it must be cleared before this function
    // returns.
    RunLoop::setMain(&loop);
    {
        auto target = makeBenchTarget(state);
        if (!target) {
            // This early return skips the reset at the end, so it needs its own.
            RunLoop::setMain(nullptr);
            return;
        }
        const char* countries[] = {"FR", "JP", "DE", "US", "BR", "SE", "IT", "ES", "GB", "CA", "AU", "NO"};
        BenchLists lists;
        // Ids run from 1 to 12 and the country index is one less, so id 12 takes entry 11, the
        // last; a larger bound needs more countries.
        for (uint32_t i = 1; i <= 12; ++i)
            lists.judges->objects.push_back(user(i, "judge" + std::to_string(i), countries[i - 1]));
        PSLPrefs prefs;
        RankingsDelegate delegate;
        auto screen = std::make_shared<PSLWorldRankingsController>(lists);
        screen->judgeDetailController = std::make_shared<PSLJudgeDetailController>(lists);
        screen->performerDetailController = std::make_shared<PSLPerformerDetailController>(lists);
        screen->performanceDetailController = std::make_shared<PSLPerformanceDetailController>(lists, prefs);
        screen->awakeFromNib();
        // Points at a local declared before the screen.
        screen->worldRankingsDelegate = &delegate;
        auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
        window->backgroundColor = UIColor::blackColor();
        window->makeKeyAndVisible();
        // Starts 20 points down and is 460 high, so it ends at the window's lower edge, 480.
        delegate.navigation->view()->setFrame(CGRectMake(0, 20, 320, 460));
        window->addSubview(delegate.navigation->view());
        delegate.navigation->pushViewController(screen, false);
        screen->viewWillAppear(false);
        screen->tabBarController->setSelectedIndex(0);
        // Gives the loop 0.05 s to do what the setup has queued, so that this work stays out of
        // the timed frames.
        loop.runFor(0.05);

        HostScene scene; // nothing under the screens
        PetalHost host(loop, *target, *window, scene, 1.0);
        const bool scrolling = state.range(0) != 0;
        int frame = 0;
        // Read after the setup, so only the frames count. The difference is divided by the frames
        // drawn: 0.6 s over 100 frames reports 6 ms.
        const double cpu0 = processCpuSeconds();
        for (auto _ : state) {
            if (scrolling) {
                CGPoint offset = screen->judgesTable->contentOffset();
                // Runs from 0 to 119 and starts again: frame 119 gives 119, frame 120 gives 0. The
                // offset therefore differs from the last one on every frame.
                offset.y = double(frame % 120);
                screen->judgesTable->setContentOffset(offset);
            }
            host.drawView();
            // Waits until the GL commands are complete; without it the time could cover little
            // more than queueing them.
            glFinish();
            ++frame;
            // Time moves only by this step, so 30 frames make one second on the clock however long
            // they take to draw.
            clock.advance(1.0 / 30);
        }
        // The rasteriser's own threads included.
        state.counters["process_cpu_ms"] = (processCpuSeconds() - cpu0) * 1e3 / double(frame);
        // Runs after the timed loop, so saving the last frame costs the result nothing. Each call
        // writes to the same path, so the picture left is from the last one.
        if (const char* path = getenv("BENCH_FRAME_PNG")) {
            std::vector<uint8_t> rgba;
            host.readFrame(rgba);
            writePNG(path, 320, 480, rgba);
        }
    }
    // Comes after the inner block, so the host, the window and the controllers are destroyed while
    // the main loop is still set.
    RunLoop::setMain(nullptr);
}
BENCHMARK(BM_RankingsHostFrame)->ArgName("scrolling")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
