// Runs the current test case again in a process of its own, for cases that
// do what a process does once: an engine run registers the application's
// engine classes (the process's registry takes its registerers once, and
// the program store remembers the files it wrote), and the application's
// start-up fills its process-wide services (the data manager, the user
// defaults, the log), as the application does once in its life. A case
// that is the first of its process (as ctest runs every case) runs where it
// is; any later one (a developer running a group, or --gtest_repeat) starts
// again in a fresh process, so that it sees what ctest sees.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// Counts the cases this process has started.
class CasesStarted : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { ++count; }
    int count = 0;
};

inline CasesStarted& cases_started()
{
    // Listening from before the first case (made while the cases register).
    static CasesStarted* cases = [] {
        auto* listener = new CasesStarted;
        ::testing::UnitTest::GetInstance()->listeners().Append(listener);
        return listener;
    }();
    return *cases;
}

// The environment and the folder the process started with: a case's own
// process does not inherit what the cases before it changed.
inline const std::vector<std::string>& starting_environment()
{
    static const std::vector<std::string> kept = [] {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.push_back(*e);
        return env;
    }();
    return kept;
}

inline const std::string& starting_folder()
{
    static const std::string kept = [] {
        char here[4096];
        return std::string(getcwd(here, sizeof here) ? here : ".");
    }();
    return kept;
}

inline const bool kOwnProcessReady = (cases_started(), starting_environment(), starting_folder(), true);

// In the test's own process, unless the case is the first it runs: runs the
// case in a child (the same executable, filtered to this case, its output
// passed through), waits at most `seconds` for it, fails the case unless the
// child passed, and returns true: the caller returns at once (a fixture's
// SetUp sets nothing up, the body tests nothing). Otherwise (the first case,
// or that child) returns false, and the caller goes on. A case may ask more
// than once (its fixture, then its body): the child runs once.
inline bool ran_in_a_process_of_its_own(int seconds = 600)
{
    static const std::string kMark = "RURU_TEST_OWN_PROCESS";
    static int asked_in_case = 0;
    static bool ran_elsewhere = false;
    if (asked_in_case == cases_started().count) return ran_elsewhere;
    asked_in_case = cases_started().count;
    ran_elsewhere = false;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->test_suite_name()) + "." + info->name();
    if (const char* mark = std::getenv(kMark.c_str()); mark && name == mark) return false;
    if (cases_started().count <= 1) return false;
    ran_elsewhere = true;

    std::vector<std::string> args = {"/proc/self/exe", "--gtest_filter=" + name, "--gtest_repeat=1"};
    std::vector<std::string> env = {kMark + "=" + name};
    for (const std::string& e : starting_environment())
        if (e.rfind(kMark + "=", 0) != 0) env.push_back(e);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, starting_folder().c_str());
    pid_t child = -1;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start the case's own process";
        return true;
    }
    // A child past its time is killed, and given a little more to end.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool killed = false;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > give_up) {
            if (killed) {
                ADD_FAILURE() << "the case's own process did not end even when killed";
                return true;
            }
            kill(child, SIGKILL);
            killed = true;
            give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (killed)
        ADD_FAILURE() << "the case's own process did not end within " << seconds << " s";
    else
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the case failed in its own process (status " << status << "), as reported above";
    return true;
}
