// The ruru command without a memory limit of its own, asked for an array
// that the machine's memory could hold but what is free of it now cannot:
// the array is refused at once with the out-of-memory line and the program
// goes on, rather than grow until the system ends the engine. A guard here
// ends a run whose memory grows well past what the program holds, so that
// a run that takes the array costs the machine a bounded amount.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "memory_figures.h"
#include "subprocess.h"
#include "test_dir.h"

namespace fs = std::filesystem;

// The program first holds 256 MiB of floats, which leaves that much less
// free; it then asks for floats halfway between what was free before less
// what it holds and all the machine's memory, at least 128 MiB from each.
TEST(RuruFreeMemory, AnArrayPastWhatIsFreeIsRefusedAtOnce)
{
    const unsigned long long total = meminfo_bytes("MemTotal"), available = meminfo_bytes("MemAvailable");
    ASSERT_GT(total, 0u);
    ASSERT_GT(available, 0u);
    const unsigned long long held = 256 * k_mib;
    const unsigned long long asked = (available - held + total) / 2;
    // Rows of at most 8 GiB of floats each.
    const unsigned long long rows = asked / (8ull << 30) + 1, columns = asked / 8 / rows;
    const fs::path dir = fresh_test_dir();
    std::ofstream(dir / "free_memory.rr") << "Std.atoi(me.arg(0)) => int held;\n"
                                             "Std.atoi(me.arg(1)) => int rows;\n"
                                             "Std.atoi(me.arg(2)) => int columns;\n"
                                             "float hold[held];\n"
                                             "fun void grab() { float m[rows][columns]; <<< \"never\" >>>; }\n"
                                             "spork ~ grab();\n"
                                             "1::samp => now;\n"
                                             "<<< \"goes on\", hold.size() >>>;\n";
    Run_Options options;
    options.cwd = dir.string();
    options.env = {{"PETAL_HOME", (dir / "home").string()}};
    options.timeout_seconds = 90;
    const std::string held_floats = std::to_string(held / 8);
    Ruru_Process run(
        {"--silent", "free_memory.rr:" + held_floats + ":" + std::to_string(rows) + ":" + std::to_string(columns)},
        options);
    ASSERT_GT(run.pid(), 0);
    // The guard: what the program holds, the engine and a sanitizer's
    // shadow of it, and a gigabyte.
    const unsigned long long guard = held + held / 8 + 1024 * k_mib;
    bool guarded = false;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!run.wait_for_err("goes on", 0.02) && std::chrono::steady_clock::now() < give_up) {
        const unsigned long long resident = statm_bytes(std::to_string(run.pid()), 1);
        if (resident == 0) break;
        if (resident > guard) {
            run.send(SIGKILL);
            guarded = true;
            break;
        }
    }
    const Run_Result r = run.finish();
    EXPECT_FALSE(guarded) << "the array was taken: its run grew past " << guard / k_mib << " MiB";
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string refused = "[ruru](VM): OutOfMemory: while allocating arrays...\n"
                                "[ruru](VM):     (note: in shred[id=2:spork~exp])\n";
    EXPECT_EQ(r.err, refused + "goes on " + held_floats + " \n")
        << "asked for " << asked / k_mib << " MiB with " << available / k_mib << " MiB free of " << total / k_mib;
}
