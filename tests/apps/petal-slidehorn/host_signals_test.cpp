// A termination signal ends the application as a closed window does: the
// engine stops, the preferences are saved, the deciphered engine programs
// leave the documents folder, the trace is complete, and the status is the
// one a shell reports for that signal. (The engine inside the application
// installs no signal handlers of its own.)
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "run_command.h"
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include "set_up_skip.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool waitFor(const std::function<bool()>& done, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The application in `dir`, headless with the engine and its documents
// folder in dir/home, for as long as it is let run; its output goes to
// out.txt.
pid_t startApp(const fs::path& dir)
{
    const std::string command = "cd " + dir.string() +
                                " && LSAN_OPTIONS=print_suppressions=0 PETAL_HOME=" + (dir / "home").string() +
                                " exec " + HOST_EXE + " --headless --frames 1000000 --trace trace.txt >out.txt 2>&1";
    pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Whether the run ended within `seconds` (else it is killed); its status.
bool awaitEnd(pid_t pid, int& status, double seconds)
{
    if (waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds))
        return true;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
}

constexpr const char* kNoOpenGL = "no offscreen OpenGL ES";

// Waits for the run's "ready": empty once it came, else why not (kNoOpenGL
// where the machine cannot draw offscreen), the run then killed.
std::string awaitReady(pid_t pid, const fs::path& dir)
{
    if (waitFor([&] { return readFile(dir / "trace.txt").find(" ready\n") != std::string::npos; }, 120))
        return "";
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    const std::string out = readFile(dir / "out.txt");
    return out.find("surfaceless") != std::string::npos ? kNoOpenGL : "the engine never got ready: " + out;
}

class HostSignals : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("RURU_TEST_TMP");
        dir = fs::path(tmp && *tmp ? tmp : "/tmp/ruru-tests") / "host_signals" / std::to_string(GetParam());
        fs::remove_all(dir);
        fs::create_directories(dir / "home");
    }

    fs::path dir;
};

TEST_P(HostSignals, EndTheApplicationCleanly)
{
    const int sig = GetParam();
    const pid_t pid = startApp(dir);
    ASSERT_GT(pid, 0);
    const fs::path tmpPrograms = dir / "home" / "tmp";
    const std::string notReady = awaitReady(pid, dir);
    if (notReady == kNoOpenGL)
        SKIP_WITHOUT_SET_UP("offscreen OpenGL ES");
    ASSERT_EQ(notReady, "");
    int status = 0;
    EXPECT_FALSE(fs::is_empty(tmpPrograms)) << "the engine runs its deciphered programs";
    ASSERT_EQ(kill(pid, sig), 0);
    const bool ended = awaitEnd(pid, status, 60);
    const std::string out = readFile(dir / "out.txt");
    ASSERT_TRUE(ended) << "still running after the signal: " << out;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ": " << out;
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig) << out;
    EXPECT_EQ(out.find("without sound"), std::string::npos) << out;
    const std::string trace = readFile(dir / "trace.txt");
    EXPECT_GE(trace.size(), 12u);
    EXPECT_EQ(trace.substr(trace.size() - std::min<size_t>(trace.size(), 12)).find(" terminated\n"), 0u)
        << "the trace ends with the shutdown: " << trace.substr(trace.size() - std::min<size_t>(trace.size(), 200));
    EXPECT_TRUE(!fs::exists(tmpPrograms) || fs::is_empty(tmpPrograms)) << "deciphered programs left behind";
    EXPECT_TRUE(fs::exists(dir / "home" / "appPrefs.plist"));
}

INSTANTIATE_TEST_SUITE_P(Termination, HostSignals, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) {
                             return info.param == SIGINT ? "Interrupt" : info.param == SIGTERM ? "Terminate" : "HangUp";
                         });

// Whether `sig` is still waiting for the process to take it.
bool signalPending(pid_t pid, int sig)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigPnd:", 0) != 0 && line.rfind("ShdPnd:", 0) != 0)
            continue;
        if ((std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1)
            return true;
    }
    return false;
}

