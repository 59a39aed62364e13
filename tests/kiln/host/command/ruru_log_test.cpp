// The ruru command's log file under load and beside other runs: a flood of
// printed lines reaches log/current.log whole, a termination in the middle
// of one keeps every line the console showed, and runs at the same time do
// not rotate each other's logs away.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "subprocess.h"
#include "test_dir.h"
#include "wait_until.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path write_program(const fs::path& dir, const std::string& name, const std::string& text)
{
    fs::path path = dir / name;
    std::ofstream(path) << text;
    return path;
}

Run_Options in_home(const fs::path& home)
{
    fs::create_directories(home / "log"); // no note about making it comes first
    Run_Options options;
    options.env = {{"PETAL_HOME", home.string()}, {"PETAL_AUDIO", "file"}, {"PETAL_AUDIO_PACE", "fast"},
                   {"ASAN_OPTIONS", "detect_leaks=1"}};
    return options;
}

// The numbers k of the lines "line k" in `text`, in order ("[stamp] " ahead
// of each in the log file; a print's trailing blank after each).
std::vector<long> numbered_lines(const std::string& text)
{
    std::vector<long> numbers;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find("line ");
        if (at != std::string::npos && (at == 0 || line.compare(at - 2, 2, "] ") == 0))
            numbers.push_back(std::stol(line.substr(at + 5)));
    }
    return numbers;
}

bool counts_up_from_zero(const std::vector<long>& numbers)
{
    for (size_t k = 0; k < numbers.size(); k++)
        if (numbers[k] != static_cast<long>(k)) return false;
    return true;
}

} // namespace

// 100,000 lines printed as fast as the machine runs: none is dropped on the
// way to the file (each used to wait for its own synchronisation to
// storage, and the queue overflowed).
TEST(RuruLog, APrintFloodReachesTheLogFileWhole)
{
    const fs::path home = fresh_test_dir();
    const fs::path program =
        write_program(home, "flood.rr", "for (0 => int i; i < 100000; i++) <<< \"line\", i >>>;\n");
    Run_Result r = run_ruru({"--silent", program.string()}, in_home(home));
    ASSERT_EQ(r.status, 0) << r.err.substr(0, 2000);
    const std::string log = read_file(home / "log" / "current.log");
    const std::vector<long> logged = numbered_lines(log);
    EXPECT_EQ(logged.size(), 100000u);
    EXPECT_TRUE(counts_up_from_zero(logged));
    EXPECT_EQ(log.find("lines dropped"), std::string::npos);
}

// A termination request in the middle of a flood: the run ends as cleanly as
// an interrupt, and the file holds every line the console showed, in order.
TEST(RuruLog, TerminationDuringAPrintFloodKeepsEveryLine)
{
    const fs::path home = fresh_test_dir();
    const fs::path program = write_program(home, "endless.rr",
                                           "0 => int i;\n"
                                           "while (true) {\n"
                                           "    <<< \"line\", i >>>;\n"
                                           "    i++;\n"
                                           "    1::samp => now;\n"
                                           "}\n");
    Run_Options options = in_home(home);
    options.send_signal_after = "line 20000 \n";
    options.signal_to_send = SIGTERM;
    Run_Result r = run_ruru({"--silent", program.string()}, options);
    EXPECT_EQ(r.status, 2) << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
    const std::vector<long> shown = numbered_lines(r.err);
    const std::vector<long> logged = numbered_lines(read_file(home / "log" / "current.log"));
    ASSERT_GE(shown.size(), 20001u);
    EXPECT_TRUE(counts_up_from_zero(logged));
    EXPECT_GE(logged.size(), shown.size()) << "the file lacks lines that the console showed";
}

// The engine on the sound device prints from the audio thread: a flood of
// lines into a standard error or output that nobody reads (its pipe full)
// holds up no sound. The device goes on rendering, its output file grows
// while the pipe stays full, and once the pipe is read every line arrives.
struct Unread_Stream_Row {
    const char* name;
    const char* print;              // a statement of the flood's loop over i
    std::string Run_Result::*shown; // the stream it prints on
    const char* marker;             // what each printed piece holds once
};

void PrintTo(const Unread_Stream_Row& row, std::ostream* os) { *os << row.name; }

class AnUnreadStreamHoldsUpNoAudio : public testing::TestWithParam<Unread_Stream_Row> {};

TEST_P(AnUnreadStreamHoldsUpNoAudio, AndEveryLineArrives)
{
    const Unread_Stream_Row& row = GetParam();
    const fs::path home = fresh_test_dir();
    const fs::path program = write_program(home, "flood.rr",
                                           std::string("for (0 => int i; i < 3000; i++) {\n    ") + row.print +
                                               "\n    1::samp => now;\n"
                                               "}\n"
                                               "while (true) 1::second => now;\n");
    const fs::path out = home / "out.wav";
    Run_Options options = in_home(home);
    options.env.push_back({"PETAL_AUDIO_OUT", out.string()});
    options.env.push_back({"PETAL_AUDIO_SECONDS", "30"});
    Ruru_Process run({"--srate16000", "--out1", program.string()}, options);
    // 20 seconds of mono float samples: far past the flood, which is more
    // than the pipe holds.
    const uintmax_t rendered = 20u * 16000u * sizeof(float);
    EXPECT_TRUE(wait_until(
        [&] {
            std::error_code ec;
            const uintmax_t size = fs::file_size(out, ec);
            return !ec && size > rendered;
        },
        120))
        << "the audio thread stopped while the stream was not read";
    Run_Result r = run.finish();
    EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
    const std::string& shown = r.*row.shown;
    if (row.marker) {
        size_t count = 0;
        for (size_t at = shown.find(row.marker); at != std::string::npos; at = shown.find(row.marker, at + 1)) count++;
        EXPECT_EQ(count, 3000u);
    } else {
        const std::vector<long> numbers = numbered_lines(shown);
        EXPECT_EQ(numbers.size(), 3000u);
        EXPECT_TRUE(counts_up_from_zero(numbers));
    }
}

