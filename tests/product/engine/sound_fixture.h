// Runs the four stored engine programs through the file audio device at
// 16 kHz (as fast as it goes), with an optional microphone WAV, plus a
// script program that plays the instrument through the class TestProbe
// (Petal state, valve, touch, the application's commands) and records
// values with their engine time.
// The output WAV is then checked by sound_tool.py.
#pragma once

#include <mutex>

#include "PSLPrefs.h"
#include "bridge_engine_fixture.h"
#include "ruru_dl.h"
#include "ruru_env.h"
#include "ruru_native_class.h"

struct ProbeSample {
    int channel;
    double time;
    double value;
};

// What the script records; filled on the audio thread, read after the run.
inline std::mutex g_probe_mutex;
inline std::vector<ProbeSample> g_probe;

inline void probe_petal(void* ARGS, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    PSLRuruBridge::instance()->currentPetalState = static_cast<float>(GET_NEXT_FLOAT(ARGS));
}
inline void probe_valve(void* ARGS, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    PSLRuruBridge::instance()->topValveState = GET_NEXT_INT(ARGS);
}
inline void probe_touch(void* ARGS, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    PSLRuruBridge::instance()->touchOn = GET_NEXT_INT(ARGS) != 0;
}
// The application's command, as the bridge gives it.
inline void probe_command(void* ARGS, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    PSLRuruBridge* bridge = PSLRuruBridge::instance();
    switch (GET_NEXT_INT(ARGS)) {
    case kPSLCommandFreeform: bridge->enterFreeform(); break;
    case kPSLCommandPreview: bridge->previewCurrentSong(); break;
    case kPSLCommandPractice: bridge->practiceCurrentSong(); break;
    case kPSLCommandPerform: bridge->performCurrentSong(); break;
    case kPSLCommandPlayback: bridge->playbackCurrentRecording(); break;
    default: break;
    }
}
inline void probe_record(void* ARGS, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    int channel = GET_NEXT_INT(ARGS);
    double t = GET_NEXT_FLOAT(ARGS);
    double v = GET_NEXT_FLOAT(ARGS);
    std::lock_guard<std::mutex> hold(g_probe_mutex);
    g_probe.push_back({channel, t, v});
}

struct TestProbeRegisterer : ITQRuruFunctionsRegisterer {
    bool addRuruFunctions(Ruru_Env* env) override
    {
        Ruru_Class_Import c(env, type_engine_import_class_begin(env, "TestProbe", "Object", env->global(), nullptr));
        c.sfun("void", "petal", probe_petal, {{"float", "state"}})
            .sfun("void", "valve", probe_valve, {{"int", "state"}})
            .sfun("void", "touch", probe_touch, {{"int", "on"}})
            .sfun("void", "command", probe_command, {{"int", "command"}})
            .sfun("void", "record", probe_record, {{"int", "channel"}, {"float", "t"}, {"float", "v"}});
        return c.end();
    }
};

class SoundTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        g_probe.reserve(1 << 16);
        // The registry keeps its registerers for the process's life: the
        // probe is added once, however many cases the process runs.
        static TestProbeRegisterer probe;
        static bool added = (Tarvo_Integration::instance().add_ruru_function_registerer(&probe), true);
        (void)added;
        bridge.setPreferences(&prefs);
        out = home + "/out.wav";
    }

    // Runs the programs and the script for `seconds` of audio; `during`
    // runs on the main thread while the engine runs.
    void run(const std::string& script, double seconds, const std::string& input = "",
             const std::function<void()>& during = {})
    {
        write_file(home + "/script.rr", script);
        setenv("PETAL_AUDIO_PACE", "fast", 1);
        setenv("PETAL_AUDIO_OUT", out.c_str(), 1);
        setenv("PETAL_AUDIO_OUT_FORMAT", "s16", 1);
        setenv("PETAL_AUDIO_SECONDS", std::to_string(seconds).c_str(), 1);
        if (!input.empty()) setenv("PETAL_AUDIO_IN", input.c_str(), 1);
        std::vector<std::string> args =
            bridge.engineArguments({"Portal.rr", "PetalSlidehorn.rr", "slidehorn.rr", "iPhone.rr"});
        ASSERT_EQ(args.size(), 11u);
        args.push_back(home + "/script.rr");
        std::atomic<int> status{-100};
        std::thread engine([&] { status = tq_run_engine(args); });
        bool ended = run_until(
            [&] {
                if (during) during();
                return status.load() != -100;
            },
            300);
        if (!ended) tq_stop_engine();
        engine.join();
        loop.runPending();
        ASSERT_TRUE(ended) << "the engine did not end";
        ASSERT_EQ(status.load(), 0);
    }

    // Runs sound_tool.py; true when the check holds.
    static bool sound(const std::string& args)
    {
        std::string command = std::string(PYTHON3) + " " + BRIDGE_TEST_DIR + "/sound_tool.py " + args;
        int status = std::system(command.c_str());
        return status == 0;
    }

    std::vector<ProbeSample> probe(int channel) const
    {
        std::lock_guard<std::mutex> hold(g_probe_mutex);
        std::vector<ProbeSample> picked;
        for (const ProbeSample& s : g_probe)
            if (s.channel == channel) picked.push_back(s);
        return picked;
    }

    PSLRuruBridge bridge;
    PSLPrefs prefs;
    std::string out;
};
