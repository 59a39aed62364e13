// petal-slidehorn: the application. Opens a 320 x 480 point window with an
// OpenGL ES 1.1 context (or, with --headless, an offscreen one), runs the
// 30 Hz frame loop on the main run loop with the screens over the play view
// and the globe, starting on the start screen, and the sound engine through
// the product bridge (SDL playback and capture in the window; the file audio
// device, a WAV as microphone, when headless). Escape goes back as the
// phone's back button does.
#include "LocalUIController.h"
#include "PSLAppDelegate.h"
#include "PSLController.h"
#include "PSLPrefs.h"
#include "TQALL.h"
#include "TQLog.h"
#include "UIAlertView.h"
#include "UIKeyboard.h"
#include "UIRenderer.h"
#include "app_say.h"
#include "app_screens.h"
#include "app_session.h"
#include "gl_target.h"
#include "host.h"
#include "quit_signals.h"
#include "resources_dir.h"
#include "script.h"
#include "song_catalogue.h"
#include "start_checks.h"
#include "test_screen.h"
#include "worker_thread.h"

#include <SDL2/SDL.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

struct Options {
    bool headless = false;
    int frames = 0; // 0: until the window is closed
    int pngEvery = 0;
    std::string pngDir; // also where the script's png NAME writes
    std::string screen; // the screen to start on (empty: the start screen)
    std::string script;
    double scale = 1;
    bool glInfo = false;
    bool testScreen = false; // the views' test screen instead of the play view
    std::string audioIn, audioOut;
    AppOptions app;
};

int usage(const char* why)
{
    if (why)
        app_say("%s", why);
    TQ_tell("usage: petal-slidehorn [--scale N] [--headless] [--frames N] [--png-every K DIR]\n"
            "                       [--script FILE] [--gl-info] [--touch-mode] [--song FILE|NAME]\n"
            "                       [--audio-in WAV] [--audio-out WAV] [--no-sound] [--trace FILE]\n"
            "                       [--test-screen] [--png-dir DIR] [--screen NAME]");
    return 2;
}

bool parseNumber(const char* text, double& out, double low, double high)
{
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end && *end == '\0' && out >= low && out <= high;
}

bool parse(int argc, char** argv, Options& o, const char*& why)
{
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                why = what;
                return nullptr;
            }
            return argv[++i];
        };
        double n;
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--gl-info") {
            o.glInfo = true;
        } else if (a == "--frames") {
            const char* v = next("--frames needs a count");
            if (!v || !parseNumber(v, n, 1, 1e7) || n != int(n))
                return why = why ? why : "--frames needs a whole number from 1", false;
            o.frames = int(n);
        } else if (a == "--scale") {
            const char* v = next("--scale needs a factor");
            if (!v || !parseNumber(v, n, 1, 4))
                return why = why ? why : "--scale must be between 1 and 4", false;
            o.scale = n;
        } else if (a == "--png-every") {
            const char* v = next("--png-every needs K and DIR");
            if (!v || !parseNumber(v, n, 1, 1e7) || n != int(n))
                return why = why ? why : "--png-every needs a whole number from 1", false;
            o.pngEvery = int(n);
            const char* dir = next("--png-every needs K and DIR");
            if (!dir)
                return false;
            o.pngDir = dir;
        } else if (a == "--screen") {
            const char* name = next("--screen needs a screen's name");
            if (!name)
                return false;
            o.screen = name;
        } else if (a == "--png-dir") {
            const char* dir = next("--png-dir needs a folder");
            if (!dir)
                return false;
            o.pngDir = dir;
        } else if (a == "--script") {
            const char* v = next("--script needs a file");
            if (!v)
                return false;
            o.script = v;
        } else if (a == "--test-screen") {
            o.testScreen = true;
        } else if (a == "--touch-mode") {
            o.app.touchMode = true;
        } else if (a == "--no-sound") {
            o.app.engine = false;
        } else if (a == "--song" || a == "--trace" || a == "--audio-in" || a == "--audio-out") {
            const char* v = next("a file name is missing");
            if (!v)
                return false;
            std::string& field = a == "--song"       ? o.app.song
                                 : a == "--trace"    ? o.app.tracePath
                                 : a == "--audio-in" ? o.audioIn
                                                     : o.audioOut;
            field = v;
        } else {
            why = "unknown option";
            return false;
        }
    }
    return true;
}

