// OSC address patterns: the rules' table of cases, the lines a faulty
// pattern prints, and patterns that would take exponential time to a
// backtracking matcher.
#include <gtest/gtest.h>

#include <string>

#include "util_opsc.h"

namespace {

// Checks PatternMatch(pattern, address) in three ways: its result over a table of pairs, the exact
// text it writes to stderr for a malformed pattern, and its running time on patterns with very
// many ways to split the address. The tests share no state, so a new rule needs only a new row in
// the table it belongs to.
struct Match_Case {
    const char* pattern;
    const char* test;
    bool matches;
};

const Match_Case match_cases[] = {
    {"/foo/*", "/foo/bar", true},
    {"/foo/*", "/foo/bar/baz", true},
    {"/foo/?ar", "/foo/bar", true},
    {"/foo/[a-c]ar", "/foo/bar", true},
    {"/foo/[a-c]ar", "/foo/dar", false},
    {"/foo/[a-c]ar", "/foo/-ar", false},
    {"/foo/[!a-c]ar", "/foo/dar", true},
    {"/foo/[!a-c]ar", "/foo/bar", false},
    {"/x/[ab]", "/x/[", false},
    {"/x/[!ab]", "/x/!", true},
    {"/x/[a-]", "/x/-", true},
    {"/x/[]", "/x/a", false},
    {"/x/{ab,cd}", "/x/ab", true},
    {"/x/{ab,cd}", "/x/cd", true},
    {"/x/{ab,cd}", "/x/", false},
    {"/x/{ab,cd}e", "/x/e", false},
    {"/x/{a,ab}c", "/x/abc", true},
    {"/x/{,a}b", "/x/b", true},
    {"/x/\\*", "/x/*", true},
    {"/x/\\*", "/x/a", false},
    {"/x/\\", "/x/", false},
    {"", "", true},
    {"", "/a", false},
    {"*", "", true},
    {"**", "", true},
    {"?", "", false},
    {"/a*b*c", "/aXXbYYc", true},
    {"/a*b*c", "/aXXbYY", false},
    {"*/b", "/a/b", true},
    {"/a", "/a", true},
    {"/a", "/ab", false},
};

} // namespace

TEST(OscPattern, MatchesTheTableOfCases)
{
    for (const Match_Case& c : match_cases)
        EXPECT_EQ(PatternMatch(c.pattern, c.test), c.matches) << "'" << c.pattern << "' against '" << c.test << "'";
}

TEST(OscPattern, FaultyPatternsPrintOneLineAndDoNotMatch)
{
    struct Fault {
        const char* pattern;
        const char* test;
        const char* line;
    };
    const Fault faults[] = {
        {"/x/[ab", "/x/a", "[ruru](via OSC): unterminated [ in pattern \".../[ab/...\"\n"},
        {"/x/[", "/x/a", "[ruru](via OSC): unterminated [ in pattern \".../[/...\"\n"},
        {"/x/{ab", "/x/ab", "[ruru](via OSC): unterminated { in pattern \".../{ab/...\"\n"},
        {"/x/a}", "/x/ab", "[ruru](via OSC): spurious } in pattern \".../}/...\"\n"},
        {"*]", "/abc", "[ruru](via OSC): spurious ] in pattern \".../]/...\"\n"},
        // A fault the match never reaches is not reported.
        {"/y/[ab", "/x/a", ""},
        {"/x/[ab", "/x/", ""},
    };
    for (const Fault& f : faults) {
        // Captures cannot be nested: each round starts one and the Get call below ends it.
        // EXPECT_FALSE does not leave the loop, so the pair stays complete when a match goes
        // wrong.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(PatternMatch(f.pattern, f.test)) << f.pattern;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), f.line) << f.pattern;
    }
}

// A backtracking matcher tries every split of the address among the stars;
// these finish at once (ctest's time-out catches a regression).
TEST(OscPattern, ManyStarsAgainstALongAddressEndQuickly)
{
    std::string stars;
    for (int i = 0; i < 4000; i++) stars += '*';
    const std::string address = "/" + std::string(500, 'a');
    // The address holds no 'b', so failure is certain only once every split is ruled out.
    EXPECT_FALSE(PatternMatch((stars + "b").c_str(), address.c_str()));
    EXPECT_TRUE(PatternMatch((stars + "a").c_str(), address.c_str()));

    std::string alternating;
    for (int i = 0; i < 2000; i++) alternating += "*a";
    EXPECT_FALSE(PatternMatch((alternating + "b").c_str(), address.c_str()));

    std::string braces;
    // Each group takes one to three letters, so 500 groups use up the 500 letters only by taking
    // one each, and nothing is left for the 'b'.
    for (int i = 0; i < 500; i++) braces += "{a,aa,aaa}";
    EXPECT_FALSE(PatternMatch(("/" + braces + "b").c_str(), address.c_str()));
}
