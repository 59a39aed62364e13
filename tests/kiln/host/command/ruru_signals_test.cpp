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
#include "wait_until.h"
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

std::string signal_name(const testing::TestParamInfo<int>& info)
{
    return info.param == SIGTERM ? "SIGTERM" : info.param == SIGHUP ? "SIGHUP" : "SIGINT";
}

INSTANTIATE_TEST_SUITE_P(Signals, RuruStopSignal, testing::Values(SIGTERM, SIGHUP, SIGINT), signal_name);

uintmax_t size_of(const fs::path& path)
{
    std::error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

class RuruStopSignalBehindAFullPipe : public testing::TestWithParam<int> {};

// `ruru prog.rr 2>&1 | sleep 60` with a program that prints: the pipe is
// full and nobody reads it. A stop signal still stops the engine and ends
// the command with the stop's status, the recording closed (the handler's
// own line, written before the stop, used to wait on the pipe for ever).
// Every line printed is 256 bytes, so the pipe's pages fill exactly and no
// short line fits in after them.
TEST_P(RuruStopSignalBehindAFullPipe, StopsTheEngine)
{
    const fs::path dir = fresh_test_dir();
    const int sig = GetParam();
    const fs::path wav = dir / ("full_pipe_" + std::to_string(sig) + ".wav");
    const fs::path program = write_program(dir, "printing_recorder.rr",
                                           "SinOsc s => dac;\n"
                                           "\"\" => string pad;\n"
                                           "for (0 => int k; k < 249; k++) pad + \"x\" => pad;\n"
                                           "while (true) {\n"
                                           "    <<< \"line\", pad >>>;\n"
                                           "    1::ms => now;\n"
                                           "}\n");
    Run_Options options = recording_to(wav);
    options.send_signal_after.clear();
    options.unread = Run_Options::Unread::both;
    options.timeout_seconds = 40;
    options.env.push_back({"PETAL_HOME", (dir / "full_pipe_home").string()});
    Ruru_Process run({"--srate16000", "--out1", "--in1", program.string()}, options);
    // A second recorded: a thousand lines, far more than the pipe holds.
    ASSERT_TRUE(wait_until([&] { return size_of(wav) > 16000u * 4 + 1024; }, 60)) << "the engine did not start";
    run.send(sig);
    Run_Result r = run.finish();
    ASSERT_FALSE(r.timed_out) << "still running after the stop signal";
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 2);
    Wav_Sizes s = wav_sizes(wav);
    EXPECT_GE(s.data, 16000u * 4);
    EXPECT_EQ(s.data, s.data_held);
    EXPECT_EQ(s.riff, s.data + 50);
}

INSTANTIATE_TEST_SUITE_P(Signals, RuruStopSignalBehindAFullPipe, testing::Values(SIGTERM, SIGHUP, SIGINT),
                         signal_name);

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

// `ruru ok.rr 2>&1 | head -1`: the reader goes away after one line.
// The broken-pipe line must not raise the signal again on the same broken
// pipe (the signal its write raised stayed pending and ran the handler again
// forever); the program runs to its end, the command ends with status 0 (a
// closed console kills neither the engine nor its log, also after the
// handlers are gone at shut-down: the text the program left for standard
// output, an envelope's correction, used to be written then and end the
// process with the signal) and the log file keeps every line. On a fake-time
// machine the host thread prints; on the file device the audio thread does.
struct Closed_Pipe_Row {
    const char* name;
    std::vector<std::string> device_args;
    bool audio_thread; // the machine runs on the device's thread
};

void PrintTo(const Closed_Pipe_Row& row, std::ostream* os) { *os << row.name; }

// The lines "line k" in the log file under `home`, and those counted there
// as dropped because the audio thread found the log's queue full (it never
// waits for room).
struct Logged_Lines {
    size_t lines = 0, dropped = 0;
    std::string last; // the last of the lines
};

