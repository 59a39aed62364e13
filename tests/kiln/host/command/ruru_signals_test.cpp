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

namespace fs = std::filesystem;

namespace {

fs::path temp_dir()
{
    const char* tmp = std::getenv("RURU_TEST_TMP");
    fs::path dir = fs::path(tmp && *tmp ? tmp : "/tmp/ruru-tests") / "signals";
    fs::create_directories(dir);
    return dir;
}

fs::path write_program(const std::string& name, const std::string& text)
{
    fs::path path = temp_dir() / name;
    std::ofstream(path) << text;
    return path;
}

uint32_t le32(const std::string& bytes, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--) v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return v;
}

// What a WAV file's header says against what the file holds.
struct Wav_Sizes {
    uint32_t riff = 0;        // RIFF chunk size from the header
    uint32_t data = 0;        // data chunk size from the header
    uint64_t data_held = 0;   // bytes after the data chunk's header
};

Wav_Sizes wav_sizes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Wav_Sizes s;
    size_t data = bytes.find("data");
    if (bytes.size() < 12 || data == std::string::npos || data + 8 > bytes.size()) return s;
    s.riff = le32(bytes, 4);
    s.data = le32(bytes, data + 4);
    s.data_held = bytes.size() - (data + 8);
    return s;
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
    const int sig = GetParam();
    fs::path wav = temp_dir() / ("stop_" + std::to_string(sig) + ".wav");
    fs::path program = write_program("recorder.rr", kRecorder);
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
    fs::path wav = temp_dir() / "killed.wav";
    fs::path program = write_program("recorder_killed.rr",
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
    fs::path program = write_program("many_lines.rr", "for (0 => int i; i < 20000; i++) <<< \"line\", i >>>;\n");
    Run_Options options;
    const fs::path home = temp_dir() / "closed_pipe";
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
    fs::path wav = temp_dir() / "full_disk.wav";
    fs::remove(wav);
    fs::path program = write_program("sine_a_minute.rr", "SinOsc s => dac;\n60::second => now;\n");
    Run_Options options;
    options.env = {{"PETAL_AUDIO", "file"}, {"PETAL_AUDIO_OUT", wav.string()}, {"PETAL_AUDIO_PACE", "fast"},
                   {"PETAL_HOME", (temp_dir() / "full_disk_home").string()}, {"ASAN_OPTIONS", "detect_leaks=1"}};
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
