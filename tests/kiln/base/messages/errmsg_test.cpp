/*
 * Compares the text written by the message functions, byte for byte, with expected lines, and
 * checks the globals those functions keep: log level, nesting depth, line counts, error flag and
 * last error. Most tests set this state directly or through EM_reset, make the call, then read
 * LogCapture::text(). Captured text accumulates, so table-driven tests clear it before each case.
 * Since the state is global, the fixture resets it around each test.
 */
#include <gtest/gtest.h>

#include <optional>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "log_capture.h"
#include "ruru_errmsg.h"

namespace {

// Sends the module's text into LogCapture::text() and restores the defaults around each test.
class Messages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        log.emplace();
        g_loglevel = RR_LOG_CORE;
        g_logstack = 0;
        // With no file name set, error lines carry the "[ruru]" prefix, which tests that never
        // call EM_reset themselves rely on.
        EM_reset(nullptr, nullptr);
    }
    void TearDown() override
    {
        log.reset();
        g_loglevel = RR_LOG_CORE;
        g_logstack = 0;
    }
    std::optional<LogCapture> log;
};

} // namespace

// The level is clamped to 1..10 before it is compared with g_loglevel, so 0 and -4 print as level
// 1 and 99 prints as level 10. Each step of depth puts one " | " before the message.
TEST_F(Messages, LevelFilteringAndLineFormat)
{
    struct Case {
        int loglevel;
        int level;
        int depth;
        const char* expected;
    };
    const Case cases[] = {
        {1, 1, 0, "[ruru]:(1:RRCORE): hello\n"},
        {1, 0, 0, "[ruru]:(1:RRCORE): hello\n"}, // level NONE is logged as RRCORE
        {1, -4, 0, "[ruru]:(1:RRCORE): hello\n"},
        {1, 2, 0, ""},
        {0, 1, 0, ""}, // log level NONE silences everything
        {5, 5, 0, "[ruru]:(5:INFORM): hello\n"},
        {5, 6, 0, ""},
        {10, 99, 0, "[ruru]:(10:ALL!!): hello\n"},
        {10, 4, 1, "[ruru]:(4:WARN!!):  | hello\n"},
        {10, 2, 2, "[ruru]:(2:SYSTEM):  |  | hello\n"},
        {10, 3, 0, "[ruru]:(3:SEVERE): hello\n"},
        {10, 6, 0, "[ruru]:(6:CONFIG): hello\n"},
        {10, 7, 0, "[ruru]:(7:FINE!!): hello\n"},
        {10, 8, 0, "[ruru]:(8:FINER!): hello\n"},
        {10, 9, 0, "[ruru]:(9:FINEST): hello\n"},
    };
    for (const Case& c : cases) {
        LogCapture::text().clear();
        g_loglevel = c.loglevel;
        g_logstack = c.depth;
        EM_log(c.level, "%s", "hello");
        EXPECT_EQ(LogCapture::text(), c.expected) << "loglevel " << c.loglevel << " level " << c.level;
    }
}

// The announcement is a level 2 message filtered by the new level, not the old one. The third case
// shows it: the level is still 2 from the case before, yet setting 1 prints nothing.
TEST_F(Messages, SetLogClampsAndAnnouncesItself)
{
    struct Case {
        int requested;
        int stored;
        const char* expected;
    };
    const Case cases[] = {
        {15, 10, "[ruru]:(2:SYSTEM): setting log level to: 10 (ALL!!)...\n"},
        {2, 2, "[ruru]:(2:SYSTEM): setting log level to: 2 (SYSTEM)...\n"},
        {1, 1, ""},
        {-3, 0, ""},
    };
    for (const Case& c : cases) {
        LogCapture::text().clear();
        EM_setlog(c.requested);
        EXPECT_EQ(g_loglevel.load(), c.stored);
        EXPECT_EQ(LogCapture::text(), c.expected);
    }
}

