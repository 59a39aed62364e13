// User defaults: every kind of value survives a write and a read, the file
// is one that plistutil reads, and a crash mid-write keeps the old file.
#include "atomic_file.h"
#include "hostile_plists.h"
#include "user_defaults.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Gives each test a folder named after itself and empties it on every call, so a second call
// within one test would delete what the first had led to. It must run inside a test, since
// current_test_info() is null outside one.
std::string scratch(const std::string& name)
{
    const char* tmp = std::getenv("RURU_TEST_TMP");
    // A variable that is set but empty counts as unset.
    fs::path dir = fs::path(tmp && *tmp ? tmp : "/tmp/ruru-tests") / "defaults" /
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Only the test's own folder exists now: for "a/b/defaults.plist" the folders a and b are
    // still missing, which SynchronizeCreatesMissingFolders depends on.
    return (dir / name).string();
}

// A file that cannot be opened reads as an empty string, with no failure reported here.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Stores seven keys that expectFilled checks one by one; a key added here also changes the count
// of 7 in the round trip test.
void fill(UserDefaults& d)
{
    // The angle brackets and ampersand are markup in XML and have to be escaped in the file; the
    // last two bytes are one accented letter in UTF-8.
    d.setString("name", "Petal <&> \"Slidehorn\" \xc3\xa9");
    d.setBool("on", true);
    d.setBool("off", false);
    d.setInteger("count", 42);
    d.setInteger("negative", -7);
    d.setDouble("ratio", 0.125);
    // The zero byte would end a C string early, and 255 does not fit a signed byte.
    d.setData("bytes", {0, 1, 2, 255});
}

void expectFilled(const UserDefaults& d)
{
    EXPECT_EQ(d.stringForKey("name").value_or("?"), "Petal <&> \"Slidehorn\" \xc3\xa9");
    EXPECT_TRUE(d.boolForKey("on"));
    // A stored false and a failed read look alike to boolForKey, so hasKey shows that the entry
    // itself was written.
    EXPECT_TRUE(d.hasKey("off"));
    EXPECT_FALSE(d.boolForKey("off"));
    EXPECT_EQ(d.integerForKey("count"), 42);
    EXPECT_EQ(d.integerForKey("negative"), -7);
    EXPECT_DOUBLE_EQ(d.doubleForKey("ratio"), 0.125);
    EXPECT_EQ(d.dataForKey("bytes"), (std::vector<uint8_t>{0, 1, 2, 255}));
}

TEST(UserDefaults, ValuesRoundTripThroughTheFile)
{
    std::string path = scratch("defaults.plist");
    {
        UserDefaults d(path);
        fill(d);
        ASSERT_TRUE(d.synchronize());
    }
    // A second object starts without the values, so what it returns can only come from the file.
    UserDefaults again(path);
    ASSERT_TRUE(again.load());
    expectFilled(again);
    EXPECT_EQ(again.keys().size(), 7u);
}

TEST(UserDefaults, PlistutilReadsTheFileAndItsConversionReadsBack)
{
    std::string path = scratch("defaults.plist");
    UserDefaults d(path);
    fill(d);
    ASSERT_TRUE(d.synchronize());
    std::string binary = path + ".bin";
    std::string command = "plistutil -i '" + path + "' -o '" + binary + "' > /dev/null 2>&1";
    // Also fails where plistutil is not installed, because the shell then returns a nonzero
    // status.
    ASSERT_EQ(std::system(command.c_str()), 0);
    // rfind with position 0 can match only at the very start, so this checks the prefix and proves
    // that the load below reads the binary form.
    EXPECT_EQ(slurp(binary).rfind("bplist00", 0), 0u);
    UserDefaults converted(binary);
    ASSERT_TRUE(converted.load());
    expectFilled(converted);
}

TEST(UserDefaults, MissingKeysAndOtherKindsReadAsEmpty)
{
    UserDefaults d(scratch("unused.plist"));
    d.setString("text", "yes");
    EXPECT_FALSE(d.stringForKey("absent").has_value());
    EXPECT_FALSE(d.boolForKey("text"));
    EXPECT_EQ(d.integerForKey("text"), 0);
    EXPECT_TRUE(d.dataForKey("text").empty());
    d.removeObjectForKey("text");
    d.removeObjectForKey("text");
    EXPECT_FALSE(d.hasKey("text"));
}

TEST(UserDefaults, MissingOrDamagedFileLoadsNothingAndKeepsValues)
{
    std::string path = scratch("defaults.plist");
    UserDefaults d(path);
    d.setInteger("kept", 1);
    EXPECT_FALSE(d.load());
    // The temporary stream closes at the end of the statement, so the truncated text is on disk
    // before load() runs.
    std::ofstream(path) << "<?xml version=\"1.0\"?><plist><dict><key>x</key>";
    EXPECT_FALSE(d.load());
    // Well-formed, but the root is an array where a dictionary is needed.
    std::ofstream(path) << "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>";
    EXPECT_FALSE(d.load());
    // Nested a million deep: refused before parsing, which would overflow the stack.
    std::ofstream(path) << hostile_plist::deep_xml(1000000);
    EXPECT_FALSE(d.load());
    std::ofstream(path, std::ios::binary) << hostile_plist::deep_binary(300000);
    EXPECT_FALSE(d.load());
    EXPECT_EQ(d.integerForKey("kept"), 1);
}

TEST(UserDefaults, CrashDuringWriteLeavesThePreviousFileIntact)
{
    std::string path = scratch("defaults.plist");
    {
        UserDefaults d(path);
        fill(d);
        ASSERT_TRUE(d.synchronize());
    }
    const std::string before = slurp(path);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The hook is set in the child's copy of memory only, so the parent's later writes are
    // unaffected. Status 3 means the hook ran; 0 would mean that synchronize() returned without
    // reaching it.
    if (child == 0) {
        // The process dies after the new contents are written, before the rename.
        set_atomic_write_interrupt_for_testing([](const std::string&) { _exit(3); });
        UserDefaults d(path);
        d.load();
        d.setString("name", "changed");
        d.setInteger("count", 7);
        d.synchronize();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(slurp(path), before);
    UserDefaults after(path);
    ASSERT_TRUE(after.load());
    expectFilled(after);
}

TEST(UserDefaults, SynchronizeCreatesMissingFolders)
{
    std::string path = scratch("a/b/defaults.plist");
    UserDefaults d(path);
    d.setBool("x", true);
    ASSERT_TRUE(d.synchronize());
    UserDefaults again(path);
    ASSERT_TRUE(again.load());
    EXPECT_TRUE(again.boolForKey("x"));
}

} // namespace
