// The session on the host, shared by the window and the headless runs.
#include "run_session.h"
#include "TQUIUtils.h"

#include "PSLAppDelegate.h"
#include "UIAlertView.h"
#include "UIRenderer.h"
#include "app_say.h"
#include "quit_signals.h"
#include "teardown_bound.h"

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
    app_say("cannot write %s", path.c_str());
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

constexpr int kAnswerFinger = 11; // a finger of its own, apart from the script's taps

std::string panelTitle(const UIModalButtonsView* panel)
{
    if (auto* alert = dynamic_cast<const UIAlertView*>(panel))
        return alert->title();
    if (auto* sheet = dynamic_cast<const UIActionSheet*>(panel))
        return sheet->title();
    return "";
}

// A finger on the button of that title of the alert or sheet on top; false
// when none shows or it has no such button.
bool answerPanel(PetalHost& host, const UIWindow& window, const std::string& title)
{
    const UIModalButtonsView* panel = panelOnTop(window);
    if (!panel)
        return false;
    for (int i = 0; i < panel->numberOfButtons(); ++i) {
        if (panel->buttonTitleAtIndex(i) != title)
            continue;
        const UIView* button = buttonTitled(*panel, title);
        if (!button)
            return false;
        const CGPoint at = button->convertPointToWindow({button->bounds().midX(), button->bounds().midY()});
        host.touch(kAnswerFinger, UITouchPhase::Began, at.x, at.y);
        host.touch(kAnswerFinger, UITouchPhase::Ended, at.x, at.y);
        return true;
    }
    return false;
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

// The words of the labels that show, in drawing order.
void collectShownTexts(const UIView& view, std::vector<std::string>& texts)
{
    if (view.isHidden() || view.alpha() <= 0)
        return;
    if (auto* label = dynamic_cast<const UILabel*>(&view); label && !label->text.empty())
        texts.push_back(label->text);
    for (const auto& child : view.subviews())
        if (child)
            collectShownTexts(*child, texts);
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
    static_cast<AppRun&>(running) = startApp(host, loop, o.app, shown.window);
    AppSession* s = running.session.get();
    AppScreens* screens = running.screens.get();
    if (!o.screen.empty() && !screens->controller().showScreenNamed(o.screen))
        app_say("--screen: no screen '%s'", o.screen.c_str());
    // The frame timer runs on every screen: it draws the screens; whether
    // the scene moves is the animation switch of the screens' rules.
    host.startAnimation();
    host.screenOnTop = [screens] { return screens->topScreenName(); };
    host.alertOnTop = [window = shown.window] { return panelTitle(panelOnTop(*window)); };
    host.showsText = [window = shown.window](const std::string& words) { return showsText(*window, words); };
    host.shownTexts = [window = shown.window] {
        std::vector<std::string> texts;
        collectShownTexts(*window, texts);
        return texts;
    };
    host.eventCount = [s](const std::string& name) { return s->eventCount(name); };
    host.onCommand = [s, screens, &host, &loop, &o, &target, window = shown.window](const std::string& verb,
                                                                                 const std::string& argument) {
        if (verb == "quit") {
            loop.stop();
            return true;
        }
        if (verb == "screen")
            return screens->controller().showScreenNamed(argument);
        if (verb == "back")
            return screens->controller().goBack();
        if (verb == "answer")
            return answerPanel(host, *window, argument);
        if (verb == "png") {
            if (o.pngDir.empty()) {
                app_say("png needs --png-dir");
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

void endSession(Running& running, PetalHost& host, InputRouter& input, int status)
{
    input.session = nullptr;
    // Everything worth keeping is saved and the engine has stopped by the
    // time this returns; what follows only lets go.
    if (running.session)
        running.session->terminate();
    teardown_bound::begin(
        "letting the session go", [status] { return exitStatus(status); },
        [](const std::string& line) { app_say("%s", line.c_str()); });
    running.reset();
    host.stopAnimation();
    getAppDelegate()->animating = false;
    getAppDelegate()->onDrawView = nullptr;
}