// The test screen's scene: nothing under the views.
class EmptyScene final : public HostScene {};

// What the window shows: the views' test screen over an empty scene, or the
// play view (an empty window of views over the mode controller's scene)
// with the application session behind it.
struct Shown {
    std::unique_ptr<TestScreen> testScreen;
    std::shared_ptr<UIWindow> window;
    std::unique_ptr<HostScene> scene;

    explicit Shown(bool test)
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
};

bool writeFramePNG(PetalHost& host, const Options& o, const GLTarget& target, const std::string& path)
{
    std::vector<uint8_t> rgba;
    host.readFrame(rgba);
    if (writePNG(path, target.width(), target.height(), rgba))
        return true;
    app_say("cannot write %s", path.c_str());
    return false;
}

// The application's session and its screens on the host.
struct Running {
    std::unique_ptr<AppSession> session;
    std::unique_ptr<AppScreens> screens;
    std::string tracedScreen; // the last screen the trace named
    const UIModalButtonsView* tracedPanel = nullptr; // the last alert or sheet it named

    // The screens go first: they hold on to the session's preferences.
    void reset()
    {
        screens.reset();
        session.reset();
    }
};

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

// After each frame: a trace line when another screen has come on top, and
// one when an alert or sheet shows (its title, the first line of it).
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

// The play view's session with the screens over it, on the start screen;
// nothing for the test screen (which animates without one). The script's
// screen NAME, back and png NAME go to the screens, the rest to the session.
Running startSession(const Options& o, PetalHost& host, RunLoop& loop, Shown& shown, const GLTarget& target)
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
    running.screens = std::make_unique<AppScreens>(s->prefs(), PSLController::getInstance(), *getAppDelegate(),
                                                   shown.window);
    AppScreens* screens = running.screens.get();
    screens->showStartScreen();
    if (!o.screen.empty() && !screens->controller().showScreenNamed(o.screen))
        app_say("--screen: no screen '%s'", o.screen.c_str());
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
                app_say("png needs --png-dir");
                return false;
            }
            host.drawView();
            return writeFramePNG(host, o, target, o.pngDir + "/" + argument + ".png");
        }
        return s->command(verb, argument);
    };
    return running;
}

// Headless runs use the file audio device: the microphone from --audio-in
// (silence after its end), the output to --audio-out as 16-bit samples,
// both in real time so that the sound lines up with the frames.
void useFileAudio(const Options& o)
{
    setenv("PETAL_AUDIO", "file", 1);
    setenv("PETAL_AUDIO_PACE", "realtime", 1);
    setenv("PETAL_AUDIO_SECONDS", "86400", 0);
    if (!o.audioIn.empty())
        setenv("PETAL_AUDIO_IN", o.audioIn.c_str(), 1);
    if (!o.audioOut.empty()) {
        setenv("PETAL_AUDIO_OUT", o.audioOut.c_str(), 1);
        setenv("PETAL_AUDIO_OUT_FORMAT", "s16", 0);
    }
}

bool savePNGIfDue(PetalHost& host, const Options& o, int frame, const GLTarget& target)
{
    if (!o.pngEvery || frame % o.pngEvery)
        return true;
    std::vector<uint8_t> rgba;
    host.readFrame(rgba);
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%04d.png", frame);
    if (writePNG(o.pngDir + name, target.width(), target.height(), rgba))
        return true;
    app_say("cannot write %s%s", o.pngDir.c_str(), name);
    return false;
}