Logged_Lines lines_logged(const fs::path& home)
{
    Logged_Lines logged;
    std::ifstream in(home / "log" / "current.log");
    for (std::string line; std::getline(in, line);) {
        const size_t count = line.find("] log: ");
        if (line.find("] line ") != std::string::npos) {
            logged.lines++;
            logged.last = line;
        } else if (count != std::string::npos && line.find(" lines dropped") != std::string::npos) {
            logged.dropped += std::stoul(line.substr(count + 7));
        }
    }
    return logged;
}

class RuruClosedPipe : public testing::TestWithParam<Closed_Pipe_Row> {};

TEST_P(RuruClosedPipe, EndsWhenItsReaderHasGoneAndTheLogKeepsEveryLine)
{
    const fs::path dir = fresh_test_dir();
    fs::path program = write_program(dir, "many_lines.rr",
                                     "for (0 => int i; i < 20000; i++) <<< \"line\", i >>>;\n"
                                     "Envelope e;\n"
                                     "-1.0 => e.time;\n");
    Run_Options options;
    const fs::path home = dir / "closed_pipe";
    fs::remove_all(home);
    fs::create_directories(home / "log"); // no note about making it comes first
    options.env = {{"PETAL_HOME", home.string()}, {"PETAL_AUDIO", "file"}, {"PETAL_AUDIO_PACE", "fast"},
                   {"PETAL_AUDIO_OUT", (dir / "closed_pipe.wav").string()}};
    options.close_after_first_line = true;
    options.timeout_seconds = 60;
    std::vector<std::string> args = GetParam().device_args;
    args.push_back(program.string());
    Run_Result r = run_ruru(args, options);
    EXPECT_EQ(r.out.substr(0, 8), "line 0 \n");
    ASSERT_FALSE(r.timed_out) << "still running a minute after its reader went away";
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    // Each line is in the file, or counted there when the audio thread
    // found the log's queue full (it never waits for room); the host
    // thread waits, and loses none.
    const Logged_Lines logged = lines_logged(home);
    EXPECT_EQ(logged.lines + logged.dropped, 20000u);
    if (!GetParam().audio_thread) {
        EXPECT_EQ(logged.dropped, 0u);
    }
    if (logged.dropped == 0) {
        EXPECT_NE(logged.last.find("] line 19999 "), std::string::npos) << logged.last;
    }
}

INSTANTIATE_TEST_SUITE_P(Pipe, RuruClosedPipe,
                         testing::Values(Closed_Pipe_Row{"FakeTime", {"--silent"}, false},
                                         Closed_Pipe_Row{"FileDevice", {"--srate16000", "--out1"}, true}),
                         [](const testing::TestParamInfo<Closed_Pipe_Row>& info) { return std::string(info.param.name); });

// `ruru prog.rr | sleep 60`: standard output is full and nobody reads it,
// while standard error is read. The program prints on both from the audio
// thread, far more standard output than is held for it (eleven shreds in
// each status), then, a second later, says it has ended. Standard error
// gets that line and the count of the standard output lines dropped while
// standard output is still stalled (both used to wait behind it until its
// reader went); once that reader goes the command ends with status 0 (it
// used to end with the broken pipe's signal), and each line is in the log
// file or counted there.
TEST(RuruStalledOutput, HoldsBackNoLineOfStandardErrorAndTheRunEndsWell)
{
    const fs::path dir = fresh_test_dir();
    const fs::path program = write_program(dir, "both_streams.rr",
                                           "fun void idle() { while (true) 1::second => now; }\n"
                                           "for (0 => int k; k < 10; k++) spork ~ idle();\n"
                                           "for (0 => int i; i < 2000; i++) {\n"
                                           "    <<< \"line\", i >>>;\n"
                                           "    Machine.status();\n"
                                           "    4::samp => now;\n"
                                           "}\n"
                                           "1::second => now;\n"
                                           "<<< \"the flood has ended\" >>>;\n");
    const fs::path home = dir / "stalled_output";
    fs::create_directories(home / "log");
    Run_Options options;
    options.env = {{"PETAL_HOME", home.string()}, {"PETAL_AUDIO", "file"}, {"PETAL_AUDIO_PACE", "realtime"},
                   {"PETAL_AUDIO_OUT", (dir / "stalled_output.wav").string()}, {"ASAN_OPTIONS", "detect_leaks=1"}};
    options.unread = Run_Options::Unread::out;
    options.timeout_seconds = 90;
    Ruru_Process run({"--srate16000", "--out1", program.string()}, options);
    const std::string& err = run.so_far().err;
    EXPECT_TRUE(run.wait_for_err("\"the flood has ended\" : (string)\n", 60))
        << "standard error waited behind the stalled output; it ends: "
        << err.substr(err.size() > 2000 ? err.size() - 2000 : 0);
    // What could not wait is counted: in the console's ring when its thread
    // fell behind the flood, or in standard output's own store.
    EXPECT_TRUE(run.wait_for_err(" not shown, ", 10)) << err.substr(err.size() > 2000 ? err.size() - 2000 : 0);
    // The exit waits for standard output's reader, as any program's does,
    // and ends well once that reader goes.
    run.close_unread();
    Run_Result r = run.finish();
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    const Logged_Lines logged = lines_logged(home);
    EXPECT_EQ(logged.lines + logged.dropped, 2000u);
}

