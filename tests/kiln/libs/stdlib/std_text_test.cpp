// Std's text conversions, environment variables and the guarded shell
// command.
#include <filesystem>

#include "stdlib_fixture.h"
#include "ruru_host_options.h"
#include "ruru_main.h"
#include "test_dir.h"
#include "ulib_std.h"

namespace {

using testing::HasSubstr;

// Calls the Std natives the way the machine does: the fixture's call() packs the arguments, clears
// the result slot and hands it back. Strings passed in come from str() and returned ones go
// through text(); the fixture holds both until TearDown. The environment and the system-command
// switch outlive a single test, so the tests that change them also set or clear them.
TEST_F(LibTest, NumbersBecomeTextAndBack)
{
    EXPECT_EQ(text(call("Std", "itoa", {I(-42)}).v_string), "-42");
    EXPECT_EQ(call("Std", "atoi", {P(str("12abc"))}).v_int, 12);
    EXPECT_EQ(call("Std", "atoi", {P(str("  -7"))}).v_int, -7);
    EXPECT_EQ(call("Std", "atoi", {P(str("abc"))}).v_int, 0);
    // A null string reference counts as no number and gives 0 without a crash.
    EXPECT_EQ(call("Std", "atoi", {P(nullptr)}).v_int, 0);
    EXPECT_DOUBLE_EQ(call("Std", "atof", {P(str("2.5x"))}).v_float, 2.5);
    EXPECT_DOUBLE_EQ(call("Std", "atof", {P(nullptr)}).v_float, 0.0);
}

struct Ftoa_Case {
    double value;
    int precision;
    const char* expected; // null: refused
};

// The text is limited to 127 characters. Longer texts and negative
// precisions are measured and refused with a message instead of being
// formatted into a buffer that can't hold them.
TEST_F(LibTest, FtoaFormatsWithinItsLimitAndRefusesBeyondIt)
{
    // "1." takes two characters, so 125 zeros reach the limit of 127 and a precision of 126 is the
    // first to be refused.
    const std::string ones = "1." + std::string(125, '0'); // exactly 127 characters
    // The limit applies to the whole text, not only to the decimals: 1e200 with 2 decimals needs
    // 201 digits, a point and 2 more, 204 characters in all.
    const Ftoa_Case cases[] = {
        {3.14159, 2, "3.14"},
        {-0.5, 3, "-0.500"},
        {2.0, 0, "2"},
        {1.0, 125, ones.c_str()},
        {1.0, 126, nullptr},
        {1.0, 100000, nullptr},
        {1.5, std::numeric_limits<int>::max(), nullptr},
        {1.0, -1, nullptr},
        {1e200, 2, nullptr},
        {-std::numeric_limits<double>::max(), 0, nullptr},
    };
    for (const Ftoa_Case& c : cases) {
        // The mark confines since_mark() to this case's messages, so an accepted case can demand
        // an empty log after a refused one.
        LogCapture::mark();
        const std::string got = text(call("Std", "ftoa", {F(c.value), I(c.precision)}).v_string);
        const std::string err = LogCapture::since_mark();
        if (c.expected) {
            EXPECT_EQ(got, c.expected) << c.value << " / " << c.precision;
            EXPECT_EQ(err, "");
        } else {
            // A refusal returns an empty string object; a null one would read as "<null>" through
            // text().
            EXPECT_EQ(got, "") << c.value << " / " << c.precision;
            EXPECT_THAT(err, HasSubstr("[ruru](via Std): ftoa: ")) << c.value << " / " << c.precision;
        }
    }
}

TEST_F(LibTest, EnvironmentVariablesReadAsTextAndSetReplaces)
{
    ::unsetenv("RURU_STD_TEST_VAR");
    Ruru_String* unset = call("Std", "getenv", {P(str("RURU_STD_TEST_VAR"))}).v_string;
    ASSERT_NE(unset, nullptr) << "an unset variable reads as the empty string, not null";
    EXPECT_EQ(text(unset), "");

    EXPECT_EQ(call("Std", "setenv", {P(str("RURU_STD_TEST_VAR")), P(str("one"))}).v_int, 0);
    EXPECT_EQ(call("Std", "setenv", {P(str("RURU_STD_TEST_VAR")), P(str("two"))}).v_int, 0);
    EXPECT_EQ(text(call("Std", "getenv", {P(str("RURU_STD_TEST_VAR"))}).v_string), "two");
    // An equals sign can't be part of a variable's name, so the call fails with -1, as it does for
    // a null name.
    EXPECT_EQ(call("Std", "setenv", {P(str("A=B")), P(str("x"))}).v_int, -1);
    EXPECT_EQ(call("Std", "setenv", {P(nullptr), P(str("x"))}).v_int, -1);
    ::unsetenv("RURU_STD_TEST_VAR");
}

class StdSystem : public LibTest {
protected:
    void TearDown() override
    {
        // The switch is process-wide, so it goes off even when an assertion ended the test early.
        libstd_set_system_commands(false);
        LibTest::TearDown();
    }
};

TEST_F(StdSystem, IsRefusedWithThreeLinesUnlessTheEngineAllowsIt)
{
    const std::string dir = fresh_test_dir();
    const std::string marker = dir + "/ran";
    const std::string cmd = "touch '" + marker + "'";
    libstd_set_system_commands(false);

    LogCapture::mark();
    // The refused call returns 0, just as a successful command does; only the missing marker file
    // shows that nothing ran.
    EXPECT_EQ(call("Std", "system", {P(str(cmd))}).v_int, 0);
    EXPECT_EQ(LogCapture::since_mark(),
              "[ruru]:error: VM not authorized to call Std.system( string )...\n"
              "[ruru]:  (command string was: \"" + cmd + "\")\n"
              "[ruru]:  (note: enable via --caution-to-the-wind flag or other means)\n");
    EXPECT_FALSE(std::filesystem::exists(marker));

    LogLevel level(RR_LOG_SEVERE);
    libstd_set_system_commands(true);
    EXPECT_EQ(call("Std", "system", {P(str(cmd))}).v_int, 0);
    EXPECT_TRUE(std::filesystem::exists(marker));
    EXPECT_THAT(LogCapture::text(), HasSubstr("invoking system( CMD )..."));
    EXPECT_THAT(LogCapture::text(), HasSubstr("CMD: \"" + cmd + "\""));
    // Only a nonzero result is required, since how the exit code is packed into the status depends
    // on the platform.
    EXPECT_NE(call("Std", "system", {P(str("exit 3"))}).v_int, 0);
}

// The option is read afresh at every start: an engine started without it
// does not inherit an earlier start's permission.
TEST(StdSystemOption, OnlyTheStartsOwnOptionEnablesIt)
{
    const char* with[] = {"ruru", "--caution-to-the-wind", "a.rr"};
    const char* without[] = {"ruru", "--silent", "a.rr"};
    Ruru_Host_Settings s1, s2;
    rr_host_read_options(3, with, s1);
    EXPECT_TRUE(libstd_system_commands());
    // The permitting start has to come first: in the other order, false could simply be the state
    // before any option was read.
    rr_host_read_options(3, without, s2);
    EXPECT_FALSE(libstd_system_commands());
}

} // namespace