TEST_F(Messages, NestingIndentsLinesAndNeverGoesNegative)
{
    // The messages below have levels 2 and 3, so the log level must be at least 3 for them to
    // appear.
    g_loglevel = 5;
    EM_log(2, "phase");
    EM_pushlog();
    EM_log(3, "step");
    EM_pushlog();
    EM_log(3, "detail");
    EM_poplog();
    EM_poplog();
    EM_poplog(); // one too many: stays at 0
    EXPECT_EQ(g_logstack.load(), 0);
    EM_log(2, "done");
    EXPECT_EQ(LogCapture::text(), "[ruru]:(2:SYSTEM): phase\n"
                          "[ruru]:(3:SEVERE):  | step\n"
                          "[ruru]:(3:SEVERE):  |  | detail\n"
                          "[ruru]:(2:SYSTEM): done\n");
}

TEST_F(Messages, ErrorLinesNameFileAndPosition)
{
    // A unit of three lines; line 2 starts after the newline at position 10,
    // line 3 after the newline at position 25.
    EM_reset("songs/tune.rr", nullptr);
    // EM_newline takes the newline's position from EM_tokPos, so the position has to be set before
    // each call.
    EM_tokPos = 10;
    EM_newline();
    EM_tokPos = 25;
    EM_newline();
    EXPECT_EQ(lineNum, 3);
    EXPECT_EQ(EM_lineNum, 3);

    struct Case {
        int pos;
        const char* expected;
    };
    const Case cases[] = {
        {32, "[tune.rr]:line(3).char(7): syntax error\n"},
        {26, "[tune.rr]:line(3).char(1): syntax error\n"}, // first character of a line
        {25, "[tune.rr]:line(2).char(15): syntax error\n"}, // the newline belongs to line 2
        {11, "[tune.rr]:line(2).char(1): syntax error\n"},
        {1, "[tune.rr]:line(1).char(1): syntax error\n"},
        {0, "[tune.rr]: syntax error\n"}, // no line part before the first character
    };
    for (const Case& c : cases) {
        LogCapture::text().clear();
        EM_error(c.pos, "%s", "syntax error");
        EXPECT_EQ(LogCapture::text(), c.expected) << "pos " << c.pos;
        // EM_lasterror() holds the same line without its final newline, hence the cut of one
        // character.
        std::string line = c.expected;
        EXPECT_EQ(EM_lasterror(), line.substr(0, line.size() - 1));
    }
    // Six errors leave the value at 1: it is a flag, not a count, and EM_reset clears it.
    EXPECT_EQ(anyErrors, 1);
    EM_reset("x.rr", nullptr);
    EXPECT_EQ(anyErrors, 0);
}

TEST_F(Messages, ErrorAtLine)
{
    struct Case {
        const char* file;
        int line;
        const char* expected;
    };
    const Case cases[] = {
        {"tune.rr", 12, "[tune.rr]:line(12): undefined variable 'x'\n"},
        {"tune.rr", 0, "[tune.rr]: undefined variable 'x'\n"},
        {"", 4, "[ruru]:line(4): undefined variable 'x'\n"},
        {nullptr, 0, "[ruru]: undefined variable 'x'\n"},
        {"a/b\\c.rr", 1, "[c.rr]:line(1): undefined variable 'x'\n"},
    };
    for (const Case& c : cases) {
        EM_reset(c.file, nullptr);
        LogCapture::text().clear();
        EM_error2(c.line, "undefined variable '%s'", "x");
        EXPECT_EQ(LogCapture::text(), c.expected);
        EXPECT_EQ(EM_extLineNum, c.line);
    }
}

// Both the file name and the argument contain conversion specifiers. Used as a format, they would
// consume arguments that were never passed, so they must come out literally.
TEST_F(Messages, UserTextIsNeverTakenAsFormat)
{
    EM_reset("dir/100%s%n.rr", nullptr);
    EM_error2(3, "%s", "50% done %d");
    EXPECT_EQ(LogCapture::text(), "[100%s%n.rr]:line(3): 50% done %d\n");
}

