// The shared registry: values, callbacks, queue entries, registerers, and
// its use from two threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Tarvo_Integration.h"

namespace {

// Exercises the key registry from its callers' side: stores and reads, callbacks run by a store or
// by call_external, queue names, and registerers run by tqign_register_extra_functions. A callback
// is a plain function plus a data pointer, so the tests hand over the address of a local recorder
// and check afterwards what it collected. The tests build their registry or table on the stack, so
// nothing carries over between them. The last two share one between two threads and join before
// comparing results.
struct Calls {
    std::vector<std::string> keys;
    double seen_float = -1;
    int32_t seen_int = -1;
    // Must be set before read_back runs, which uses it unchecked; record never touches it.
    Tarvo_Integration* registry = nullptr;
};

void record(void* data, const std::string& key) { static_cast<Calls*>(data)->keys.push_back(key); }

void read_back(void* data, const std::string& key)
{
    auto* calls = static_cast<Calls*>(data);
    calls->keys.push_back(key);
    // Both kinds are read on each run, whichever was stored, so a callback has to be able to call
    // back into the registry without blocking.
    calls->seen_float = calls->registry->get_float(key);
    calls->seen_int = calls->registry->get_int(key);
}

TEST(Registry, FloatsAndIntsAreSeparateAndUnsetKeysReadZero)
{
    Tarvo_Integration r;
    EXPECT_EQ(r.get_float("iPhone: Mic power"), 0.0);
    r.set_int("G", 3);
    r.set_float("PSL: melody preload time", 5.0);
    EXPECT_EQ(r.get_float("G"), 0.0) << "a key set as int has no float value";
    EXPECT_EQ(r.get_int("PSL: melody preload time"), 0);
    EXPECT_EQ(r.get_int("G"), 3);
    EXPECT_EQ(r.get_float("PSL: melody preload time"), 5.0);
    EXPECT_EQ(r.get_int("g"), 0) << "keys are case-sensitive";
    r.set_int("G", -7);
    EXPECT_EQ(r.get_int("G"), -7);
}

TEST(Registry, ASetCallbackRunsAfterTheStoreForBothKinds)
{
    Tarvo_Integration r;
    Calls calls;
    calls.registry = &r;
    r.register_set_callback("k", {read_back, &calls});
    r.set_float("k", 2.5);
    EXPECT_EQ(calls.seen_float, 2.5) << "the callback reads the new value";
    r.set_int("k", 9);
    EXPECT_EQ(calls.seen_int, 9);
    EXPECT_EQ(calls.keys, (std::vector<std::string>{"k", "k"}));
    r.set_float("other", 1.0);
    EXPECT_EQ(calls.keys.size(), 2u) << "other keys run nothing";
}

TEST(Registry, KeyCallbacksReplaceAndSkipNullFunctions)
{
    Tarvo_Integration r;
    Calls first, second;
    r.call_external("iPhone: vibrate"); // nothing registered: no effect
    r.register_key_callback("iPhone: vibrate", {record, &first});
    r.call_external("iPhone: vibrate");
    r.register_key_callback("iPhone: vibrate", {record, &second});
    r.call_external("iPhone: vibrate");
    r.call_external("iPhone: ruru ready");
    EXPECT_EQ(first.keys.size(), 1u);
    EXPECT_EQ(second.keys, (std::vector<std::string>{"iPhone: vibrate"}));
    // The null function replaces the record entry, so the next raise reaches nothing and the count
    // stays at 1.
    r.register_key_callback("iPhone: vibrate", {nullptr, &second});
    r.call_external("iPhone: vibrate");
    EXPECT_EQ(second.keys.size(), 1u) << "a null function is stored and skipped";
}

TEST(Registry, RegisteringAQueueNameLeavesAnEntryBoundToNoQueue)
{
    Tarvo_Integration r;
    // The order of these checks matters: queue_entry itself adds the name, so has_queue_entry is
    // false before it and true after, while the returned pointer is null both times.
    EXPECT_FALSE(r.has_queue_entry("notes"));
    EXPECT_EQ(r.queue_entry("notes"), nullptr);
    EXPECT_TRUE(r.has_queue_entry("notes"));
    EXPECT_EQ(r.queue_entry("notes"), nullptr);
}

struct Registerer : ITQRuruFunctionsRegisterer {
    Registerer(std::vector<char>& log, char name, bool ok) : log(log), name(name), ok(ok) {}
    bool addRuruFunctions(Ruru_Env*) override
    {
        // Logged before the result is returned, so a failing registerer shows up too: when B
        // fails, the log reads A, B.
        log.push_back(name);
        return ok;
    }
    std::vector<char>& log;
    char name;
    bool ok;
};

TEST(Registry, RegisterersRunInOrderAndStopAtTheFirstFailure)
{
    struct Case {
        bool a, b, c;
        int result;
        std::vector<char> ran;
    } cases[] = {{true, true, true, 1, {'A', 'B', 'C'}}, {true, false, true, 0, {'A', 'B'}}, {false, true, true, 0, {'A'}}};
    for (const Case& k : cases) {
        // A fresh registry for each case, because one registry runs its registerers only once.
        Tarvo_Integration r;
        std::vector<char> log;
        Registerer a(log, 'A', k.a), b(log, 'B', k.b), c(log, 'C', k.c);
        r.add_ruru_function_registerer(&a);
        r.add_ruru_function_registerer(&b);
        r.add_ruru_function_registerer(&c);
        EXPECT_EQ(r.tqign_register_extra_functions(nullptr), k.result);
        EXPECT_EQ(log, k.ran);
    }
}

TEST(RegistryDeathTest, RegisterersRunOnlyOnce)
{
    Tarvo_Integration r;
    EXPECT_EQ(r.tqign_register_extra_functions(nullptr), 1);
    // The repeated call runs in the death test's child process, so this process survives it.
    EXPECT_DEATH(r.tqign_register_extra_functions(nullptr), "tqign.tqign_query_called == false");
}

// --- two threads ------------------------------------------------------------------------

TEST(KeyTable, ThreadsAddingTheSameKeysShareOneSlotPerKey)
{
    constexpr int kKeys = 2000;
    TQKeyTable<std::atomic<int>> table;
    std::vector<std::atomic<int>*> got[2];
    // Each thread writes only its own got[who]; the table is the one thing they contend for.
    auto add_all = [&](int who) {
        got[who].resize(kKeys);
        for (int i = 0; i < kKeys; i++) got[who][i] = table.find_or_add("key " + std::to_string(i));
    };
    std::thread other(add_all, 1);
    add_all(0);
    other.join();
    for (int i = 0; i < kKeys; i++) {
        // Equal addresses mean that both threads were given the same slot for a key, and the find
        // below shows that the slot did not move while the table grew.
        ASSERT_EQ(got[0][i], got[1][i]) << "key " << i;
        ASSERT_EQ(table.find("key " + std::to_string(i)), got[0][i]);
    }
    EXPECT_EQ(table.find("absent"), nullptr);
}

struct Counter {
    std::atomic<int> calls{0};
};
void count_call(void* data, const std::string&) { static_cast<Counter*>(data)->calls++; }

// The audio thread creates keys, stores, reads and raises callbacks while
// the main thread registers and replaces callbacks and writes its own
// keys. Run under ThreadSanitizer too (cmake --preset tsan).
TEST(Registry, AudioAndMainThreadsShareTheTables)
{
    Tarvo_Integration r;
    Counter a, b, set_calls;
    // Registered before the thread starts, so even the first raise finds a callback; otherwise
    // a.calls + b.calls could fall short of kRounds.
    r.register_key_callback("iPhone: ruru ready", {count_call, &a});
    constexpr int kRounds = 3000;
    std::atomic<bool> go{false};

    std::thread audio([&] {
        while (!go) std::this_thread::yield();
        for (int i = 0; i < kRounds; i++) {
            const std::string key = "audio " + std::to_string(i % 97);
            r.set_float(key, i);
            r.set_int("audio count", i);
            (void)r.get_float("PSL: melody preload time");
            (void)r.get_int("main " + std::to_string(i % 50));
            r.call_external("iPhone: ruru ready");
            r.set_float("iPhone: Mic power", 0.25);
        }
    });

    go = true;
    for (int i = 0; i < kRounds; i++) {
        r.register_key_callback("iPhone: ruru ready", {count_call, i % 2 ? &a : &b});
        if (i == kRounds / 2) r.register_set_callback("iPhone: Mic power", {count_call, &set_calls});
        r.set_int("main " + std::to_string(i % 50), i);
        r.set_float("PSL: melody preload time", 5.0);
        (void)r.get_float("audio " + std::to_string(i % 97));
    }
    audio.join();

    EXPECT_EQ(a.calls + b.calls, kRounds) << "every raise ran exactly one of the callbacks";
    EXPECT_EQ(r.get_int("audio count"), kRounds - 1);
    for (int k = 0; k < 97; k++) {
        // The last round that wrote key k. For k = 0: 2999 % 97 is 89, so last is 2910, which is
        // 30 * 97.
        const int last = kRounds - 1 - ((kRounds - 1 - k) % 97);
        EXPECT_EQ(r.get_float("audio " + std::to_string(k)), last) << k;
    }
    EXPECT_EQ(r.get_int("main 49"), kRounds - 1 - ((kRounds - 1 - 49) % 50));
    // Only an upper bound holds: the callback is registered halfway through this thread's loop,
    // and how many audio stores follow depends on timing.
    EXPECT_LE(set_calls.calls, kRounds);
}

} // namespace
