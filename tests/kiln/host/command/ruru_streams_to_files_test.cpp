// The ruru command with its standard output and error going to regular
// files (`> out 2>&1`, `2> err`, each to its own), the file device running
// faster than real time and printing on both streams every tick: what goes
// to a file arrives whole and in order, whatever the other stream's reader
// does. A pipe that nobody reads yet may cost its own stream's lines, each
// counted on standard error as that stream's, never a line of the file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "subprocess.h"
#include "test_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr int k_ticks = 3000;
// A status report: its header and the eleven shreds (the program's and
// ten idle ones).
constexpr size_t k_report_lines = 12;

// A print on standard error and a status report on standard output every
// tick, then one last print.
const char* kProgram = "fun void idle() { while (true) 1::second => now; }\n"
                       "for (0 => int k; k < 10; k++) spork ~ idle();\n"
                       "for (0 => int i; i < 3000; i++) {\n"
                       "    <<< \"line\", i >>>;\n"
                       "    Machine.status();\n"
                       "    1::samp => now;\n"
                       "}\n"
                       "<<< \"the last line\" >>>;\n";

const char* kLastLine = "\"the last line\" : (string)";

// What a stream showed: its prints as "p<i>", its whole reports as "r",
// anything else, a report cut short among it, as "?<line>", one per
// line; and the lines that counted what a stream did not show.
struct Shown {
    std::string events;
    size_t prints = 0, reports = 0;
    unsigned long out_not_shown = 0, err_not_shown = 0;
};

Shown shown(const std::string& text)
{
    static const std::regex print("line (\\d+) ");
    static const std::regex count("log: (\\d+) lines of standard (output|error) not shown, it did not keep up");
    Shown s;
    std::istringstream in(text);
    std::string line;
    bool more = static_cast<bool>(std::getline(in, line));
    while (more) {
        std::smatch m;
        if (std::regex_match(line, m, print)) {
            s.events += "p" + m[1].str() + "\n";
            s.prints++;
        } else if (line == kLastLine) {
            s.events += "last\n";
        } else if (std::regex_match(line, m, count)) {
            (m[2] == "output" ? s.out_not_shown : s.err_not_shown) += std::stoul(m[1]);
        } else if (line.rfind("[ruru](VM): status (now == ", 0) == 0) {
            size_t shreds = 0;
            while ((more = static_cast<bool>(std::getline(in, line))) && line.rfind("    [shred id]: ", 0) == 0)
                shreds++;
            s.events += shreds == k_report_lines - 1 ? "r\n" : "?report of " + std::to_string(shreds) + "\n";
            s.reports++;
            continue;
        } else {
            s.events += "?" + line + "\n";
        }
        more = static_cast<bool>(std::getline(in, line));
    }
    return s;
}

// The events of every tick: the print (when standard error is shown), the
// report (when standard output is), then the last print.
std::string every_tick(bool prints, bool reports)
{
    std::string events;
    for (int i = 0; i < k_ticks; i++) {
        if (prints) events += "p" + std::to_string(i) + "\n";
        if (reports) events += "r\n";
    }
    if (prints) events += "last\n";
    return events;
}

// Where two lists of events part: the event number and a few events of
// each from there; empty when they are the same.
std::string where_they_part(const std::string& shown, const std::string& expected)
{
    if (shown == expected) return "";
    size_t at = 0, events = 0;
    while (at < shown.size() && at < expected.size() && shown[at] == expected[at])
        if (shown[at++] == '\n') events++;
    const size_t from = shown.rfind('\n', at == 0 ? 0 : at - 1);
    const size_t start = from == std::string::npos ? 0 : from + 1;
    return "from event " + std::to_string(events) + " the stream shows \"" + shown.substr(start, 60) + "\" where \"" +
           expected.substr(start, 60) + "\" was due";
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Where each stream goes: a regular file (both into one, or each into its
// own) or a pipe that nobody reads until the file is complete.
struct Streams_Case {
    const char* name;
    bool out_to_file, err_to_file, one_file;
};

void PrintTo(const Streams_Case& c, std::ostream* os) { *os << c.name; }

class RuruStreamsToFiles : public testing::TestWithParam<Streams_Case> {};

TEST_P(RuruStreamsToFiles, AFileGetsEveryLineInOrder)
{
    const Streams_Case& c = GetParam();
    const fs::path dir = fresh_test_dir();
    const fs::path program = dir / "tick.rr";
    std::ofstream(program) << kProgram;
    const fs::path out = dir / "out.txt", err = c.one_file ? out : dir / "err.txt";
    Run_Options options;
    options.env = {{"PETAL_HOME", (dir / "home").string()},
                   {"PETAL_AUDIO", "file"},
                   {"PETAL_AUDIO_PACE", "fast"},
                   {"PETAL_AUDIO_OUT", (dir / "tick.wav").string()},
                   {"ASAN_OPTIONS", "detect_leaks=1"}};
    if (c.out_to_file) options.out_file = out.string();
    if (c.err_to_file) options.err_file = err.string();
    if (!c.out_to_file) options.unread = Run_Options::Unread::out;
    if (!c.err_to_file) options.unread = Run_Options::Unread::err;
    options.timeout_seconds = 120;
    Ruru_Process run({"--srate16000", "--out1", program.string()}, options);
    // The files are complete while a pipe still waits for its reader: the
    // last line is in standard error's file, or standard output's file has
    // the last report.
    const fs::path complete = c.err_to_file ? err : out;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto is_complete = [&] {
        const Shown s = shown(read_file(complete));
        return c.err_to_file ? s.events.find("last\n") != std::string::npos : s.reports >= size_t(k_ticks);
    };
    while (!is_complete() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    run.read_unread();
    const Run_Result r = run.finish();
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0) << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);

    const Shown out_shown = shown(c.out_to_file ? read_file(out) : r.out);
    const Shown err_shown = c.one_file ? out_shown : shown(c.err_to_file ? read_file(err) : r.err);
    if (c.one_file) {
        EXPECT_EQ(where_they_part(out_shown.events, every_tick(true, true)), "");
    } else {
        if (c.out_to_file) {
            EXPECT_EQ(where_they_part(out_shown.events, every_tick(false, true)), "");
        }
        if (c.err_to_file) {
            EXPECT_EQ(where_they_part(err_shown.events, every_tick(true, false)), "");
        }
    }
    // A file loses nothing, so nothing is counted for it; a pipe's lost
    // lines are counted as its own stream's, all of them.
    EXPECT_EQ(err_shown.out_not_shown + out_shown.reports * k_report_lines, k_ticks * k_report_lines);
    const bool last_shown = err_shown.events.find("last\n") != std::string::npos;
    EXPECT_EQ(err_shown.err_not_shown + err_shown.prints + (last_shown ? 1 : 0), size_t(k_ticks) + 1);
    if (c.out_to_file) {
        EXPECT_EQ(err_shown.out_not_shown, 0u);
    }
    if (c.err_to_file) {
        EXPECT_EQ(err_shown.err_not_shown, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, RuruStreamsToFiles,
                         testing::Values(Streams_Case{"BothToOneFile", true, true, true},
                                         Streams_Case{"EachToItsOwnFile", true, true, false},
                                         Streams_Case{"ErrorToAFileOutputToAPipeNobodyReadsYet", false, true, false},
                                         Streams_Case{"OutputToAFileErrorToAPipeNobodyReadsYet", true, false, false}),
                         [](const testing::TestParamInfo<Streams_Case>& info) { return std::string(info.param.name); });

} // namespace
