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

class HostSignals : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("RURU_TEST_TMP");
        dir = fs::path(tmp && *tmp ? tmp : "/tmp/ruru-tests") / "host_signals" / std::to_string(GetParam());
        fs::remove_all(dir);
        fs::create_directories(dir / "home");
    }

    // The application, headless with the engine, for as long as it is let
    // run; its output goes to out.txt.
    pid_t start()
    {
        const std::string command = "cd " + dir.string() + " && PETAL_HOME=" + (dir / "home").string() + " exec " +
                                    HOST_EXE + " --headless --frames 1000000 --trace trace.txt >out.txt 2>&1";
        pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }

    fs::path dir;
};

TEST_P(HostSignals, EndTheApplicationCleanly)
{
    const int sig = GetParam();
    const pid_t pid = start();
    ASSERT_GT(pid, 0);
    const fs::path tmpPrograms = dir / "home" / "tmp";
    const bool ready = waitFor([&] { return readFile(dir / "trace.txt").find(" ready\n") != std::string::npos; }, 120);
    int status = 0;
    if (!ready) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        if (readFile(dir / "out.txt").find("surfaceless") != std::string::npos)
            SKIP_WITHOUT_SET_UP("offscreen OpenGL ES");
        FAIL() << "the engine never got ready: " << readFile(dir / "out.txt");
    }
    EXPECT_FALSE(fs::is_empty(tmpPrograms)) << "the engine runs its deciphered programs";
    ASSERT_EQ(kill(pid, sig), 0);
    const bool ended = waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 60);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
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
    // The trace is opened before the song is read.
    ASSERT_TRUE(waitFor([&] { return fs::exists(dir / "trace.txt"); }, 60));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    const bool ended = waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 20);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    const std::string out = readFile(dir / "out.txt");
    if (out.find("surfaceless") != std::string::npos)
        SKIP_WITHOUT_SET_UP("offscreen OpenGL ES");
    ASSERT_TRUE(ended) << "the signal waited for the song: " << out;
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << out;
    EXPECT_EQ(out, "") << "the stopped reading is no error to tell";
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
