// Runs the current test case again in a process of its own, for cases that
// do what a process does once: an engine run registers the application's
// engine classes, and the process's registry takes its registerers once, as
// the application starts one engine in its life. So every case, and every
// repetition of one (--gtest_repeat), starts its engine in a fresh process,
// also when several cases share one test executable.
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

// In the test's own process: runs the case in a child (the same executable,
// filtered to this case, its output passed through), waits at most
// `seconds` for it, fails the case unless the child passed, and returns
// true: the caller's body returns at once. In that child: returns false,
// and the caller's body runs there.
inline bool ran_in_a_process_of_its_own(int seconds = 600)
{
    static const std::string kMark = "RURU_TEST_OWN_PROCESS";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->test_suite_name()) + "." + info->name();
    if (const char* mark = std::getenv(kMark.c_str()); mark && name == mark) return false;

    std::vector<std::string> args = {"/proc/self/exe", "--gtest_filter=" + name, "--gtest_repeat=1"};
    std::vector<std::string> env = {kMark + "=" + name};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind(kMark + "=", 0) != 0) env.push_back(*e);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = -1;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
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
