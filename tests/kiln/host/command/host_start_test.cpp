// The start-up in this process: programs compiled and sporked in order,
// settings that reach the machine, and the ways the engine ends.
#include <signal.h>

#include <atomic>

#include "host_fixture.h"

// A failed allocation must come back as null for the out-of-memory case
// (beside the option every program of the build has).
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0:allocator_may_return_null=1"; }
#endif
#if defined(__SANITIZE_THREAD__)
// The ThreadSanitizer runtime looks this function up by its unmangled name at start-up, hence
// extern "C". Without the option an impossibly large request would abort the whole test process
// instead of returning null.
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

bool ends_with(const std::string& s, const std::string& tail)
{
    // The size test must come first: with a tail longer than s the unsigned subtraction would wrap
    // and compare would throw. For "x/a.rr" and "a.rr" the comparison starts at 6 - 4 = 2.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A count applies to the next program only: -3 gives a.rr ids 1 to 3, b.rr then runs once as id 4,
// and --2 gives the second a.rr ids 5 and 6. Each program is compiled once however many shreds it
// gets, so three compiles make six shreds.
TEST_F(HostTest, ProgramsAreSporkedInCommandLineOrderWithTheirCountsAndArguments)
{
    compiler.programs["a.rr"] = [] { return record_and_end("a.rr"); };
    compiler.programs["b.rr"] = [] { return record_and_end("b.rr"); };
    Host_Result r = run({"--silent", "-3", "a.rr", "b.rr:1:abc", "--2", "a.rr"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(compiler.compiled, (std::vector<std::string>{"a.rr", "b.rr", "a.rr"}));
    // This has to be an ASSERT, because the checks below index up to element 5 and would read past
    // the end of a shorter vector.
    ASSERT_EQ(shreds_seen().size(), 6u);
    for (t_RRUINT i = 0; i < 6; i++) EXPECT_EQ(shreds_seen()[i].id, i + 1);
    // Index 3 is left out because it is b.rr's single shred, the one that carries arguments.
    for (int i : {0, 1, 2, 4, 5}) {
        EXPECT_TRUE(ends_with(shreds_seen()[i].name, "a.rr")) << shreds_seen()[i].name;
        EXPECT_TRUE(shreds_seen()[i].args.empty());
    }
    EXPECT_TRUE(ends_with(shreds_seen()[3].name, "b.rr:1:abc")) << shreds_seen()[3].name;
    EXPECT_EQ(shreds_seen()[3].args, (std::vector<std::string>{"1", "abc"}));
    EXPECT_TRUE(compiler.parser_reset);
    EXPECT_EQ(g_vm, nullptr);
    EXPECT_EQ(g_t_dac, nullptr) << "the compiler is shut down after the machine";
}

TEST_F(HostTest, CompilerSettingsFollowTheCommandLine)
{
    compiler.programs["a.rr"] = [] { return record_and_end("a.rr"); };
    Host_Result r = run({"-s", "--auto", "--deprecate:ignore", "--dump", "a.rr", "-d", "a.rr", "+d"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Off at start-up, then each dump option in order as pass 2 meets it.
    EXPECT_EQ(compiler.dumps, (std::vector<bool>{false, true, false, true}));
    // The test compiler starts with false here and -1 for deprecate, so both checks pass only if
    // the host really called the setters.
    EXPECT_TRUE(compiler.auto_depend);
    EXPECT_EQ(compiler.deprecate, 2);
}

TEST_F(HostTest, AFailedCompileEndsTheStartUpBeforeTheMachineRuns)
{
    compiler.programs["a.rr"] = [] { return record_and_end("a.rr"); };
    Host_Result r = run({"-s", "a.rr", "missing.rr", "a.rr"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("[missing.rr]: no such test program"), std::string::npos) << r.err;
    // The test compiler notes a name before looking it up, so the missing program is listed too.
    // The second a.rr is absent because the start-up stopped at the failure.
    EXPECT_EQ(compiler.compiled, (std::vector<std::string>{"a.rr", "missing.rr"}));
    EXPECT_TRUE(shreds_seen().empty()) << "the sporked program never ran";
    EXPECT_EQ(g_vm, nullptr);
    EXPECT_EQ(g_t_dac, nullptr);
}

TEST_F(HostTest, AProgramWhoseShredCannotStartEndsTheStartUpWithStatus1)
{
    // Its stacks cannot be had (a memory limit below what a shred needs).
    compiler.programs["a.rr"] = [] { return record_and_end("a.rr"); };
    // Only stack allocations are refused, so the compile itself succeeds and the failure comes
    // when the shred is set up.
    g_alloc_fails = [](rr_alloc_site site) { return site == rr_alloc_stack; };
    Host_Result r = run({"--silent", "a.rr"});
    // The hook is global, so it is cleared straight after the run, before any check, and cannot
    // fail allocations in later tests.
    g_alloc_fails = nullptr;
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("[ruru](VM): OutOfMemory: while allocating stack 'memory'\n"), std::string::npos) << r.err;
    EXPECT_TRUE(shreds_seen().empty());
    EXPECT_EQ(g_vm, nullptr);
}

TEST_F(HostTest, AFailedCompilerStartEndsWithItsMessage)
{
    compiler.fail_initialize = true;
    Host_Result r = run({"-s", "a.rr"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("[ruru]: error initializing compiler...\n"), std::string::npos) << r.err;
    EXPECT_EQ(g_vm, nullptr);
}

TEST_F(HostTest, TheEngineCompilerIsUsedWhenNoneIsInstalledAndRefusesAMissingFile)
{
    // Undoes what the fixture's SetUp installed, so that the run falls back on the engine's own
    // compiler.
    ruru_set_host_compiler(nullptr);
    Host_Result r = run({"-s", "no_such_program.rr"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("[no_such_program.rr]: no such file or directory"), std::string::npos) << r.err;
    EXPECT_EQ(g_vm, nullptr);
}

// --- how the engine ends ----------------------------------------------------


TEST_F(HostEndTest, InterruptInsideARunningShredStopsTheMachineAndTheHostFreesIt)
{
    // Static, so that the nested lambdas can reach it without a capture. The engine's thread
    // writes it and the test's thread reads it after the run.
    static std::atomic<bool> machine_alive_after_handler{false};
    compiler.programs["int.rr"] = [] {
        return step_then_loop("int.rr", [](Ruru_VM* vm, Ruru_VM_Shred*) {
            raise(SIGINT); // runs the handler on this thread, inside the machine
            // raise returns only once the handler has finished, so this line sees its effect: the
            // machine has stopped running but is still the global one.
            machine_alive_after_handler = g_vm == vm && !vm->is_running();
        });
    };
    Host_Result r = run({"-s", "int.rr"});
    // An interrupt ends with status 2, while the kill messages in the tests below end with status
    // 1.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("[ruru]: cleaning up...\n"), std::string::npos) << r.err;
    EXPECT_TRUE(machine_alive_after_handler) << "the handler only stops the machine";
    EXPECT_EQ(g_vm, nullptr);
}

TEST_F(HostEndTest, KillMessageFromAShredEndsTheEngineWithStatus1AndTheProcessGoesOn)
{
    compiler.programs["kill.rr"] = [] {
        return step_then_loop("kill.rr", [](Ruru_VM* vm, Ruru_VM_Shred*) {
            auto* msg = new Ruru_Msg;
            msg->type = MSG_TYPE_KILL;
            // The message is processed at once on the machine's own thread, from inside a running
            // shred, unlike the next test, which queues it from outside.
            vm->process_msg(msg);
        });
    };
    Host_Result r = run({"-s", "-v5", "kill.rr"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("[ruru](VM): KILL received...."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("detaching all resources..."), std::string::npos);
    EXPECT_EQ(g_vm, nullptr);
}

TEST_F(HostEndTest, KillMessageQueuedFromAnotherThreadEndsALoopingEngine)
{
    static std::atomic<Ruru_VM*> running{nullptr};
    // The static outlives one execution of the test. When tests are repeated in one process, a
    // pointer left from the previous run would send the message to a machine that is gone.
    running = nullptr;
    compiler.programs["loop.rr"] = [] {
        return step_then_loop("loop.rr", [](Ruru_VM* vm, Ruru_VM_Shred*) { running = vm; });
    };
    // Started before run(), which blocks until the engine ends. The thread yields until the
    // shred's first step publishes its machine, then queues the message. The program loops for
    // ever, so it would not end by itself.
    std::thread killer([] {
        Ruru_VM* vm = nullptr;
        while (!(vm = running.load())) std::this_thread::yield();
        auto* msg = new Ruru_Msg;
        msg->type = MSG_TYPE_KILL;
        vm->queue_msg(msg, 1);
    });
    Host_Result r = run({"--silent", "loop.rr"});
    // Joined before the checks, since destroying a thread that is still joinable terminates the
    // process.
    killer.join();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("[ruru](VM): KILL received...."), std::string::npos) << r.err;
}

TEST_F(HostEndTest, OutOfMemoryEndsTheEngineAndTheAllocationReturnsNull)
{
    // Starts as a non-null marker, so that a null afterwards proves the allocation was tried and
    // returned, not that the step never ran.
    static void* block = reinterpret_cast<void*>(1);
    compiler.programs["oom.rr"] = [] {
        // 2 to the power 62 bytes is more than a 64-bit process can address, so the request fails
        // on any machine. The cast matters: shifting a plain int by 62 is undefined.
        return step_then_loop("oom.rr", [](Ruru_VM*, Ruru_VM_Shred*) { block = checked_malloc(size_t(1) << 62); });
    };
    Host_Result r = run({"-s", "oom.rr"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(block, nullptr);
    EXPECT_NE(r.err.find("out of memory!"), std::string::npos) << r.err;
}

// --- derived settings ---------------------------------------------------------

struct Priority_Row {
    std::vector<std::string> args;
    t_RRINT priority;
};

// GoogleTest finds this by argument lookup and shows a row as its options, where it would
// otherwise dump the raw bytes.
void PrintTo(const Priority_Row& row, std::ostream* os)
{
    for (const std::string& a : row.args) *os << a << ' ';
}

class HostPriority : public HostTest, public testing::WithParamInterface<Priority_Row> {};

TEST_P(HostPriority, TheMachineRunsAtThePriorityTheOptionsGive)
{
    compiler.programs["a.rr"] = [] { return record_and_end("a.rr"); };
    std::vector<std::string> args = GetParam().args;
    args.push_back("a.rr");
    run(args);
    // The value is a static member, so it can still be read after the machine has been freed. The
    // run's status is left out because only the chosen priority matters here.
    EXPECT_EQ(Ruru_VM::our_priority, GetParam().priority);
}

// With no level given the priority is 60, or 0x7fffffff under --silent, with or without
// --blocking. An explicit level wins over silent mode whichever comes first, as the last two rows
// show.
INSTANTIATE_TEST_SUITE_P(Rows, HostPriority,
                         testing::Values(Priority_Row{{}, 60}, Priority_Row{{"--callback"}, 60},
                                         Priority_Row{{"--silent"}, 0x7fffffff},
                                         Priority_Row{{"--silent", "--blocking"}, 0x7fffffff},
                                         Priority_Row{{"--level7"}, 7}, Priority_Row{{"-s", "--level-3"}, -3},
                                         Priority_Row{{"--level12", "--silent"}, 12}));

// A level the scheduler cannot accept at all stops the engine before any shred runs, whereas the
// valid level in the next test costs at most a warning.
TEST_F(HostTest, APriorityOutsideTheRealTimeRangeIsAnError)
{
    compiler.programs["a.rr"] = [] { return record_and_end("a.rr"); };
    Host_Result r = run({"-s", "--level500", "a.rr"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("[ruru]: could not set new scheduling parameters\n"), std::string::npos) << r.err;
    EXPECT_TRUE(shreds_seen().empty());
}

TEST_F(HostTest, ARefusedRealTimePriorityLeavesOneWarningAndTheEngineRuns)
{
    compiler.programs["a.rr"] = [] { return record_and_end("a.rr"); };
    Host_Result r = run({"-s", "--level10", "-v4", "a.rr"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(shreds_seen().size(), 1u);
    bool privileged = geteuid() == 0;
    // Compares two truths, so it checks both ways: an ordinary user must get the warning and root
    // must not.
    EXPECT_EQ(r.err.find("real-time priority 10 refused") != std::string::npos, !privileged) << r.err;
}

struct Watchdog_Row {
    std::vector<std::string> args;
    bool on;
    // Compared only when the watchdog is on; the rows that turn it off hold a 0 that is not
    // checked.
    double timeout;
};

void PrintTo(const Watchdog_Row& row, std::ostream* os)
{
    for (const std::string& a : row.args) *os << a << ' ';
}

class HostWatchdog : public HostTest, public testing::WithParamInterface<Watchdog_Row> {};

TEST_P(HostWatchdog, WatchdogSettings)
{
    compiler.programs["a.rr"] = [] { return record_and_end("a.rr"); };
    std::vector<std::string> args = GetParam().args;
    args.push_back("-s");
    args.push_back("a.rr");
    EXPECT_EQ(run(args).status, 0);
    EXPECT_EQ(g_do_watchdog, GetParam().on);
    if (GetParam().on) {
        EXPECT_DOUBLE_EQ(g_watchdog_timeout, GetParam().timeout);
    }
}

// A missing, zero or negative number gives the default of 0.5, while 0.25 is taken as written. A
// later --nowatchdog cancels an earlier --watchdog.
INSTANTIATE_TEST_SUITE_P(Rows, HostWatchdog,
                         testing::Values(Watchdog_Row{{}, false, 0}, Watchdog_Row{{"--watchdog"}, true, 0.5},
                                         Watchdog_Row{{"--watchdog0"}, true, 0.5},
                                         Watchdog_Row{{"--watchdog0.25"}, true, 0.25},
                                         Watchdog_Row{{"--watchdog-1"}, true, 0.5},
                                         Watchdog_Row{{"--watchdog0.2", "--nowatchdog"}, false, 0}));

TEST(HostOptionNumber, LeadingDigitsWithAnOptionalSign)
{
    struct Row {
        const char* text;
        t_RRINT value;
    };
    // Reading stops at the first character that is not a digit, so "12ab3" gives 12 and text
    // without leading digits gives 0. Leading spaces are not skipped, which makes " 5" zero.
    // Values too large are held at the 32-bit limits; the lowest is written as a subtraction
    // because 2147483648 does not fit an int.
    for (Row row : {Row{"", 0}, Row{"x", 0}, Row{"256", 256}, Row{"-3", -3}, Row{"+7k", 7}, Row{"12ab3", 12},
                    Row{"2147483647", 2147483647}, Row{"99999999999", 2147483647},
                    Row{"-99999999999", -2147483647 - 1}, Row{" 5", 0}})
        EXPECT_EQ(rr_option_number(row.text), row.value) << row.text;
}

} // namespace
