// What the ruru command shows on its console and in the log file: the audio
// layer's set-up lines only when asked for, printed lines of any length
// whole, and an idle fake-time machine that sleeps instead of spinning.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "subprocess.h"

namespace fs = std::filesystem;

namespace {

fs::path temp_dir(const std::string& leaf)
{
    const char* tmp = std::getenv("RURU_TEST_TMP");
    fs::path dir = fs::path(tmp && *tmp ? tmp : "/tmp/ruru-tests") / "console" / leaf;
    fs::remove_all(dir);
    // The log folder exists, as after a first run, so that the log's own
    // note about creating it does not show.
    fs::create_directories(dir / "log");
    return dir;
}

fs::path write_program(const fs::path& dir, const std::string& text)
{
    fs::path path = dir / "program.rr";
    std::ofstream(path) << text;
    return path;
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A run with its own documents folder, so that its log file is its own.
Run_Result run_in(const fs::path& home, const std::vector<std::string>& args)
{
    Run_Options options;
    options.env = {{"PETAL_HOME", home.string()}, {"PETAL_AUDIO", "file"}, {"PETAL_AUDIO_PACE", "fast"},
                   {"ASAN_OPTIONS", "detect_leaks=1"}};
    return run_ruru(args, options);
}

size_t count_of(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

const char* const kSetupLines[] = {"TQALL: warning: unknown route", "using hardware model", "route = '"};

struct Quiet_Row {
    const char* name;
    std::vector<std::string> options;
    bool on_console;
};

void PrintTo(const Quiet_Row& row, std::ostream* os) { *os << row.name; }

class RuruAudioSetupLines : public testing::TestWithParam<Quiet_Row> {};

// The default level shows what the program prints and nothing else; the
// audio layer's configuration shows from -v2 up, and the log file always
// has it, each line once for the one configuration.
TEST_P(RuruAudioSetupLines, ReachTheConsoleOnlyWhenAskedAndTheLogAlways)
{
    const Quiet_Row& row = GetParam();
    fs::path dir = temp_dir(row.name);
    fs::path program = write_program(dir, "<<< \"hello\" >>>;\n");
    std::vector<std::string> args = row.options;
    args.push_back(program.string());
    Run_Result r = run_in(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("\"hello\" : (string)\n"), std::string::npos) << r.err;
    if (!row.on_console) {
        EXPECT_EQ(r.err, "\"hello\" : (string)\n");
    }
    const std::string log = read_file(dir / "log" / "current.log");
    for (const char* line : kSetupLines) {
        EXPECT_EQ(count_of(r.err, line), row.on_console ? 1u : 0u) << line << "\n" << r.err;
        EXPECT_EQ(count_of(log, line), 1u) << line << "\n" << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, RuruAudioSetupLines,
                         testing::Values(Quiet_Row{"silent", {"--silent"}, false},
                                         Quiet_Row{"silent_v1", {"--silent", "-v1"}, false},
                                         Quiet_Row{"silent_v2", {"--silent", "-v2"}, true}),
                         [](const testing::TestParamInfo<Quiet_Row>& info) { return std::string(info.param.name); });

// An error that stops audio shows at the default level.
TEST(RuruAudioErrors, ShowAtTheDefaultLevel)
{
    Run_Options options;
    options.env = {{"PETAL_AUDIO", "sdl"}, {"SDL_AUDIODRIVER", "no-such-driver"}};
    Run_Result r = run_ruru({"--loop"}, options);
    EXPECT_NE(r.err.find("couldn't start audio unit...\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("using hardware model"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 1);
}

// No printed text is lost: a line of well over a thousand characters, far
// longer than the log's first line buffer, reaches the console and the log
// file whole, alone and in a list.
TEST(RuruLongLines, ReachTheConsoleAndTheLogWhole)
{
    fs::path dir = temp_dir("long");
    std::string text;
    for (int i = 0; i < 150; i++) text += "word" + std::to_string(i) + ".";
    ASSERT_GT(text.size(), 1000u);
    fs::path program = write_program(dir, "\"" + text + "\" => string s;\n<<< s >>>;\n<<< s, s >>>;\n");
    Run_Result r = run_in(dir, {"--silent", program.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string single = "\"" + text + "\" : (string)\n";
    const std::string pair = text + " " + text + " \n";
    EXPECT_EQ(r.err, single + pair);
    const std::string log = read_file(dir / "log" / "current.log");
    EXPECT_NE(log.find(single), std::string::npos) << log;
    EXPECT_NE(log.find(pair), std::string::npos) << log;
}

// Processor time of a running process, in seconds.
double cpu_seconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; i++) {
        if (i == 14) utime = std::stoul(field);
        if (i == 15) stime = std::stoul(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Idle_Row {
    const char* name;
    const char* program; // empty: none, the machine loops with nothing to do
};

void PrintTo(const Idle_Row& row, std::ostream* os) { *os << row.name; }

class RuruIdleMachine : public testing::TestWithParam<Idle_Row> {};

// A fake-time machine with nothing due sleeps until a message or an event
// from another thread arrives, instead of taking a whole core; an interrupt
// still ends it.
TEST_P(RuruIdleMachine, SleepsAndStillEndsOnAnInterrupt)
{
    const Idle_Row& row = GetParam();
    fs::path dir = temp_dir(row.name);
    // At -v3 the machine says when it runs: the measure starts only then,
    // however long a loaded machine takes to compile and load libraries.
    std::vector<std::string> args = {"--silent", "--loop", "-v3"};
    if (*row.program) args.push_back(write_program(dir, row.program).string());

    pid_t pid = fork();
    if (pid == 0) {
        int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        int err_fd = open((dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err_fd, 2);
        setenv("PETAL_HOME", dir.c_str(), 1);
        setenv("ASAN_OPTIONS", "detect_leaks=1", 1);
        std::vector<char*> argv = {const_cast<char*>(RURU_EXE)};
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(RURU_EXE, argv.data());
        _exit(127);
    }
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (read_file(dir / "err.txt").find("virtual machine running") == std::string::npos &&
           std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double before = cpu_seconds(pid);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double idle = cpu_seconds(pid) - before;
    kill(pid, SIGINT);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    EXPECT_LT(idle, 0.5) << "processor seconds in two seconds of idling";
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), 2);
}

INSTANTIATE_TEST_SUITE_P(Machines, RuruIdleMachine,
                         testing::Values(Idle_Row{"nothing_to_do", ""},
                                         Idle_Row{"waiting_on_an_event", "Event e;\ne => now;\n"},
                                         Idle_Row{"sporked_waiters", "Event e;\nfun void w() { e => now; }\n"
                                                                     "spork ~ w(); spork ~ w();\ne => now;\n"}),
                         [](const testing::TestParamInfo<Idle_Row>& info) { return std::string(info.param.name); });

// Without the privilege for real-time scheduling the engine says so once,
// at the default level.
TEST(RuruPriority, ARefusedRealTimePriorityIsReportedOnce)
{
    Run_Options options;
    options.env = {{"PETAL_AUDIO", "sdl"}, {"SDL_AUDIODRIVER", "dummy"}};
    options.without_real_time_privilege = true;
    options.send_signal_after = "TQALL: RIO requested";
    Run_Result loud = run_ruru({"--loop", "--srate16000", "--out1", "--in1", "-v2"}, options);
    const std::string line = "real-time priority 60 refused (no privilege): running at normal priority...";
    ASSERT_NE(loud.err.find(line), std::string::npos) << loud.err;
    // Run for a while (the audio starts in a second, or ten on a loaded
    // machine), then stopped by the timeout.
    options.send_signal_after = "";
    options.timeout_seconds = 15;
    Run_Result quiet = run_ruru({"--loop", "--srate16000", "--out1", "--in1"}, options);
    EXPECT_EQ(count_of(quiet.err, line), 1u) << quiet.err;
}

} // namespace
