// Device information, the per-install identifier, the resources folder and
// the refusal of addresses that are not web addresses.
#include "device_info.h"
#include "open_url.h"
#include "resources_dir.h"
#include "user_defaults.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Tests the device and path helpers against real surroundings: files in a scratch folder,
// environment variables and a child process. Tests that write files first get an emptied folder
// named after the running test, so leftovers of an earlier run cannot satisfy them. Those that
// change the environment save the old value and put it back, since the variables belong to the
// whole process.
fs::path scratchDir()
{
    const char* tmp = std::getenv("RURU_TEST_TMP");
    fs::path dir = fs::path(tmp && *tmp ? tmp : "/tmp/ruru-tests") / "device" /
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

TEST(DeviceInfo, OsReleaseFieldsAreParsedWithQuotesAndEscapes)
{
    auto fields = parse_os_release("# comment\nNAME=\"Debian GNU/Linux\"\nVERSION_ID='12'\n"
                                   "PRETTY_NAME=\"A \\\"quoted\\\" name\"\nID=debian\nbroken line\n=novalue\n");
    EXPECT_EQ(fields["NAME"], "Debian GNU/Linux");
    EXPECT_EQ(fields["VERSION_ID"], "12");
    EXPECT_EQ(fields["PRETTY_NAME"], "A \"quoted\" name");
    EXPECT_EQ(fields["ID"], "debian");
    // The line "=novalue" has nothing before its equals sign and must not become a field with an
    // empty name.
    EXPECT_EQ(fields.count(""), 0u);
}

TEST(DeviceInfo, ModelAndSystemAreFilled)
{
    const DeviceInfo& info = device_info();
    EXPECT_FALSE(info.machine.empty());
    EXPECT_NE(info.model.find(info.machine), std::string::npos);
    EXPECT_FALSE(info.systemName.empty());
    EXPECT_FALSE(info.systemVersion.empty());
}

TEST(DeviceInfo, RandomUuidsAreVersionFourAndDiffer)
{
    std::string a = random_uuid(), b = random_uuid();
    EXPECT_TRUE(is_uuid(a)) << a;
    EXPECT_NE(a, b);
    // In the 8-4-4-4-12 layout, index 14 opens the third group and holds the version. Index 19
    // opens the fourth, whose top two bits are 1 and 0, which leaves the digits 8, 9, a and b.
    EXPECT_EQ(a[14], '4');
    EXPECT_NE(std::string("89ab").find(a[19]), std::string::npos);
    EXPECT_FALSE(is_uuid("not-a-uuid"));
    // This one has the right length, 36 characters, but no hyphens.
    EXPECT_FALSE(is_uuid("0123456789abcdef0123456789abcdef0123"));
}

TEST(DeviceInfo, IdentifierIsMadeOnceAndKeptInTheDefaults)
{
    std::string path = (scratchDir() / "defaults.plist").string();
    std::string first;
    {
        UserDefaults d(path);
        first = device_identifier(d);
        EXPECT_TRUE(is_uuid(first));
        EXPECT_EQ(device_identifier(d), first);
    }
    // A second object on the same path, so an equal identifier must have come through the file and
    // not from the memory of the first.
    UserDefaults reread(path); // stored and synchronised on creation
    ASSERT_TRUE(reread.load());
    EXPECT_EQ(device_identifier(reread), first);
    // A damaged stored value is replaced by a fresh identifier.
    reread.setString(kDeviceIdentifierKey, "garbage");
    std::string replaced = device_identifier(reread);
    EXPECT_TRUE(is_uuid(replaced));
    EXPECT_NE(replaced, first);
}

TEST(ResourcesDir, EnvironmentOverridesAndDefaultIsBesideTheExecutable)
{
    const char* saved = std::getenv("PETAL_RESOURCES");
    // Copied because setenv may invalidate the text getenv points to; afterwards `saved` only
    // tells whether the variable was set at all.
    std::string keep = saved ? saved : "";
    setenv("PETAL_RESOURCES", "/some/where", 1);
    EXPECT_EQ(resources_dir(), "/some/where");
    EXPECT_EQ(resource_path("help0.png"), "/some/where/help0.png");
    unsetenv("PETAL_RESOURCES");
    fs::path exe = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(resources_dir(), (exe.parent_path() / "resources").string());
    if (saved)
        setenv("PETAL_RESOURCES", keep.c_str(), 1);
}

TEST(OpenUrl, OnlyWebAddressesAreAccepted)
{
    // The scheme may be in capitals and shell characters are allowed, but a host is required, and
    // a space, a line break or a leading hyphen is refused.
    struct Case {
        const char* url;
        bool ok;
    } cases[] = {
        {"http://example.com", true},
        {"HTTPS://example.com/path?q=1&r=$(id)", true},
        {"https://example.com/a;b|c`d`", true},
        {"file:///etc/passwd", false},
        {"mailto:someone@example.com", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"https:///path", false},
        {"http://exa mple.com", false},
        {"http://example.com/\n--help", false},
        {"-http://example.com", false},
        {"", false},
    };
    for (auto c : cases)
        EXPECT_EQ(is_openable_url(c.url), c.ok) << c.url;
}

TEST(OpenUrl, AddressReachesXdgOpenAsOneArgumentWithoutAShell)
{
    fs::path dir = scratchDir();
    fs::path record = dir / "args.txt";
    {
        std::ofstream script(dir / "xdg-open");
        // The script writes its argument count and first argument to a ".part" file and then
        // renames it, so the loop below, which waits for the final name, cannot read a
        // half-written record. The stream's own block closes the script before it is run; Linux
        // refuses to execute a file still open for writing.
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << record.string() << ".part'\n"
               << "mv '" << record.string() << ".part' '" << record.string() << "'\n";
    }
    fs::permissions(dir / "xdg-open", fs::perms::owner_all);
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The scratch folder goes first, so a search of PATH finds this xdg-open before an installed
    // one.
    setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);
    // A shell would cut this at the semicolon and expand the rest, so the argument recorded would
    // differ from `url`. ${IFS} takes the place of a space, which the address check refuses.
    const std::string url = "https://example.com/x;touch${IFS}pwned?a=$(id)&b=`id`";
    bool started = open_url(url);
    EXPECT_FALSE(open_url("file:///etc/passwd"));
    // Restored before the ASSERT below, which leaves the test at once when it fails.
    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_TRUE(started);
    // The script runs in a process of its own and may finish after open_url returns; the wait is
    // at most about 500 * 10 ms = 5 s.
    for (int i = 0; i < 500 && !fs::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(record);
    std::string count, arg;
    std::getline(in, count);
    std::getline(in, arg);
    EXPECT_EQ(count, "1");
    EXPECT_EQ(arg, url);
    EXPECT_FALSE(fs::exists(dir / "pwned"));
}

} // namespace