namespace {

// The status reports in a file of standard output: their header lines and
// all their lines.
struct Reports {
    explicit Reports(const fs::path& path)
    {
        std::ifstream in(path);
        for (std::string line; std::getline(in, line); lines++)
            if (line.rfind("[ruru](VM): status (now == ", 0) == 0) reports++;
    }
    size_t reports = 0, lines = 0;
};

} // namespace

// `ruru prog.rr > out.txt 2> >(sleep 60; cat)`: standard error stalls while
// the audio thread prints on both streams, far more than the console's ring
// holds. Standard output is a file, whose writes cannot stall: it gets
// every status report whole (they used to be lost with the console copies
// the full ring dropped). Only standard error, which did not keep up, loses
// lines, and its count, once it is read, names it.
TEST(RuruStalledError, StandardOutputToAFileGetsEveryLine)
{
    const fs::path dir = fresh_test_dir();
    const fs::path program = write_program(dir, "status_reports.rr",
                                           "fun void idle() { while (true) 1::second => now; }\n"
                                           "for (0 => int k; k < 10; k++) spork ~ idle();\n"
                                           "for (0 => int i; i < 3000; i++) {\n"
                                           "    <<< \"line with words enough to fill a pipe\", i >>>;\n"
                                           "    <<< \"and one more\", i >>>;\n"
                                           "    <<< \"and a third\", i >>>;\n"
                                           "    Machine.status();\n"
                                           "    1::samp => now;\n"
                                           "}\n");
    const fs::path out = dir / "status_reports.txt";
    Run_Options options;
    options.env = {{"PETAL_HOME", (dir / "stalled_error").string()}, {"PETAL_AUDIO", "file"},
                   {"PETAL_AUDIO_PACE", "realtime"}, {"PETAL_AUDIO_OUT", (dir / "stalled_error.wav").string()}};
    options.unread = Run_Options::Unread::err;
    options.out_file = out.string();
    options.timeout_seconds = 120;
    Ruru_Process run({"--srate16000", "--out1", program.string()}, options);
    // The file is complete while standard error is still stalled.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Reports(out).reports < 3000 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    run.read_unread();
    const Run_Result r = run.finish();
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
    const Reports written(out);
    EXPECT_EQ(written.reports, 3000u);
    EXPECT_EQ(written.lines, 3000u * 12) << "each report: its header and the eleven shreds";
    // Standard error's own lines that did not fit are counted as its own.
    EXPECT_NE(r.err.find(" lines of standard error not shown, it did not keep up\n"), std::string::npos)
        << r.err.substr(0, 2000);
    EXPECT_EQ(r.err.find("standard output not shown"), std::string::npos) << r.err.substr(0, 2000);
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
