// The ruru command under signals from outside: termination requests end it
// as cleanly as an interrupt, a killed run leaves a readable recording, and a
// closed output pipe does not hang it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "subprocess.h"
#include "test_dir.h"
#include "wav_sizes.h"

namespace fs = std::filesystem;

namespace {

// Each case writes its programs and recordings into its own folder
// (fresh_test_dir), never into one that another case, run at the same
// time, writes too.
fs::path write_program(const fs::path& dir, const std::string& name, const std::string& text)
{
    fs::path path = dir / name;
    std::ofstream(path) << text;
    return path;
}

// Records one second of real-time output, says so, then keeps running.
const char* kRecorder = "SinOsc s => dac;\n"
                        "1::second => now;\n"
                        "<<< \"recording\" >>>;\n"
                        "while (true) 1::second => now;\n";

Run_Options recording_to(const fs::path& wav)
{
    Run_Options options;
    options.env = {{"PETAL_AUDIO", "file"}, {"PETAL_AUDIO_OUT", wav.string()}, {"PETAL_AUDIO_PACE", "realtime"},
                   {"ASAN_OPTIONS", "detect_leaks=1"}};
    options.send_signal_after = "recording";
    return options;
}

class RuruStopSignal : public testing::TestWithParam<int> {};

// A service stop or a hang-up ends the engine like an interrupt: the
// recording is closed with a header that covers all of its data.
TEST_P(RuruStopSignal, EndsCleanlyAndKeepsTheRecording)
{
    const fs::path dir = fresh_test_dir();
    const int sig = GetParam();
    fs::path wav = dir / ("stop_" + std::to_string(sig) + ".wav");
    fs::path program = write_program(dir, "recorder.rr", kRecorder);
    Run_Options options = recording_to(wav);
    options.signal_to_send = sig;
    Run_Result r = run_ruru({"--srate16000", "--out1", "--in1", program.string()}, options);
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("[ruru]: cleaning up...\n"), std::string::npos) << r.err;
    Wav_Sizes s = wav_sizes(wav);
    EXPECT_GE(s.data, 16000u * 4) << "at least the second before the signal, as 32-bit floats";
    EXPECT_EQ(s.data, s.data_held);
    EXPECT_EQ(s.riff, s.data + 50);
}

INSTANTIATE_TEST_SUITE_P(Signals, RuruStopSignal, testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : info.param == SIGHUP ? "SIGHUP" : "SIGINT");
                         });

// Killed without warning: the header, kept up to date while recording,
// already covers the first second.
TEST(RuruKilled, LeavesARecordingReadableUpToTheLastHeaderUpdate)
{
    const fs::path dir = fresh_test_dir();
    fs::path wav = dir / "killed.wav";
    fs::path program = write_program(dir, "recorder_killed.rr",
                                     "SinOsc s => dac;\n"
                                     "2.5::second => now;\n"
                                     "<<< \"recording\" >>>;\n"
                                     "while (true) 1::second => now;\n");
    Run_Options options = recording_to(wav);
    options.signal_to_send = SIGKILL;
    Run_Result r = run_ruru({"--srate16000", "--out1", "--in1", program.string()}, options);
    EXPECT_EQ(r.signal, SIGKILL) << r.err;
    Wav_Sizes s = wav_sizes(wav);
    EXPECT_GE(s.data, 16000u * 4) << "at least one second, as 32-bit floats";
    EXPECT_LE(s.data, s.data_held);
    EXPECT_EQ(s.riff, s.data + 50);
}

// `ruru --silent ok.rr 2>&1 | head -1`: the reader goes away after one line.
// The broken-pipe line must not raise the signal again on the same broken
// pipe (the signal its write raised stayed pending and ran the handler again
// forever); the program runs to its end, the command ends with status 0 (a
// closed console kills neither the engine nor its log, also after the
// handlers are gone at shut-down) and the log file keeps every line.
TEST(RuruClosedPipe, EndsWhenItsReaderHasGoneAndTheLogKeepsEveryLine)
{
    const fs::path dir = fresh_test_dir();
    fs::path program = write_program(dir, "many_lines.rr", "for (0 => int i; i < 20000; i++) <<< \"line\", i >>>;\n");
    Run_Options options;
    const fs::path home = dir / "closed_pipe";
    fs::remove_all(home);
    fs::create_directories(home / "log"); // no note about making it comes first
    options.env = {{"PETAL_HOME", home.string()}, {"PETAL_AUDIO", "file"}, {"PETAL_AUDIO_PACE", "fast"}};
    options.close_after_first_line = true;
    options.timeout_seconds = 60;
    Run_Result r = run_ruru({"--silent", program.string()}, options);
    EXPECT_EQ(r.out.substr(0, 8), "line 0 \n");
    ASSERT_FALSE(r.timed_out) << "still running a minute after its reader went away";
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    std::ifstream in(home / "log" / "current.log");
    size_t lines = 0;
    std::string last;
    for (std::string line; std::getline(in, line);)
        if (line.find("] line ") != std::string::npos) {
            lines++;
            last = line;
        }
    EXPECT_EQ(lines, 20000u);
    EXPECT_NE(last.find("] line 19999 "), std::string::npos) << last;
}

// The file device on a full disk (here a file size limit): it says why it
// stopped, the run ends, and the output's header covers what was written
// (it used to stop without a word).
TEST(RuruFullDisk, TheFileDeviceSaysWhyItStoppedAndKeepsAReadableFile)
{
    const fs::path dir = fresh_test_dir();
    fs::path wav = dir / "full_disk.wav";
    fs::remove(wav);
    fs::path program = write_program(dir, "sine_a_minute.rr", "SinOsc s => dac;\n60::second => now;\n");
    Run_Options options;
    options.env = {{"PETAL_AUDIO", "file"}, {"PETAL_AUDIO_OUT", wav.string()}, {"PETAL_AUDIO_PACE", "fast"},
                   {"PETAL_HOME", (dir / "full_disk_home").string()}, {"ASAN_OPTIONS", "detect_leaks=1"}};
    options.file_size_limit = 200000;
    Run_Result r = run_ruru({"--srate16000", "--out1", "--in1", program.string()}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string said =
        "TQALL: file device: cannot write '" + wav.string() + "': File too large; output stopped after ";
    const size_t at = r.err.find(said);
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(said, at + 1), std::string::npos) << "said once";
    Wav_Sizes s = wav_sizes(wav);
    const uint64_t frames = std::stoull(r.err.substr(at + said.size()));
    EXPECT_EQ(s.data, frames * 4);
    EXPECT_EQ(s.data, s.data_held);
    EXPECT_EQ(s.riff, s.data + 50);
    EXPECT_GT(s.data, 0u);
}

} // namespace