INSTANTIATE_TEST_SUITE_P(
    RuruLog, AnUnreadStreamHoldsUpNoAudio,
    testing::Values(
        Unread_Stream_Row{"StandardError", "<<< \"line\", i, \"of a flood into a pipe that nobody reads\" >>>;",
                          &Run_Result::err, nullptr},
        Unread_Stream_Row{"StandardOutput", "Machine.status();", &Run_Result::out, "[ruru](VM): status (now == "}),
    [](const testing::TestParamInfo<Unread_Stream_Row>& info) { return std::string(info.param.name); });

// `ruru prog.rr 2>&1 | reader`: the two streams share one pipe that is
// read late, and what the audio thread prints on each comes in the order
// it was printed, however full the pipe gets on the way. (The flood fits the
// console's ring, so none of it is dropped however late the pipe is read.)
TEST(RuruLog, BothStreamsIntoOnePipeKeepTheirOrder)
{
    const fs::path home = fresh_test_dir();
    const fs::path program = write_program(home, "both_streams.rr",
                                           "for (0 => int i; i < 1500; i++) {\n"
                                           "    <<< \"line\", i >>>;\n"
                                           "    Machine.status();\n"
                                           "    1::samp => now;\n"
                                           "}\n");
    Run_Options options = in_home(home);
    options.env.push_back({"PETAL_AUDIO_OUT", (home / "out.wav").string()});
    options.merge_streams = true;
    Ruru_Process run({"--srate16000", "--out1", program.string()}, options);
    // The reader pauses a while first: the pipe fills up on the way.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Run_Result r = run.finish();
    EXPECT_EQ(r.status, 0) << r.out.substr(0, 2000);
    // "line k" then the status the same pass printed, for every k in turn.
    std::string order;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("line ", 0) == 0)
            order += 'L';
        else if (line.rfind("[ruru](VM): status (now == ", 0) == 0)
            order += 'S';
        else if (line.rfind("    [shred id]: 1  [source]: both_streams.rr", 0) != 0)
            order += '?';
    }
    std::string expected;
    for (int k = 0; k < 1500; k++) expected += "LS";
    EXPECT_EQ(order, expected) << r.out.substr(0, 2000);
    const std::vector<long> numbers = numbered_lines(r.out);
    EXPECT_EQ(numbers.size(), 1500u);
    EXPECT_TRUE(counts_up_from_zero(numbers));
}

// Three runs in one documents folder, the first still running while the
// others start and end: its log is shared, never rotated away; only the
// log of the run before them all becomes previous.log.
TEST(RuruLog, RunsAtOnceDoNotRotateEachOthersLogs)
{
    const fs::path home = fresh_test_dir();
    fs::create_directories(home / "log");
    std::ofstream(home / "log" / "current.log") << "[2000.01.01 00:00:00.000] the run before\n";
    const fs::path long_run = write_program(home, "long.rr",
                                            "<<< \"A first\" >>>;\n"
                                            "while (true) {\n"
                                            "    200::ms => now;\n"
                                            "    <<< \"A tick\" >>>;\n"
                                            "}\n");
    Run_Options a_options = in_home(home);
    a_options.env.push_back({"PETAL_AUDIO_PACE", "realtime"});
    Ruru_Process a({long_run.string()}, a_options);
    ASSERT_TRUE(a.wait_for_err("\"A first\"")) << a.so_far().err;

    for (const char* name : {"B", "C"}) {
        const fs::path program =
            write_program(home, std::string(name) + ".rr", "<<< \"" + std::string(name) + " ran\" >>>;\n");
        Run_Result r = run_ruru({"--silent", program.string()}, in_home(home));
        EXPECT_EQ(r.status, 0) << r.err;
    }
    // A tick shown on the console may have been written before C ran, so the
    // wait is for one in the shared file after C's line.
    const fs::path log_file = home / "log" / "current.log";
    ASSERT_TRUE(wait_until(
        [&] {
            const std::string log = read_file(log_file);
            const size_t c_line = log.find("\"C ran\"");
            return c_line != std::string::npos && log.find("\"A tick\"", c_line) != std::string::npos;
        },
        60))
        << read_file(log_file);
    a.send(SIGINT);
    Run_Result ra = a.finish();
    EXPECT_EQ(ra.status, 2) << ra.err;

    const std::string current = read_file(home / "log" / "current.log");
    const size_t first = current.find("\"A first\"");
    const size_t b = current.find("\"B ran\"");
    const size_t c = current.find("\"C ran\"");
    EXPECT_NE(first, std::string::npos) << current;
    EXPECT_NE(b, std::string::npos) << current;
    EXPECT_NE(c, std::string::npos) << current;
    EXPECT_NE(current.find("\"A tick\"", c), std::string::npos) << "A goes on writing its log after C\n" << current;
    EXPECT_EQ(read_file(home / "log" / "previous.log"), "[2000.01.01 00:00:00.000] the run before\n");
}
