// A stop signal while the machine's thread is stuck inside a native call
// (here Std.system, waiting for a command that lives as long as the engine
// does): the engine cannot notice the stop, so the process ends by itself
// a few seconds later, with the stop's status and a line that says so.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "subprocess.h"

namespace fs = std::filesystem;

namespace {

fs::path stuck_program()
{
    const char* tmp = std::getenv("RURU_TEST_TMP");
    fs::path dir = fs::path(tmp && *tmp ? tmp : "/tmp/ruru-tests") / "stop_deadline";
    fs::create_directories(dir);
    fs::path path = dir / "stuck.rr";
    // The command says it runs (so the signal comes while the engine waits
    // for it), waits for as long as the engine runs (until the engine is
    // gone or has ended and waits to be collected), then ends by itself.
    std::ofstream(path) << "Std.system(\"echo stuck >&2; while [ -e /proc/$PPID ] && ! grep -q zombie /proc/$PPID/status; "
                           "do sleep 0.1; done\");\n"
                           "<<< \"never\" >>>;\n";
    return path;
}

struct Stuck_Case {
    const char* label;
    std::vector<std::string> device_args; // empty: the machine runs on the audio thread
};

class RuruStuckStop : public testing::TestWithParam<Stuck_Case> {};

TEST_P(RuruStuckStop, EndsAfterTheDeadlineWithTheStopStatus)
{
    std::vector<std::string> args = GetParam().device_args;
    for (const char* a : {"--srate16000", "--caution-to-the-wind"}) args.push_back(a);
    args.push_back(stuck_program().string());
    Run_Options options;
    options.env = {{"PETAL_AUDIO", "file"}, {"PETAL_AUDIO_PACE", "realtime"}, {"ASAN_OPTIONS", "detect_leaks=0"}};
    // The C library ignores interrupts while Std.system waits: a termination
    // request is what reaches the engine.
    options.send_signal_after = "stuck";
    options.signal_to_send = SIGTERM;
    options.timeout_seconds = 40;
    Run_Result r = run_ruru(args, options);
    EXPECT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("[ruru]: cleaning up...\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[ruru]: engine did not stop in time ... exiting!\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("never"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Stop, RuruStuckStop,
                         testing::Values(Stuck_Case{"SilentMachine", {"--silent"}}, Stuck_Case{"AudioThread", {}}),
                         [](const testing::TestParamInfo<Stuck_Case>& info) { return std::string(info.param.label); });

} // namespace