// A file as an earlier run killed outright left it, an hour ago.
void leaveFromAnEarlierRun(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "<?xml version=\"1.0\"";
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

// A second signal while the shutdown runs ends the process at once, by
// that signal, and still leaves no deciphered program and no half-written
// file, and the preferences in place. A start removes what an earlier run
// killed outright left behind, but not a file written just now (another
// process of the same folder may be writing it).
TEST(HostSignalsTwice, ASecondSignalLeavesNoProgramsAndKeepsThePreferences)
{
    const char* tmp = std::getenv("RURU_TEST_TMP");
    const fs::path dir = fs::path(tmp && *tmp ? tmp : "/tmp/ruru-tests") / "host_signals" / "twice";
    fs::remove_all(dir);
    const fs::path home = dir / "home";
    const fs::path leftovers[] = {home / "appPrefs.plist.Ab12Cd", home / "tmp" / "temp.Xy34Zw",
                                  home / "lists" / "newsongs.plist.Qq11Rr"};
    for (const fs::path& path : leftovers)
        leaveFromAnEarlierRun(path);
    std::ofstream(home / "userDefaults.plist.Now123") << "<?xml";
    const pid_t pid = startApp(dir);
    ASSERT_GT(pid, 0);
    const std::string notReady = awaitReady(pid, dir);
    if (notReady == kNoOpenGL)
        SKIP_WITHOUT_SET_UP("offscreen OpenGL ES");
    ASSERT_EQ(notReady, "");
    for (const fs::path& path : leftovers)
        EXPECT_FALSE(fs::exists(path)) << path << " left from an earlier run";
    EXPECT_TRUE(fs::exists(home / "userDefaults.plist.Now123")) << "a file written just now was removed";
    EXPECT_FALSE(fs::is_empty(home / "tmp")) << "the engine runs its deciphered programs";

    // The second signal once the first has been taken: two at once would be one.
    int status = 0;
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ASSERT_TRUE(waitFor([&] { return !signalPending(pid, SIGTERM); }, 20));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    const bool ended = awaitEnd(pid, status, 60);
    const std::string out = readFile(dir / "out.txt");
    ASSERT_TRUE(ended) << "still running after two signals: " << out;
    // At once: the trace never reached the shutdown's end.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << out;
    EXPECT_EQ(readFile(dir / "trace.txt").find(" terminated\n"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(home / "tmp")) << "deciphered programs left behind";
    EXPECT_TRUE(fs::is_regular_file(home / "appPrefs.plist")) << "the preferences are missing";
    fs::remove(home / "userDefaults.plist.Now123");
    for (const fs::directory_entry& entry : fs::directory_iterator(home))
        EXPECT_EQ(entry.path().filename().string().find(".plist."), std::string::npos)
            << entry.path() << " left half-written";
}

// A long --song file is read while the run goes on: a signal that comes
// meanwhile ends the run at once, as at any other time, instead of after
// the reading (a 42 MB song of 1.3 million notes).
TEST(HostSignalsSong, ASignalWhileALongSongIsReadEndsTheRunAtOnce)
{
    const char* tmp = std::getenv("RURU_TEST_TMP");
    const fs::path dir = fs::path(tmp && *tmp ? tmp : "/tmp/ruru-tests") / "host_signals" / "long_song";
    fs::remove_all(dir);
    fs::create_directories(dir / "home");
    {
        std::ofstream song(dir / "long.json");
        song << R"({"header": {"bpm": 120, "root": 60}, "body": [{"frames": [)";
        for (int i = 0; i < 1300000; ++i)
            song << (i ? "," : "") << R"({"po": )" << i % 12 << R"(, "to": 0.03125, "d": 0.03125})";
        song << "]}]}";
    }
    const std::string command = "cd " + dir.string() + " && LSAN_OPTIONS=print_suppressions=0 PETAL_HOME=" +
                                (dir / "home").string() + " exec " + HOST_EXE + " --headless --song long.json --frames 1000000 --trace trace.txt " +
                                ">out.txt 2>&1";
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    // The trace is opened just before the song's reading starts. The signal
    // is heard once the launch is over (on a loaded machine, a minute
    // later), still long before the song would have been read.
    ASSERT_TRUE(waitFor([&] { return fs::exists(dir / "trace.txt"); }, 60));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    const bool ended = awaitEnd(pid, status, 150);
    const std::string out = readFile(dir / "out.txt");
    if (out.find("surfaceless") != std::string::npos)
        SKIP_WITHOUT_SET_UP("offscreen OpenGL ES");
    ASSERT_TRUE(ended) << "the signal waited for the song: " << out;
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << out;
    EXPECT_EQ(out, "") << "the stopped reading is no error to tell";
    EXPECT_NE(readFile(dir / "trace.txt").find(" song reading stopped "), std::string::npos)
        << "the run waited for the song to be read";
}

// In a window the same: SDL's own handlers are not in the way.
TEST(HostSignalsWindow, TerminateUnderXvfbEndsCleanly)
{
    if (run("command -v xvfb-run").status != 0)
        SKIP_WITHOUT_SET_UP("xvfb-run");
    const char* tmp = std::getenv("RURU_TEST_TMP");
    const fs::path dir = fs::path(tmp && *tmp ? tmp : "/tmp/ruru-tests") / "host_signals" / "window";
    fs::remove_all(dir);
    fs::create_directories(dir / "home");
    std::ofstream(dir / "run.sh") << "PETAL_HOME=" << (dir / "home").string() << " " << HOST_EXE
                                  << " --trace trace.txt >out.txt 2>&1 &\n"
                                     "pid=$!\n"
                                     "for i in $(seq 1 1200); do grep -q ' ready' trace.txt 2>/dev/null && break; "
                                     "sleep 0.1; done\n"
                                     "kill -TERM $pid\n"
                                     "wait $pid\n"
                                     "echo \"status $?\"\n";
    Outcome r = run("cd " + dir.string() + " && xvfb-run -a -s '-screen 0 640x960x24' sh run.sh");
    const std::string out = readFile(dir / "out.txt");
    EXPECT_NE(r.out.find("status 143"), std::string::npos) << r.out << out;
    const std::string trace = readFile(dir / "trace.txt");
    EXPECT_NE(trace.find(" ready\n"), std::string::npos) << out;
    EXPECT_EQ(trace.rfind(" terminated\n"), trace.size() - 12) << out;
    EXPECT_TRUE(!fs::exists(dir / "home" / "tmp") || fs::is_empty(dir / "home" / "tmp"));
}

} // namespace
