// The teardown bound, in child processes: a step that never ends ends the
// process after its bound, with the status given and a line naming the
// step; steps that each end in time never do, however long they take
// together.
#include "teardown_bound.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

struct Ended {
    bool exited = false;
    int status = -1;
    std::string said; // what the child wrote to standard error
};

// Runs `body` in a child whose standard error goes to a file; waits up to
// a minute for it to end (then kills it).
Ended inChild(const std::function<void()>& body)
{
    char path[] = "/tmp/teardown_bound.XXXXXX";
    const int fd = mkstemp(path);
    const pid_t child = fork();
    if (child == 0) {
        dup2(fd, STDERR_FILENO);
        body();
        _exit(0);
    }
    close(fd);
    Ended ended;
    int status = 0;
    bool reaped = false;
    for (int i = 0; i < 600 && !reaped; ++i) {
        reaped = waitpid(child, &status, WNOHANG) == child;
        if (!reaped)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!reaped) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    } else if (WIFEXITED(status)) {
        ended.exited = true;
        ended.status = WEXITSTATUS(status);
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    ended.said = text.str();
    unlink(path);
    return ended;
}

void sayOnStandardError(const std::string& line) { std::fprintf(stderr, "app: %s\n", line.c_str()); }

TEST(TeardownBound, AStepThatNeverEndsEndsTheProcessWithTheRunsStatus)
{
    const Ended ended = inChild([] {
        teardown_bound::begin("letting go", [] { return 7; }, sayOnStandardError, 0.3);
        teardown_bound::begin("closing the window", [] { return 9; }, sayOnStandardError, 5); // names the step only
        for (;;)
            pause();
    });
    ASSERT_TRUE(ended.exited) << "still running a minute on, or killed";
    EXPECT_EQ(ended.status, 7);
    EXPECT_EQ(ended.said, "app: the quit did not finish closing the window within 0.3 s (everything was saved "
                          "before it): ending without it\n");
}

TEST(TeardownBound, StepsThatEachEndInTimeAreNeverCutShort)
{
    const Ended ended = inChild([] {
        teardown_bound::begin("first", [] { return 7; }, sayOnStandardError, 2.0);
        for (int i = 0; i < 30; ++i) { // three seconds in all
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            teardown_bound::step("step " + std::to_string(i));
        }
        _exit(0);
    });
    ASSERT_TRUE(ended.exited);
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.said, "");
}

} // namespace
