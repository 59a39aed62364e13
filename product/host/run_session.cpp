// The session on the host, shared by the window and the headless runs.
#include "run_session.h"

#include "PSLAppDelegate.h"
#include "PSLController.h"
#include "UIAlertView.h"
#include "UIRenderer.h"

#include <cstdio>

namespace {

// The test screen's scene: nothing under the views.
class EmptyScene final : public HostScene {};

bool writeFramePNG(PetalHost& host, const GLTarget& target, const std::string& path)
{
    std::vector<uint8_t> rgba;
    host.readFrame(rgba);
    if (writePNG(path, target.width(), target.height(), rgba))
        return true;
    std::fprintf(stderr, "petal-slidehorn: cannot write %s\n", path.c_str());
    return false;
}

// The alert or sheet shown over the window's views, the latest first; null
// when none shows.
const UIModalButtonsView* panelOnTop(const UIWindow& window)
{
    const auto& views = window.subviews();
    for (auto view = views.rbegin(); view != views.rend(); ++view)
        if (auto* panel = dynamic_cast<const UIModalButtonsView*>(view->get()); panel && panel->isVisible())
            return panel;
    return nullptr;
}

std::string panelTitle(const UIModalButtonsView* panel)
{
    if (auto* alert = dynamic_cast<const UIAlertView*>(panel))
        return alert->title();
    if (auto* sheet = dynamic_cast<const UIActionSheet*>(panel))
        return sheet->title();
    return "";
}

// Whether a label that shows (itself and every view above it neither hidden
// nor transparent) has exactly these words.
bool showsText(const UIView& view, const std::string& words)
{
    if (view.isHidden() || view.alpha() <= 0)
        return false;
    if (auto* label = dynamic_cast<const UILabel*>(&view); label && label->text == words)
        return true;
    for (const auto& child : view.subviews())
        if (child && showsText(*child, words))
            return true;
    return false;
}

} // namespace

Shown::Shown(bool test)
{
    if (test) {
        testScreen = std::make_unique<TestScreen>();
        testScreen->showAlertAfter(0.5);
        window = testScreen->window;
        scene = std::make_unique<EmptyScene>();
    } else {
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
        window->backgroundColor = UIColor::clearColor();
        window->makeKeyAndVisible();
        scene = std::make_unique<ControllerScene>();
    }
}

void traceScreenChange(Running& running, const UIWindow& window)
{
    if (!running.session || !running.screens)
        return;
    const std::string& name = running.screens->topScreenName();
    if (name != running.tracedScreen) {
        running.tracedScreen = name;
        running.session->trace("screen %s", name.empty() ? "-" : name.c_str());
    }
    const UIModalButtonsView* panel = panelOnTop(window);
    if (panel != running.tracedPanel) {
        running.tracedPanel = panel;
        if (panel) {
            const std::string title = panelTitle(panel);
            running.session->trace("alert %s", title.substr(0, title.find('\n')).c_str());
        }
    }
}

Running startSession(const RunOptions& o, PetalHost& host, RunLoop& loop, Shown& shown, const GLTarget& target,
                     InputRouter& input)
{
    Running running;
    if (o.testScreen) {
        getAppDelegate()->animating = true;
        host.startAnimation();
        return running;
    }
    running.session = std::make_unique<AppSession>(host, loop, o.app);
    AppSession* s = running.session.get();
    // The frames go on while the scene stands still: they draw the screens.
    s->delegate().framesWhileStill = true;
    s->setWindow(shown.window.get());
    running.session->launch();
    running.screens =
        std::make_unique<AppScreens>(s->prefs(), PSLController::getInstance(), *getAppDelegate(), shown.window);
    AppScreens* screens = running.screens.get();
    screens->showStartScreen();
    if (!o.screen.empty() && !screens->controller().showScreenNamed(o.screen))
        std::fprintf(stderr, "petal-slidehorn: --screen: no screen '%s'\n", o.screen.c_str());
    // The frame timer runs on every screen: it draws the screens; whether
    // the scene moves is the animation switch of the screens' rules.
    host.startAnimation();
    host.screenOnTop = [screens] { return screens->topScreenName(); };
    host.alertOnTop = [window = shown.window] { return panelTitle(panelOnTop(*window)); };
    host.showsText = [window = shown.window](const std::string& words) { return showsText(*window, words); };
    host.eventCount = [s](const std::string& name) { return s->eventCount(name); };
    host.onCommand = [s, screens, &host, &loop, &o, &target](const std::string& verb, const std::string& argument) {
        if (verb == "quit") {
            loop.stop();
            return true;
        }
        if (verb == "screen")
            return screens->controller().showScreenNamed(argument);
        if (verb == "back")
            return screens->controller().goBack();
        if (verb == "png") {
            if (o.pngDir.empty()) {
                std::fprintf(stderr, "petal-slidehorn: png needs --png-dir\n");
                return false;
            }
            host.drawView();
            return writeFramePNG(host, target, o.pngDir + "/" + argument + ".png");
        }
        return s->command(verb, argument);
    };
    input.session = s;
    return running;
}

bool savePNGIfDue(PetalHost& host, const RunOptions& o, int frame, const GLTarget& target)
{
    if (!o.pngEvery || frame % o.pngEvery)
        return true;
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%04d.png", frame);
    return writeFramePNG(host, target, o.pngDir + name);
}

void endSession(Running& running, PetalHost& host, InputRouter& input)
{
    input.session = nullptr;
    running.reset();
    host.stopAnimation();
    getAppDelegate()->animating = false;
    getAppDelegate()->onDrawView = nullptr;
}
