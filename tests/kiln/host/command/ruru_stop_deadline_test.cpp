// A stop signal while the machine's thread is stuck inside a native call
// (here Std.system, waiting for a command that ignores the signal): the
// engine cannot notice the stop, so the process ends by itself a few
// seconds later, with the stop's status and a line that says so, and ends
// the command with it. The recordings it could not close still end with
// headers that cover their data: a WvOut's (whose header was never
// refreshed, 2 s of audio made at once) and the file device's output
// (refreshed once a second, so it lags).
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "processes.h"
#include "subprocess.h"
#include "test_dir.h"
#include "wait_until.h"
#include "wav_sizes.h"

namespace fs = std::filesystem;

namespace {

// Two seconds recorded, then the command says it runs (so the signal
// comes while the engine waits for it), ignores the stop signals it is
// passed and sleeps for a minute (a sleep that no other run starts, its
// length unique to this test's process and case).
std::string stuck_command(const std::string& seconds)
{
    return "trap '' INT TERM HUP; echo stuck >&2; sleep " + seconds;
}

fs::path stuck_program(const fs::path& dir, const std::string& command)
{
    fs::path path = dir / "stuck.rr";
    std::ofstream(path) << "SinOsc s => WvOut w => dac;\n"
                           "\"" << (dir / "writer").string() << "\" => w.wavFilename;\n"
                           "2::second => now;\n"
                           "Std.system(\"" << command << "\");\n"
                           "<<< \"never\" >>>;\n";
    return path;
}

struct Stuck_Case {
    const char* label;
    std::vector<std::string> device_args; // empty: the machine runs on the audio thread
};

class RuruStuckStop : public testing::TestWithParam<Stuck_Case> {};

TEST_P(RuruStuckStop, EndsAfterTheDeadlineWithTheStopStatusAndEndsTheCommand)
{
    const std::string dir = fresh_test_dir();
    const std::string seconds = "59." + std::to_string(getpid()) + std::to_string(GetParam().device_args.size());
    const std::string command = stuck_command(seconds);
    std::vector<std::string> args = GetParam().device_args;
    for (const char* a : {"--srate16000", "--caution-to-the-wind"}) args.push_back(a);
    args.push_back(stuck_program(dir, command).string());
    Run_Options options;
    const fs::path device_out = fs::path(dir) / "device.wav";
    options.env = {{"PETAL_AUDIO", "file"}, {"PETAL_AUDIO_PACE", "realtime"}, {"PETAL_AUDIO_OUT", device_out.string()},
                   {"ASAN_OPTIONS", "detect_leaks=0"}};
    options.timeout_seconds = 40;
    Ruru_Process run(args, options);
    ASSERT_TRUE(run.wait_for_err("stuck", 30)) << run.so_far().err;
    run.send(SIGTERM);
    // The command's shell and its sleep end with the engine (they used to
    // go on running after it, holding its output open).
    ASSERT_TRUE(wait_until([&] { return process_ended(run.pid()); }, 30)) << "the engine did not end";
    const std::vector<std::string> left_words = {std::string("sh") + '\0' + "-c" + '\0' + command + '\0',
                                                 std::string("sleep") + '\0' + seconds + '\0'};
    auto command_left = [&] {
        for (const std::string& words : left_words)
            if (!processes_running(words).empty()) return true;
        return false;
    };
    const bool command_ended = wait_until([&] { return !command_left(); }, 5);
    for (const std::string& words : left_words)
        for (pid_t left : processes_running(words)) kill(left, SIGKILL);
    const Run_Result r = run.finish();
    EXPECT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("[ruru]: cleaning up...\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[ruru]: engine did not stop in time ... exiting!\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("never"), std::string::npos) << r.err;
    EXPECT_TRUE(command_ended) << "the command outlived the engine";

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

// A stop signal while Std.system waits for a long command (Ctrl-C, a
// service stop, a closed terminal): the command and what it started get the
// signal too, so the engine goes on to stop at once, with the stop's status
// and without the program's next line, and leaves nothing running. (An
// interrupt used to be ignored while the command ran, and the program went
// on after it; a termination request ended the engine at its deadline and
// left the command running.)
class RuruSignalDuringACommand : public testing::TestWithParam<int> {};

TEST_P(RuruSignalDuringACommand, ReachesTheCommandAndStopsTheEngine)
{
    const int sig = GetParam();
    const fs::path dir = fresh_test_dir();
    // A sleep no other run starts: its length names this test's process and
    // signal.
    const std::string seconds = "59." + std::to_string(getpid()) + std::to_string(sig);
    const fs::path program = dir / "long_command.rr";
    std::ofstream(program) << "Std.system(\"echo started >&2; sleep " << seconds << "; echo finished >&2\");\n"
                           << "<<< \"after the command\" >>>;\n";
    Run_Options options;
    options.timeout_seconds = 30;
    Ruru_Process run({"--silent", "--caution-to-the-wind", program.string()}, options);
    // The signal comes once the sleep runs (one sent before the shell
    // started it would reach the shell alone).
    const std::string sleep_words = std::string("sleep") + '\0' + seconds + '\0';
    ASSERT_TRUE(run.wait_for_err("started")) << run.so_far().err;
    ASSERT_TRUE(wait_until([&] { return !processes_running(sleep_words).empty(); }, 20));
    run.send(sig);
    Run_Result r = run.finish();
    const bool sleep_ended = wait_until([&] { return processes_running(sleep_words).empty(); }, 5);
    for (pid_t left : processes_running(sleep_words)) kill(left, SIGKILL);
    EXPECT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err.find("after the command"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("finished"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("did not stop in time"), std::string::npos) << r.err;
    EXPECT_TRUE(sleep_ended) << "the command's sleep was left running";
}

INSTANTIATE_TEST_SUITE_P(Signals, RuruSignalDuringACommand, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM"
                                                : info.param == SIGHUP ? "SIGHUP"
                                                                       : "SIGINT");
                         });

// The same without a terminal, with a command that starts a shell that
// ignores the stop signals, as does its sleep: whether a stop signal ends
// the engine or the program ends by itself after the command left that
// shell running, the shell and its sleep do not outlive the engine. (They
// used to go on running after it.)
class RuruCommandLeftovers : public testing::TestWithParam<int> {};

TEST_P(RuruCommandLeftovers, NothingTheCommandStartedOutlivesTheEngine)
{
    const int sig = GetParam(); // 0: the program's own end
    const fs::path dir = fresh_test_dir();
    const std::string seconds = "58." + std::to_string(getpid()) + std::to_string(sig);
    const std::string nested = "trap '' TERM INT HUP; sleep " + seconds;
    // The shell runs in the foreground, or in the background while the
    // command waits for the test to say "go" (a shell waiting for a
    // command in the foreground ends with it only, not with an interrupt).
    const std::string command = sig == SIGTERM || sig == SIGHUP
                                    ? "echo started >&2; sh -c \\\"" + nested + "\\\""
                                    : "sh -c \\\"" + nested +
                                          "\\\" & echo started >&2; while [ ! -e go ]; do sleep 0.02; done";
    std::ofstream(dir / "leftovers.rr") << "Std.system(\"" << command << "\") => int status;\n"
                                        << "<<< \"after\", status >>>;\n";
    Run_Options options;
    options.cwd = dir.string();
    options.timeout_seconds = 30;
    Ruru_Process run({"--silent", "--caution-to-the-wind", "leftovers.rr"}, options);
    auto left_running = [&] { return nested_shell_running(nested, seconds); };
    ASSERT_TRUE(run.wait_for_err("started")) << run.so_far().err;
    ASSERT_TRUE(wait_until([&] { return left_running().size() == 2; }, 20))
        << left_running().size() << " of the shell and its sleep run";
    if (sig) run.send(sig);
    else std::ofstream(dir / "go") << "go\n";
    // Looked for as soon as the engine has ended.
    ASSERT_TRUE(wait_until([&] { return process_ended(run.pid()); }, 20)) << "the engine did not end";
    const std::vector<pid_t> left = left_running();
    for (pid_t pid : left) kill(pid, SIGKILL);
    const Run_Result r = run.finish();
    EXPECT_TRUE(left.empty()) << left.size() << " processes the command started outlived the engine";
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.status, sig ? 2 : 0) << r.err;
    EXPECT_EQ(r.err.find("did not stop in time"), std::string::npos) << r.err;
    if (sig) EXPECT_EQ(r.err.find("after"), std::string::npos) << r.err;
    else EXPECT_NE(r.err.find("after 0"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Ends, RuruCommandLeftovers, testing::Values(SIGINT, SIGTERM, SIGHUP, 0),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM"
                                                : info.param == SIGHUP ? "SIGHUP"
                                                : info.param == SIGINT ? "SIGINT"
                                                                       : "TheProgramsOwnEnd");
                         });

} // namespace
