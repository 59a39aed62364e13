// Full-screen redraws of the main controller's screens: each screen put on
// top the way the user reaches it, then the window (the screens over a
// clear OpenGL view) drawn with cairo and pango and copied out as the RGBA
// the host uploads each frame. CPU time, so other builds on the machine
// count less.
#include "LocalUIController.h"
#include "PSLAccountManager.h"
#include "PSLAchievementMgr.h"
#include "PSLAppDelegate.h"
#include "PSLArenaListSource.h"
#include "PSLController.h"
#include "PSLDataManager.h"
#include "PSLPrefs.h"
#include "TQBackgroundQueue.h"
#include "UIRenderer.h"
#include "UIWindow.h"
#include "run_loop.h"

#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

// The screens as the application shows them, over a window.
struct ScreensRig {
    ScreensRig()
    {
        setenv("PETAL_RESOURCES", PETAL_ART_DIR, 1);
        installRendererServices();
        RunLoop::setMain(&loop);
        data.setAppPrefs(&prefs);
        window->makeKeyAndVisible();
        appDelegate.glView = window;
        controller = std::make_unique<LocalUIController>(
            LocalUIContext{modeController, appDelegate, outlets, prefs, data, accounts, achievements, lists});
        controller->awakeFromNib();
        controller->applicationDidFinishLaunching();
        controller->showStartScreen();
    }
    ~ScreensRig()
    {
        controller.reset();
        RunLoop::setMain(nullptr);
    }
    void show(const std::string& name)
    {
        controller->showScreenNamed(name);
        loop.runFor(1.0); // the transition and the bar fades end
    }

    ManualClock clock;
    RunLoop loop{clock};
    LocalUIOutlets outlets; // no mode controller, engine or network behind
    PSLAppDelegate appDelegate;
    PSLController modeController;
    PSLPrefs prefs;
    TQBackgroundQueue queue;
    PSLDataManager data{queue};
    PSLAccountManager accounts{data};
    PSLAchievementMgr achievements{data};
    PSLDataManagerListSource lists{data};
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    std::unique_ptr<LocalUIController> controller;
};

const char* const kScreens[] = {"home", "arena", "help", "helpEmoticon", "moreTarvo", "songBrowser",
                                "performanceBrowser", "settings"};

void BM_MainScreenRedraw(benchmark::State& state)
{
    ScreensRig rig;
    const std::string name = kScreens[state.range(0)];
    rig.show(name);
    state.SetLabel(name);
    UIRenderer renderer(320, 480, 1);
    std::vector<uint8_t> rgba;
    for (auto _ : state) {
        renderer.render(*rig.window, rig.loop.now());
        renderer.copyRGBA(rgba);
        benchmark::DoNotOptimize(rgba.data());
    }
}
BENCHMARK(BM_MainScreenRedraw)->DenseRange(0, int(std::size(kScreens)) - 1)->Unit(benchmark::kMillisecond);

} // namespace
