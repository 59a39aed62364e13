// OSC address patterns: the rules' table of cases, the lines a faulty
// pattern prints, and patterns that would take exponential time to a
// backtracking matcher.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "util_opsc.h"

namespace {

// The fields stand in the order PatternMatch takes its arguments, the pattern first and the
// address second, followed by the answer it must give.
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
    // The line is the whole of what stderr must hold after the call, an empty string where nothing
    // may be printed.
    struct Fault {
        const char* pattern;
        const char* test;
        const char* line;
    };
    // The printed part of the pattern starts at the faulty character: "/x/[ab" is shown as "[ab"
    // and "/x/a}" as "}". In the "*]" case the star can bring the ']' against each character of
    // "/abc", yet one line is expected, not one for each try.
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
        // The capture covers a single call, and the text is compared in full, so a line printed
        // twice fails as well.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(PatternMatch(f.pattern, f.test)) << f.pattern;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), f.line) << f.pattern;
    }
}

// A backtracking matcher tries every split of the address among the stars;
// these finish at once (ctest's time-out catches a regression).
TEST(OscPattern, ManyStarsAgainstALongAddressEndQuickly)
{
    // The address holds 501 characters and no 'b', so a match can be ruled out only after all
    // splits among the 4000 stars are accounted for. With "a" at the end the same stars must
    // match, since the address ends in 'a'.
    std::string stars;
    for (int i = 0; i < 4000; i++) stars += '*';
    const std::string address = "/" + std::string(500, 'a');
    EXPECT_FALSE(PatternMatch((stars + "b").c_str(), address.c_str()));
    EXPECT_TRUE(PatternMatch((stars + "a").c_str(), address.c_str()));

    // This pattern asks for 2000 letters 'a' where the address has 500, and then for a 'b'.
    std::string alternating;
    for (int i = 0; i < 2000; i++) alternating += "*a";
    EXPECT_FALSE(PatternMatch((alternating + "b").c_str(), address.c_str()));

    // Each group can take one, two or three letters. If all 500 groups take one, the address is
    // used up exactly, and the 'b' still finds nothing.
    std::string braces;
    for (int i = 0; i < 500; i++) braces += "{a,aa,aaa}";
    EXPECT_FALSE(PatternMatch(("/" + braces + "b").c_str(), address.c_str()));
}

namespace {

// The rules written as plain recursion (exponential in the worst case, so
// only for short strings): the sweep must agree with it everywhere.
bool reference_match(const char* p, const char* t)
{
    if (!*p) return !*t;
    // With the address used up, the rest of the pattern may hold nothing but stars. By this rule
    // "/x/{,a}" does not match "/x/", although one alternative is empty.
    if (!*t) return *p == '*' && reference_match(p + 1, t);
    switch (*p) {
    case '?':
        return reference_match(p + 1, t + 1);
    case '*':
        // The star either takes nothing or takes one character and stays in force. The test for
        // the end above has already run, so t + 1 is still within the string.
        return reference_match(p + 1, t) || reference_match(p, t + 1);
    case '[': {
        const char* first = p + 1;
        const bool negated = *first == '!';
        if (negated) first++;
        // The search starts after a '!', so "[]" closes at once with no members, and "[!]" is a
        // negated empty set that accepts one character of any kind.
        const char* close = *first ? std::strchr(first, ']') : nullptr;
        if (!p[1] || !close) return false;
        bool member = false;
        // A range needs both its ends before the bracket. In "[a-c]" m + 2 is the 'c' and lies
        // before close; in "[a-]" m + 2 is close itself, so 'a' and '-' count as two single
        // members.
        for (const char* m = first; m < close;) {
            if (m + 2 < close && m[1] == '-') {
                // Comparing as unsigned char keeps bytes above 127 after the ASCII letters whether
                // or not char is signed.
                member = member || (static_cast<unsigned char>(*t) >= static_cast<unsigned char>(m[0]) &&
                                    static_cast<unsigned char>(*t) <= static_cast<unsigned char>(m[2]));
                m += 3;
            } else {
                member = member || *m == *t;
                m++;
            }
        }
        return member != negated && reference_match(close + 1, t + 1);
    }
    case '{': {
        // The first '}' ends the group, so groups do not nest, and the text of an alternative is
        // compared letter for letter, stars and brackets included.
        const char* close = std::strchr(p, '}');
        if (!close) return false;
        for (const char* alt = p + 1;;) {
            const char* end = alt;
            while (end < close && *end != ',') end++;
            const size_t length = static_cast<size_t>(end - alt);
            // The rest of the pattern must match too before an alternative is accepted. For
            // "{a,ab}c" against "abc", "a" leaves "bc" against "c" and fails, then "ab" leaves "c"
            // and succeeds.
            if (std::strncmp(t, alt, length) == 0 && std::strlen(t) >= length && reference_match(close + 1, t + length))
                return true;
            // The check comes after the comparison, so an empty last alternative, as in "{a,}", is
            // still tried.
            if (end == close) return false;
            alt = end + 1;
        }
    }
    case ']':
    case '}':
        return false;
    case '\\':
        return p[1] && p[1] == *t && reference_match(p + 2, t + 1);
    default:
        return *p == *t && reference_match(p + 1, t + 1);
    }
}

} // namespace

TEST(OscPattern, AgreesWithThePlainRecursiveRulesOnRandomShortStrings)
{
    // The fixed seed gives the same strings on each run, so a difference can be reproduced.
    std::mt19937 random(2463);
    // Most of these letters have a meaning in patterns, and the test letters include '-', '!' and
    // ',', which are special inside brackets or braces.
    const std::string pattern_letters = "ab/?*[]!-{},\\";
    const std::string test_letters = "ab/-!,";
    // One draw sets the length, from 0 up to and including most, and each letter takes another
    // draw; empty strings do occur.
    auto pick = [&](const std::string& letters, size_t most) {
        std::string s;
        for (size_t n = random() % (most + 1); n > 0; n--) s += letters[random() % letters.size()];
        return s;
    };
    testing::internal::CaptureStderr(); // faulty patterns say so; only the answers count here
    int differences = 0;
    // The sweep ends after five differences, which keeps the output short when a rule is broken.
    for (int i = 0; i < 30000 && differences < 5; i++) {
        const std::string pattern = pick(pattern_letters, 8), test = pick(test_letters, 7);
        const bool expected = reference_match(pattern.c_str(), test.c_str());
        if (PatternMatch(pattern.c_str(), test.c_str()) != expected) {
            ADD_FAILURE() << "'" << pattern << "' against '" << test << "' should give " << expected;
            differences++;
        }
    }
    testing::internal::GetCapturedStderr();
}
