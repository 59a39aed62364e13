// A stop signal while the machine's thread is stuck inside a native call
// (here Std.system, waiting for a command that lives as long as the engine
// does): the engine cannot notice the stop, so the process ends by itself
// a few seconds later, with the stop's status and a line that says so. The
// recordings it could not close still end with headers that cover their
// data: a WvOut's (whose header was never refreshed, 2 s of audio made at
// once) and the file device's output (refreshed once a second, so it lags).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "subprocess.h"
#include "test_dir.h"
#include "wav_sizes.h"

namespace fs = std::filesystem;

namespace {

fs::path stuck_program(const fs::path& dir)
{
    fs::path path = dir / "stuck.rr";
    // Two seconds recorded, then the command says it runs (so the signal
    // comes while the engine waits for it), waits for as long as the engine
    // runs (until the engine is gone or has ended and waits to be
    // collected), then ends by itself.
    std::ofstream(path) << "SinOsc s => WvOut w => dac;\n"
                           "\"" << (dir / "writer").string() << "\" => w.wavFilename;\n"
                           "2::second => now;\n"
                           "Std.system(\"echo stuck >&2; while [ -e /proc/$PPID ] && ! grep -q zombie /proc/$PPID/status; "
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
    const std::string dir = fresh_test_dir();
    std::vector<std::string> args = GetParam().device_args;
    for (const char* a : {"--srate16000", "--caution-to-the-wind"}) args.push_back(a);
    args.push_back(stuck_program(dir).string());
    Run_Options options;
    const fs::path device_out = fs::path(dir) / "device.wav";
    options.env = {{"PETAL_AUDIO", "file"}, {"PETAL_AUDIO_PACE", "realtime"}, {"PETAL_AUDIO_OUT", device_out.string()},
                   {"ASAN_OPTIONS", "detect_leaks=0"}};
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

    const Wav_Sizes writer = wav_sizes(fs::path(dir) / "writer.wav");
    EXPECT_GE(writer.data, 16000u * 2 * 2 - 1024 * 2) << "two seconds of 16-bit samples, but for the last buffer";
    EXPECT_EQ(writer.data, writer.data_held);
    EXPECT_EQ(writer.riff, writer.data + 36);
    if (GetParam().device_args.empty()) {
        const Wav_Sizes device = wav_sizes(device_out);
        EXPECT_GE(device.data, 16000u * 4 * 2) << "two seconds of 32-bit floats";
        EXPECT_EQ(device.data, device.data_held);
        EXPECT_EQ(device.riff, device.data + 50);
    }
}

INSTANTIATE_TEST_SUITE_P(Stop, RuruStuckStop,
                         testing::Values(Stuck_Case{"SilentMachine", {"--silent"}}, Stuck_Case{"AudioThread", {}}),
                         [](const testing::TestParamInfo<Stuck_Case>& info) { return std::string(info.param.label); });

} // namespace
