// A file added to a running engine again and again, whose classes' static
// variables hold a large array: each added file's statics go once nothing
// can reach its classes any more, so that an engine that re-adds programs
// for hours stays flat. The resident memory of the ruru command, read from
// /proc, is checked against generous bounds of a few arrays; the figures
// themselves are measured in bench/ (bench_class_statics). Every run is
// leak-checked.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "memory_figures.h"
#include "subprocess.h"
#include "test_dir.h"

namespace fs = std::filesystem;

namespace {

// Ints in the array each added file keeps, and its bytes (a word each).
constexpr long k_ints = 1000000;
constexpr unsigned long long k_array_bytes = k_ints * 8;

// Adds the file given as its first argument as many times as the second
// says, one a millisecond, then says so and waits for ever.
constexpr const char* k_adder = "Std.atoi(me.arg(1)) => int times;\n"
                                "for (0 => int i; i < times; i++) { Machine.add(me.arg(0)); 1::ms => now; }\n"
                                "<<< \"added\", times >>>;\n"
                                "Event never; never => now;\n";

Run_Options engine_options(const fs::path& dir, bool real_time = false)
{
    Run_Options options;
    options.cwd = dir.string();
    options.timeout_seconds = 240;
    // The sanitizer's quarantine of freed blocks is its own memory, not the
    // engine's: a small one keeps the figures the engine's.
    options.env = {{"PETAL_HOME", (dir / "home").string()},
                   {"PETAL_AUDIO", "file"},
                   {"ASAN_OPTIONS", "detect_leaks=1:quarantine_size_mb=8"}};
    if (!real_time) options.env.push_back({"PETAL_AUDIO_PACE", "fast"});
    return options;
}

// Runs the adder on `file` `times` times; the engine's peak resident
// memory once all are added. The engine then ends with an interrupt and
// its leak check.
unsigned long long peak_after_adds(const fs::path& dir, const std::string& file, int times)
{
    Ruru_Process run({"--silent", "adder.rr:" + file + ":" + std::to_string(times)}, engine_options(dir));
    EXPECT_GT(run.pid(), 0);
    const std::string said = "added " + std::to_string(times);
    const bool added = run.wait_for_err(said, 200);
    const unsigned long long peak = status_bytes(std::to_string(run.pid()), "VmHWM");
    run.send(SIGINT);
    const Run_Result r = run.finish();
    EXPECT_TRUE(added) << r.err;
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("rror"), std::string::npos) << r.err;
    return peak;
}

struct Statics_Case {
    const char* name;
    const char* file; // its classes, and the statements that fill their statics
};

// The array's size as the files write it.
std::string with_size(const char* text)
{
    std::string s = text;
    const std::string mark = "SIZE";
    for (size_t at = s.find(mark); at != std::string::npos; at = s.find(mark, at))
        s.replace(at, mark.size(), std::to_string(k_ints));
    return s;
}

const Statics_Case k_statics_cases[] = {
    {"AStaticArray", "class Holder { static int data[]; }\n"
                     "new int[SIZE] @=> Holder.data;\n"
                     "1 => Holder.data[5];\n"},
    {"AnInstanceOfItsOwnClass", "class Holder { int data[]; static Holder @ one; }\n"
                                "new Holder @=> Holder.one;\n"
                                "new int[SIZE] @=> Holder.one.data;\n"},
    {"ObjectsThatHoldEachOther", "class B { A @ a; }\n"
                                 "class A { B @ b; int data[]; static B @ first; static B @ others[]; }\n"
                                 "A a; new B @=> a.b; a @=> a.b.a; new int[SIZE] @=> a.data;\n"
                                 "a.b @=> A.first;\n"
                                 "new B[3] @=> A.others; a @=> A.others[1].a; a.b @=> A.others[\"key\"];\n"},
    {"ASubclassInAnArrayOfItsBase", "class Base { static Base @ all[]; }\n"
                                    "class Leaf extends Base { int data[]; Leaf @ next; }\n"
                                    "Leaf leaf; new int[SIZE] @=> leaf.data; leaf @=> leaf.next;\n"
                                    "new Base[2] @=> Base.all; leaf @=> Base.all[1];\n"},
};