// EM_error3 adds neither file nor line. The 1023 characters kept from the long message include the
// 16-character prefix "[ruru]:line(7): ", which leaves 1007 of the 3000 x's.
TEST_F(Messages, LastErrorKeepsMessageWithoutPositionAndIsTruncatedSafely)
{
    EM_error3("cannot open '%s'", "tune.rr");
    EXPECT_EQ(LogCapture::text(), "cannot open 'tune.rr'\n");
    EXPECT_STREQ(EM_lasterror(), "cannot open 'tune.rr'");

    std::string long_text(3000, 'x');
    LogCapture::text().clear();
    EM_error2(7, "%s", long_text.c_str());
    std::string full = "[ruru]:line(7): " + long_text;
    EXPECT_EQ(LogCapture::text(), full + "\n") << "the log carries the whole message";
    EXPECT_EQ(std::string(EM_lasterror()), full.substr(0, 1023));
}

// Log level 0 silences EM_log, yet both raw calls still write, and their pieces join into one
// line.
TEST_F(Messages, RawTextHasNoPrefixNoNewlineNoLevel)
{
    g_loglevel = 0;
    EM_printf("%d :(int)", 5);
    EM_logf("%s", "\n");
    EXPECT_EQ(LogCapture::text(), "5 :(int)\n");
}

TEST_F(Messages, ChangeFileZeroesLineCounts)
{
    EM_reset("a.rr", nullptr);
    EM_change_file(nullptr);
    EXPECT_EQ(fileName, "");
    EXPECT_EQ(lineNum, 0);
    EXPECT_EQ(EM_lineNum, 0);
    EXPECT_EQ(EM_extLineNum, 0);
}

// A path that ends in a separator yields just that separator, so "dir/" gives "/". For type names
// the word "struct " goes first and leading digits after it, as in "struct 9Ruru_Code".
TEST(MessageNames, BaseNameAndTypeName)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case base[] = {
        {"a/b\\c.rr", "c.rr"}, {"dir/", "/"},     {"tune.rr", "tune.rr"}, {"/x", "/x"}, // the first character is never a separator
        {"/", "/"},            {"", ""},          {"a\\", "\\"},          {"\\\\srv\\f.rr", "f.rr"},
    };
    for (const Case& c : base)
        EXPECT_STREQ(mini(c.in), c.out) << c.in;
    const Case types[] = {
        {"22Ruru_Instr_Add_double", "Ruru_Instr_Add_double"},
        {"struct Ruru_Instr_Nop", "Ruru_Instr_Nop"},
        {"struct 9Ruru_Code", "Ruru_Code"},
        {"Plain", "Plain"},
    };
    for (const Case& c : types)
        EXPECT_STREQ(mini_type(c.in), c.out) << c.in;
}

// Lines logged by several threads at once come out whole.
TEST_F(Messages, ConcurrentLinesStayWhole)
{
    g_loglevel = 10;
    g_logstack = 1;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; i++)
                EM_log(5, "thread %d line %d", t, i);
        });
    // All writers must have ended before the captured text is read below.
    for (auto& th : threads)
        th.join();
    std::regex line(R"(\[ruru\]:\(5:INFORM\):  \| thread \d line \d+)");
    size_t start = 0, count = 0;
    while (start < LogCapture::text().size()) {
        size_t end = LogCapture::text().find('\n', start);
        // This must stop the test: npos + 1 wraps to 0, so going on would scan the text from the
        // start again without end.
        ASSERT_NE(end, std::string::npos);
        std::string text = LogCapture::text().substr(start, end - start);
        EXPECT_TRUE(std::regex_match(text, line)) << text;
        start = end + 1;
        count++;
    }
    // 4 threads times 200 lines; a lost line would pass the pattern check but not this one.
    EXPECT_EQ(count, 800u);
}
