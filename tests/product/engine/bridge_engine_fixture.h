// A product bridge over a private documents folder, the file audio device,
// and a main run loop on the test's thread that collects what the bridge
// tells its delegates.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "PSLRuruBridge.h"
#include "TQLog.h"
#include "bridge_fixture.h"
#include "own_process.h"
#include "run_loop.h"

// Counts the bridge's calls and the threads they came on.
struct LifecycleRecorder : TQRuruBridgeDelegate {
    void ruruReady() override
    {
        ready++;
        ready_on_main = ready_on_main && RunLoop::main().isLoopThread();
    }
    void ruruFinished() override
    {
        finished++;
        finished_on_main = finished_on_main && RunLoop::main().isLoopThread();
    }
    int ready = 0;
    int finished = 0;
    bool ready_on_main = true;
    bool finished_on_main = true;
};

// Records every delegate call with the thread it came on.
struct EventRecorder : PSLRuruBridgeDelegate {
    void note(const std::string& what)
    {
        calls.push_back(what);
        on_main = on_main && RunLoop::main().isLoopThread();
    }
    void newMusicBoxNoteWithPitch(unsigned pitch, float onset, double) override
    {
        note("box " + std::to_string(pitch) + " " + std::to_string(onset));
    }
    void newMelodyNoteWithPitch(float pitch, int octave, float onset, float duration) override
    {
        note("melody " + std::to_string(pitch) + " " + std::to_string(octave) + " " + std::to_string(onset) + " " +
             std::to_string(duration));
    }
    void resetMelody(double) override { note("resetMelody"); }
    void resetMusicBox(double) override { note("resetMusicBox"); }
    void previewEnded() override { note("previewEnded"); }
    void snippetNotePitch(float pitch) override { note("pitch " + std::to_string(pitch)); }
    void snippetNoteOff() override { note("off"); }
    std::vector<std::string> calls;
    bool on_main = true;
};

class EngineTest : public PrivateHome {
protected:
    // The audio settings, like the folder, are in the environment before a
    // derived fixture's members start any thread. The ones a test may set
    // later are present but empty (read as unset): changing a variable that
    // exists replaces its value in place, while adding one moves the whole
    // environment under the feet of a thread reading it.
    EngineTest()
    {
        setenv("PETAL_AUDIO", "file", 1);
        setenv("PETAL_AUDIO_PACE", "realtime", 1);
        for (const char* name : {"PETAL_AUDIO_IN", "PETAL_AUDIO_OUT", "PETAL_AUDIO_OUT_FORMAT", "PETAL_AUDIO_SECONDS"})
            setenv(name, "", 1);
    }

    void SetUp() override
    {
        loop.bindToCurrentThread();
        RunLoop::setMain(&loop);
    }

    void TearDown() override
    {
        RunLoop::setMain(nullptr);
        PrivateHome::TearDown();
    }

    // Runs the main loop until the condition holds or the time is up.
    bool run_until(const std::function<bool()>& done, double seconds)
    {
        double deadline = loop.now() + seconds;
        while (!done()) {
            if (loop.now() >= deadline) return false;
            loop.runUntil(std::min(deadline, loop.now() + 0.02));
        }
        return true;
    }

    static bool log_has(const std::string& text)
    {
        TQLog::sharedTQLog().flushLog();
        for (const std::string& line : TQLog::sharedTQLog().logEntries())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    RunLoop loop;
};