int runHeadless(const Options& o, const std::vector<ScriptEvent>& script)
{
    // Without sound the frames step a manual clock as fast as they draw;
    // with the engine they keep to real time, as the audio device does.
    const bool realTime = !o.testScreen && o.app.engine;
    ManualClock manual;
    Clock& clock = realTime ? steadyClock() : static_cast<Clock&>(manual);
    if (!realTime)
        useClockAsMediaTimeSource(&manual);
    useFileAudio(o);
    RunLoop loop(clock);
    RunLoop::setMain(&loop);
    const RunLoop::TimerId quitWatch = watchQuitSignals(loop);
    int status = 0;
    {
        std::string error;
        auto target = makeHeadlessTarget(int(320 * o.scale), int(480 * o.scale), error);
        if (!target) {
            app_say("%s", error.c_str());
            RunLoop::setMain(nullptr);
            return 1;
        }
        if (o.glInfo)
            std::printf("GL_VERSION: %s\n", GLTarget::glVersion().c_str());
        Shown shown(o.testScreen);
        PetalHost host(loop, *target, *shown.window, *shown.scene, o.scale);
        const int frames = o.frames ? o.frames : 1;
        Running running;
        AppSession* session = nullptr;
        host.onFrame = [&](int frame) {
            if (session)
                session->frameDone(frame);
            traceScreenChange(running, *shown.window);
            if (!savePNGIfDue(host, o, frame, *target))
                status = 1;
            if (frame >= frames || status)
                loop.stop();
        };
        // A script that waited in vain ends the run as failed.
        auto scriptFailed = [&](const std::string& why) {
            app_say("%s", why.c_str());
            status = 1;
            loop.stop();
        };
        running = startSession(o, host, loop, shown, *target);
        session = running.session.get();
        // With sound the script's times count from the sound's start, so
        // that the input lines up with the microphone and output files. The
        // loop hears of the start a little later (a frame in progress): the
        // sound made meanwhile counts.
        if (session && o.app.engine)
            session->onReady = [&] {
                const long long made = TQALL::deviceFramesRendered();
                scheduleScript(script, loop, host, made > 0 ? double(made) / AppSession::kSampleRate : 0.0,
                               scriptFailed);
            };
        else
            scheduleScript(script, loop, host, 0, scriptFailed);
        loop.run();
        // Sound files the user named and the engine could not honour.
        if (session && session->engineFailed() && (!o.audioIn.empty() || !o.audioOut.empty()))
            status = 1;
        // The engine thread ends before the loop it posts to goes.
        session = nullptr;
        running.reset();
        host.stopAnimation();
        getAppDelegate()->animating = false;
        getAppDelegate()->onDrawView = nullptr;
    }
    loop.invalidate(quitWatch);
    RunLoop::setMain(nullptr);
    useClockAsMediaTimeSource(nullptr);
    return status;
}

bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// The playback and capture devices SDL lists (the sound device's own
// check comes later).
struct SoundDevices {
    int outputs = 0;
    int inputs = 0;
};

SoundDevices soundDevices()
{
    SoundDevices found;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return found;
    found.outputs = SDL_GetNumAudioDevices(0);
    found.inputs = SDL_GetNumAudioDevices(1);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return found;
}

// Says once what the sound devices mean for this run: no sound at all
// (the file device stands in), or no microphone (touch mode on).
void announceSoundDevices(AppSession& session, const Options& o)
{
    if (!o.app.engine)
        return;
    const SoundDevices found = soundDevices();
    if (found.outputs == 0 && !isSet("PETAL_AUDIO")) {
        if (!o.app.touchMode)
            session.touchModeForThisRun();
        app_say("no sound device found: the instrument plays without sound");
    } else if (found.inputs <= 0 && !o.app.touchMode) {
        session.touchModeForThisRun();
        app_say("no microphone found: touch mode is on (a finger on the slide "
                "sounds the horn)");
    }
}

// The play keys: T touch mode on and off, P preview the --song file, F free
// play. Minimising the window pauses, restoring resumes.
bool playKey(SDL_Keycode key, AppSession& session)
{
    switch (key) {
    case SDLK_t: {
        bool on = session.prefs().touchMode == 0;
        session.command("touchmode", on ? "on" : "off");
        std::printf("touch mode %s\n", on ? "on" : "off");
        return true;
    }
    case SDLK_p:
        session.command("preview", ""); // a refusal says why on standard error
        return true;
    case SDLK_f:
        return session.command("freeplay", "");
    default:
        return false;
    }
}

// Without a display SDL would fall back to a window nobody sees; a driver
// the user chose is taken as it is.
int noDisplay()
{
    app_say("no display to open a window on (DISPLAY and WAYLAND_DISPLAY lead to none); "
            "use --headless to play without a window");
    return 1;
}