void PrintTo(const Statics_Case& c, std::ostream* os) { *os << c.name; }

class RuruClassStatics : public testing::TestWithParam<Statics_Case> {};

} // namespace

// 300 re-adds peak within a few arrays of a single add.
TEST_P(RuruClassStatics, ReAddedFilesKeepTheirStaticsNoLongerThanTheyCanBeReached)
{
    const fs::path dir = fresh_test_dir();
    std::ofstream(dir / "adder.rr") << k_adder;
    std::ofstream(dir / "statics.rr") << with_size(GetParam().file);
    const unsigned long long once = peak_after_adds(dir, "statics.rr", 1);
    const unsigned long long many = peak_after_adds(dir, "statics.rr", 300);
    ASSERT_GT(once, 0u);
    EXPECT_LT(many, once + 4 * k_array_bytes)
        << "one add peaked at " << once / k_mib << " MiB, 300 at " << many / k_mib << " MiB";
}

INSTANTIATE_TEST_SUITE_P(Shapes, RuruClassStatics, testing::ValuesIn(k_statics_cases),
                         [](const testing::TestParamInfo<Statics_Case>& info) { return info.param.name; });

// An object of an added file's class kept by a public class outlives the
// file's shred: its class's statics stay while it can be reached (its
// method reads them), and go once the public class lets it go. Its arrays
// are larger than any the allocator keeps for reuse, so that what goes is
// given back to the system and the engine's present memory shows it.
TEST(RuruClassStatics, StaticsOfAnObjectKeptElsewhereGoOnceItIsLetGo)
{
    constexpr long big_ints = 6000000;
    constexpr unsigned long long big_bytes = big_ints * 8;
    constexpr int adds = 8;
    const fs::path dir = fresh_test_dir();
    std::ofstream(dir / "speaker.rr") << "public class Speaker {\n"
                                         "    fun int speak() { return 0; }\n"
                                         "    static Speaker @ kept;\n"
                                         "}\n";
    std::ofstream(dir / "loud.rr") << "class Loud extends Speaker {\n"
                                      "    static int values[];\n"
                                      "    static Loud @ self;\n"
                                      "    fun int speak() { return values[1]; }\n"
                                      "}\n"
                                      "new int["
                                   << big_ints
                                   << "] @=> Loud.values;\n"
                                      "7 => Loud.values[1];\n"
                                      "new Loud @=> Loud.self;\n"
                                      "Loud.self @=> Speaker.kept;\n";
    std::ofstream(dir / "other.rr") << "1 => int other;\n";
    // Each Loud is kept by Speaker while the file compiled after it lets
    // go of its code; the last is let go by the program.
    std::ofstream(dir / "main.rr") << "for (0 => int i; i < " << adds
                                   << "; i++) {\n"
                                      "    Machine.add(\"loud.rr\");\n"
                                      "    Machine.add(\"other.rr\");\n"
                                      "    100::ms => now;\n"
                                      "    if (Speaker.kept.speak() != 7) <<< \"wrong\", i >>>;\n"
                                      "}\n"
                                      "<<< \"kept speaks\", Speaker.kept.speak() >>>;\n"
                                      "null @=> Speaker.kept;\n"
                                      "2::second => now;\n"
                                      "<<< \"settled\" >>>;\n"
                                      "Event never; never => now;\n";
    Ruru_Process run({"speaker.rr", "main.rr"}, engine_options(dir, true));
    ASSERT_GT(run.pid(), 0);
    const bool first = run.wait_for_err("kept speaks", 120);
    const bool settled = first && run.wait_for_err("settled", 60);
    const unsigned long long resident = status_bytes(std::to_string(run.pid()), "VmRSS");
    run.send(SIGINT);
    const Run_Result r = run.finish();
    ASSERT_TRUE(settled) << r.err;
    EXPECT_NE(r.err.find("kept speaks 7"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("wrong"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << r.err;
    // The engine itself, under a sanitizer too, and two arrays.
    const unsigned long long bound = 160 * k_mib + 2 * big_bytes;
    EXPECT_LT(resident, bound) << "resident " << resident / k_mib << " MiB after " << adds << " adds of "
                               << big_bytes / k_mib << " MiB";
}
