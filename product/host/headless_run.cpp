// The headless run: an offscreen target, the file audio device in real
// time, the script's input.
#include "TQALL.h"
#include "app_runs.h"
#include "app_say.h"
#include "quit_signals.h"
#include "run_session.h"
#include "teardown_bound.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Headless runs use the file audio device: the microphone from --audio-in
// (silence after its end), the output to --audio-out as 16-bit samples,
// both in real time so that the sound lines up with the frames.
void useFileAudio(const RunOptions& o)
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

} // namespace

int runHeadless(const RunOptions& o, const std::vector<ScriptEvent>& script)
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
        const int scale = o.scale > 0 ? o.scale : 1;
        auto target = makeHeadlessTarget(320 * scale, 480 * scale, error);
        if (!target) {
            app_say("%s", error.c_str());
            RunLoop::setMain(nullptr);
            return 1;
        }
        if (o.glInfo)
            std::printf("GL_VERSION: %s\n", GLTarget::glVersion().c_str());
        Shown shown(o.testScreen);
        PetalHost host(loop, *target, *shown.window, *shown.scene, scale);
        InputRouter input(host, loop, *shown.window);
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
        running = startSession(o, host, loop, shown, *target, input);
        session = running.session.get();
        // With sound the script's times count from the sound's start, so
        // that the input lines up with the microphone and output files. The
        // loop hears of the start a little later (a frame in progress): the
        // sound made meanwhile counts.
        if (session && o.app.engine)
            session->onReady = [&] {
                const long long made = TQALL::deviceFramesRendered();
                scheduleScript(script, loop, input, made > 0 ? double(made) / AppSession::kSampleRate : 0.0,
                               scriptFailed);
            };
        else
            scheduleScript(script, loop, input, 0, scriptFailed);
        loop.run();
        // Nobody runs the loop from here on: a worker waiting on it gives up
        // now rather than keep the workers' join waiting for ever.
        loop.close();
        // Sound files the user named and the engine could not honour.
        if (session && session->engineFailed() && (!o.audioIn.empty() || !o.audioOut.empty()))
            status = 1;
        // The engine thread ends before the loop it posts to goes.
        session = nullptr;
        endSession(running, host, input, status);
        teardown_bound::step("closing the offscreen target");
    }
    loop.invalidate(quitWatch);
    RunLoop::setMain(nullptr);
    useClockAsMediaTimeSource(nullptr);
    return status;
}
