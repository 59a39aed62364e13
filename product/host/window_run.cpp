// The window run: the SDL window and its input, the sound device.
#include "UIApplication.h"
#include "UIKeyboard.h"
#include "app_runs.h"
#include "app_say.h"
#include "app_window.h"
#include "audio_sdl.h"
#include "quit_signals.h"
#include "run_session.h"
#include "teardown_bound.h"

#include <cstdio>
#include <cstdlib>

namespace {

bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// Says once what the sound devices mean for this run: no sound at all
// (the file device stands in), or no microphone (touch mode on). Either
// way no microphone hears the player in this run.
void announceSoundDevices(AppSession& session, const RunOptions& o)
{
    if (!o.app.engine)
        return;
    const platform::SdlSoundDevices found = platform::sdl_sound_devices();
    if (found.outputs == 0 && !isSet("PETAL_AUDIO")) {
        session.noMicrophoneForThisRun();
        app_say("no sound device found: the instrument plays without sound");
        session.showNotice("No sound device: the instrument plays without sound.");
    } else if (found.inputs <= 0) {
        session.noMicrophoneForThisRun();
        if (o.app.touchMode)
            return; // touch mode was asked for: nothing changes for the player
        app_say("no microphone found: touch mode is on (a finger on the slide "
                "sounds the horn)");
        session.showNotice("No microphone: Touch Mode is on. A finger on the strip sounds the horn.");
    }
}

} // namespace

int runWindow(const RunOptions& o, const std::vector<ScriptEvent>& script)
{
    std::string error;
    std::unique_ptr<AppWindow> appWindow = AppWindow::open(o.scale, error);
    if (!appWindow) {
        app_say("%s", error.c_str());
        return 1;
    }
    if (o.scale > appWindow->scale())
        app_say("--scale %d does not fit the display: the window opens at scale %d", o.scale, appWindow->scale());
    GLTarget& target = appWindow->target();
    if (o.glInfo)
        std::printf("GL_VERSION: %s\n", GLTarget::glVersion().c_str());
    int status = 0;
    RunLoop& loop = RunLoop::main();
    loop.bindToCurrentThread();
    Shown shown(o.testScreen);
    PetalHost host(loop, target, *shown.window, *shown.scene, appWindow->scale());
    host.turnsWithScreens = true; // the poller below turns the window
    InputRouter input(host, loop, *shown.window);
    Running running;
    AppSession* session = nullptr;
    const int keyboardObserver = UIKeyboard::shared().addObserver(setTextInput);
    host.onFrame = [&](int frame) {
        if (session)
            session->frameDone(frame);
        traceScreenChange(running, *shown.window);
        if (!savePNGIfDue(host, o, frame, target))
            status = 1;
        if ((o.frames && frame == o.frames) || status)
            AppWindow::requestQuit(); // leave the way a closed window does
    };
    // The window turns with the screens laid out in landscape (the phone
    // turned on its side), and its input with it.
    const RunLoop::TimerId poller = loop.scheduleTimer(1.0 / 120, true, [&] {
        appWindow->setTurned(UIApplication::sharedApplication().statusBarOrientation ==
                             UIInterfaceOrientationLandscapeRight);
        pollInputRecords(appWindow->view(), [&](const InputRecord& record) { input.apply(record); });
    });
    const RunLoop::TimerId quitWatch = watchQuitSignals(loop);
    running = startSession(o, host, loop, shown, target, input);
    session = running.session.get();
    if (session)
        announceSoundDevices(*session, o);
    scheduleScript(script, loop, input, 0, [&](const std::string& why) {
        app_say("%s", why.c_str());
        status = 1;
        loop.stop();
    });
    host.drawView(); // the first frame at once
    loop.run();
    // Nobody runs the loop from here on: a worker waiting on it gives up now
    // rather than keep the workers' join waiting for ever.
    loop.close();
    loop.invalidate(poller);
    loop.invalidate(quitWatch);
    // The engine thread ends before the window and its loop go.
    session = nullptr;
    endSession(running, host, input, status);
    UIKeyboard::shared().removeObserver(keyboardObserver);
    teardown_bound::step("closing the window"); // the host, its GL target and the window go on return
    return status;
}