bool invisibleVideoDriver()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return !isSet("SDL_VIDEODRIVER") && driver &&
           (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

int runWindow(const Options& o, const std::vector<ScriptEvent>& script)
{
    if (!isSet("SDL_VIDEODRIVER") && !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY"))
        return noDisplay();
    prepareWindowGL();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); // the application's own end the run
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        app_say("cannot start SDL: %s", SDL_GetError());
        return 1;
    }
    if (invisibleVideoDriver()) {
        SDL_Quit();
        return noDisplay();
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* sdlWindow = SDL_CreateWindow("Petal Slidehorn", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                             int(320 * o.scale), int(480 * o.scale), SDL_WINDOW_OPENGL);
    if (!sdlWindow) {
        app_say("cannot open a window: %s", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    int status = 0;
    {
        std::string error;
        auto target = makeWindowTarget(sdlWindow, error);
        if (!target) {
            app_say("%s", error.c_str());
            SDL_DestroyWindow(sdlWindow);
            SDL_Quit();
            return 1;
        }
        if (o.glInfo)
            std::printf("GL_VERSION: %s\n", GLTarget::glVersion().c_str());
        RunLoop& loop = RunLoop::main();
        loop.bindToCurrentThread();
        Shown shown(o.testScreen);
        PetalHost host(loop, *target, *shown.window, *shown.scene, o.scale);
        Running running;
        AppSession* session = nullptr;
        int keyboardObserver = UIKeyboard::shared().addObserver([](bool visible) {
            if (visible)
                SDL_StartTextInput();
            else
                SDL_StopTextInput();
        });
        SDL_StopTextInput();
        host.onFrame = [&](int frame) {
            if (session)
                session->frameDone(frame);
            traceScreenChange(running, *shown.window);
            if (!savePNGIfDue(host, o, frame, *target))
                status = 1;
            if ((o.frames && frame == o.frames) || status) {
                SDL_Event quit{};
                quit.type = SDL_QUIT;
                SDL_PushEvent(&quit); // leave the way a closed window does
            }
        };
        const double scale = o.scale;
        auto pollEvents = [&] {
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
                switch (e.type) {
                case SDL_QUIT:
                    loop.stop();
                    break;
                case SDL_WINDOWEVENT:
                    // Minimised: the engine, the frames and the media clock stop.
                    if (e.window.event == SDL_WINDOWEVENT_MINIMIZED)
                        host.command("minimize");
                    else if (e.window.event == SDL_WINDOWEVENT_RESTORED)
                        host.command("restore");
                    break;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP:
                    if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
                        host.touch(0, e.type == SDL_MOUSEBUTTONDOWN ? UITouchPhase::Began : UITouchPhase::Ended,
                                   e.button.x / scale, e.button.y / scale);
                    break;
                case SDL_MOUSEMOTION:
                    if (e.motion.which != SDL_TOUCH_MOUSEID && (e.motion.state & SDL_BUTTON_LMASK))
                        host.touch(0, UITouchPhase::Moved, e.motion.x / scale, e.motion.y / scale);
                    break;
                case SDL_FINGERDOWN:
                case SDL_FINGERMOTION:
                case SDL_FINGERUP: {
                    int finger = 100 + int(e.tfinger.fingerId % 1000);
                    UITouchPhase phase = e.type == SDL_FINGERDOWN ? UITouchPhase::Began
                                         : e.type == SDL_FINGERUP ? UITouchPhase::Ended
                                                                  : UITouchPhase::Moved;
                    host.touch(finger, phase, e.tfinger.x * 320, e.tfinger.y * 480);
                    break;
                }
                case SDL_TEXTINPUT:
                    UIKeyboard::shared().typeText(e.text.text);
                    break;
                case SDL_KEYDOWN:
                    if (e.key.keysym.sym == SDLK_ESCAPE) {
                        if (running.screens)
                            running.screens->controller().goBack();
                        break;
                    }
                    if (session && !SDL_IsTextInputActive() && playKey(e.key.keysym.sym, *session))
                        break;
                    if (e.key.keysym.sym == SDLK_BACKSPACE)
                        UIKeyboard::shared().backspace();
                    else if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER)
                        UIKeyboard::shared().pressReturn();
                    else if (e.key.keysym.sym == SDLK_v && (e.key.keysym.mod & KMOD_CTRL)) {
                        if (char* text = SDL_GetClipboardText()) {
                            UIKeyboard::shared().paste(text);
                            SDL_free(text);
                        }
                    }
                    break;
                default:
                    break;
                }
            }
        };
        RunLoop::TimerId poller = loop.scheduleTimer(1.0 / 120, true, pollEvents);
        RunLoop::TimerId quitWatch = watchQuitSignals(loop);
        running = startSession(o, host, loop, shown, *target);
        session = running.session.get();
        if (session)
            announceSoundDevices(*session, o);
        scheduleScript(script, loop, host, 0, [&](const std::string& why) {
            app_say("%s", why.c_str());
            status = 1;
            loop.stop();
        });
        host.drawView(); // the first frame at once
        loop.run();
        loop.invalidate(poller);
        loop.invalidate(quitWatch);
        // The engine thread ends before the window and its loop go.
        session = nullptr;
        running.reset();
        host.stopAnimation();
        getAppDelegate()->animating = false;
        getAppDelegate()->onDrawView = nullptr;
        UIKeyboard::shared().removeObserver(keyboardObserver);
    }
    SDL_DestroyWindow(sdlWindow);
    SDL_Quit();
    return status;
}

// The files the user named for the run can be used as asked: the
// microphone and output WAVs, the trace. False after saying why.
bool checkFlagFiles(const Options& o)
{
    std::string error;
    if (!o.audioIn.empty() && !checkMicrophoneFile(o.audioIn, AppSession::kSampleRate, error)) {
        app_say("--audio-in: %s", error.c_str());
        return false;
    }
    if (!o.audioOut.empty() && !checkOutputFile(o.audioOut, AppSession::kSampleRate, error)) {
        app_say("--audio-out: %s", error.c_str());
        return false;
    }
    if (!o.app.tracePath.empty()) {
        FILE* trace = std::fopen(o.app.tracePath.c_str(), "w");
        if (!trace) {
            app_say("--trace: cannot write '%s': %s", o.app.tracePath.c_str(), std::strerror(errno));
            return false;
        }
        std::fclose(trace);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    installQuitSignals();
    Options o;
    const char* why = nullptr;
    if (!parse(argc, argv, o, why))
        return usage(why);
    if (!o.headless && (!o.audioIn.empty() || !o.audioOut.empty()))
        return usage("--audio-in and --audio-out need --headless (a window plays through the sound device)");
    // The documents folder before anything logs: the log lives there.
    std::string documents, error;
    if (!prepareDocumentsFolder(documents, error)) {
        app_say("%s", error.c_str());
        return 1;
    }
    // The application log goes to its file only; the terminal gets what the
    // user asked for and real errors.
    TQLog::sharedTQLog().setConsole(nullptr);
    installRendererServices(); // layout measures text as it will be drawn
    // The engine thread works in the resource folder: every file the user
    // named is taken from where the user ran the command.
    for (std::string* path : {&o.pngDir, &o.script, &o.audioIn, &o.audioOut, &o.app.tracePath})
        if (!path->empty())
            *path = std::filesystem::absolute(*path).string();
    if (!checkFlagFiles(o))
        return 2;
    if (!o.app.song.empty()) {
        if (!resolveSongArgument(o.app.song, resources_dir(), o.app.song, error)) {
            app_say("--song: %s", error.c_str());
            return 2;
        }
    }
    if (!o.pngDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(o.pngDir, ec);
        if (!std::filesystem::is_directory(o.pngDir, ec))
            return usage("--png-every, --png-dir: cannot make the folder");
    }
    std::vector<ScriptEvent> script;
    if (!o.script.empty()) {
        if (!loadScript(o.script, script, error)) {
            app_say("%s: %s", o.script.c_str(), error.c_str());
            return 2;
        }
    }
    int status = o.headless ? runHeadless(o, script) : runWindow(o, script);
    // Workers are joined before static objects go, so none runs into them.
    stopAllWorkerThreads();
    if (const int sig = quitSignal()) {
        TQ_logf("ended by signal %d\n", sig);
        return 128 + sig; // as the shell reports a process the signal ended
    }
    return status;
}
