// The figure an array's memory check compares its price with: what the
// engine can still get now. Without a limit of its own that is the
// machine's memory available now, not all it has; under a limit, what the
// limit leaves beside what the process already holds of it. Each case is
// read in a child process, which may lower its limits.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "memory_figures.h"
#include "ruru_alloc.h"

namespace {

struct Limit_Case {
    const char* name;
    int resource;    // -1: none of the process's own
    int statm_field; // what the limit counts in use
};

void PrintTo(const Limit_Case& c, std::ostream* os) { *os << c.name; }

struct Reading {
    unsigned long long expected = 0, figure = 0;
};

// In a child: the limit set to leave 256 MiB beside what it holds; what
// should be left, and the engine's figure.
Reading read_in_a_child(const Limit_Case& c)
{
    int ends[2];
    if (pipe(ends) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        Reading r;
        if (c.resource < 0) {
            r.expected = meminfo_bytes("MemAvailable");
        } else {
            const unsigned long long used = statm_bytes("self", c.statm_field);
            const rlimit limit{used + 256 * k_mib, RLIM_INFINITY};
            if (setrlimit(c.resource, &limit) != 0) _exit(1);
            r.expected = 256 * k_mib;
        }
        r.figure = rr_memory_available();
        _exit(write(ends[1], &r, sizeof r) == sizeof r ? 0 : 1);
    }
    close(ends[1]);
    Reading r;
    const bool got = read(ends[0], &r, sizeof r) == sizeof r;
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return got && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? r : Reading{};
}

class MemoryAvailable : public testing::TestWithParam<Limit_Case> {};

// The figure is what is left, give or take what changed between the two
// readings and what the heap keeps free for reuse (a few MiB here).
TEST_P(MemoryAvailable, IsWhatTheProcessCanStillGet)
{
    const Reading r = read_in_a_child(GetParam());
    ASSERT_GT(r.expected, 0u) << "the child did not read";
    EXPECT_GE(r.figure + 64 * k_mib, r.expected) << r.figure / k_mib << " MiB, " << r.expected / k_mib << " left";
    EXPECT_LE(r.figure, r.expected + 128 * k_mib) << r.figure / k_mib << " MiB, " << r.expected / k_mib << " left";
}

INSTANTIATE_TEST_SUITE_P(Limits, MemoryAvailable,
                         testing::Values(Limit_Case{"TheMachinesFreeMemory", -1, 0},
                                         Limit_Case{"AddressSpace", RLIMIT_AS, 0},
                                         Limit_Case{"DataSize", RLIMIT_DATA, 5}),
                         [](const testing::TestParamInfo<Limit_Case>& info) { return std::string(info.param.name); });

} // namespace
