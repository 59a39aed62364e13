/*
 * Checks the text and number helpers, mostly through tables of inputs and expected results. The
 * cases concentrate on the edges: empty text, escapes, bytes outside ASCII, values beyond a cap
 * and results that would not fit. The functions are called directly and the tests share no state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "util_string.h"

TEST(TextConversions, NumbersToText)
{
    EXPECT_EQ(itoa(-42), "-42");
    EXPECT_EQ(itoa(0), "0");
    EXPECT_EQ(itoa(9223372036854775807L), "9223372036854775807");
    EXPECT_EQ(ftoa(3.14159, 2), "3.14");
    // 2.5 is exactly halfway and rounds to the even neighbour, 2 rather than 3.
    EXPECT_EQ(ftoa(2.5, 0), "2");
    EXPECT_EQ(ftoa(-0.125, 3), "-0.125");
    EXPECT_EQ(ftoa(1.5, 40), "1.5" + std::string(31, '0')) << "precision is capped at 32";
    std::string big = ftoa(1e300, 4);
    // 301 digits before the point, the point itself and 4 decimals make 306 characters.
    EXPECT_EQ(big.size(), 306u);
    EXPECT_EQ(big.substr(0, 4), "1000");
    EXPECT_EQ(big.substr(big.size() - 5), ".0000");
}

// Only spaces and tabs are trimmed, and trimming stops at the first other character, so " \n "
// keeps its line feed.
TEST(TextConversions, Trimming)
{
    struct Case {
        const char* in;
        const char* both;
        const char* left;
        const char* right;
    };
    const Case cases[] = {
        {"", "", "", ""},
        {" \t \t", "", "", ""},
        {"a", "a", "a", "a"},
        {" a", "a", "a", " a"},
        {"a ", "a", "a ", "a"},
        {"\t a b \t", "a b", "a b \t", "\t a b"},
        {"\na\n", "\na\n", "\na\n", "\na\n"}, // line feeds are not blanks
        {" \n ", "\n", "\n ", " \n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trim(c.in), c.both) << '[' << c.in << ']';
        EXPECT_EQ(ltrim(c.in), c.left) << '[' << c.in << ']';
        EXPECT_EQ(rtrim(c.in), c.right) << '[' << c.in << ']';
    }
}

// The characters @ [ ` { sit directly outside the ranges A-Z and a-z, so they catch a range check
// that is off by one. Bytes from 0x80 up must come back unchanged.
TEST(TextConversions, CaseChangesOnlyAsciiLetters)
{
    std::string high = "\x80\xc4\xe4\xff";
    EXPECT_EQ(toupper("abc XYZ 09_" + high), "ABC XYZ 09_" + high);
    EXPECT_EQ(tolower("ABC xyz @[`{" + high), "abc xyz @[`{" + high);
}

// The token is trimmed, then split at colons that have no backslash before them. An empty piece in
// the middle is kept, so "a::b" gives "" and "b", but an empty last piece is dropped, so "a:b:"
// gives only "b".
TEST(TextConversions, ExtractArgs)
{
    struct Case {
        const char* token;
        bool ok;
        const char* filename;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"foo.rr:1:hello", true, "foo.rr", {"1", "hello"}},
        {"foo.rr:", true, "foo.rr", {}},
        {"foo.rr", true, "foo.rr", {}},
        {"a::b", true, "a", {"", "b"}},
        {"a:b:", true, "a", {"b"}},
        {"  tune.rr:3 \t", true, "tune.rr", {"3"}},
        {":foo", false, "", {}},
        {"  :foo", false, "", {}}, // the colon is first once trimmed
        {" \t ", true, "", {}},
        {"", true, "", {}},
        {"a\\:b:c", true, "a:b", {"c"}},
        {"\\:a:b", true, ":a", {"b"}}, // an escaped colon may come first
        {"f:x\\:y", true, "f", {"x:y"}},
        {"f:x\\y\\", true, "f", {"x\\y\\"}}, // other backslashes stay
    };
    for (const Case& c : cases) {
        // Old contents show that the outputs are replaced rather than appended to: "foo.rr:" must
        // leave args empty.
        std::string filename = "stale";
        std::vector<std::string> args = {"stale"};
        EXPECT_EQ(extract_args(c.token, filename, args), c.ok) << c.token;
        // After a failure the outputs are not compared, so callers should not rely on them.
        if (!c.ok)
            continue;
        EXPECT_EQ(filename, c.filename) << c.token;
        EXPECT_EQ(args, c.args) << c.token;
    }
}

// 100 dB stands for a value of 1, and results below 0 dB are raised to 0. Power uses 10 * log10,
// so 0.01 gives 100 - 20 = 80; rms uses 20 * log10, so 0.1 gives the same 80.
TEST(NumberConversions, PitchAndLevel)
{
    struct Case {
        const char* name;
        double (*fn)(double);
        double in;
        double out;
    };
    const Case cases[] = {
        {"mtof", mtof, 69, 440},
        {"mtof", mtof, 81, 880},
        {"mtof", mtof, -1500, 0},
        {"mtof", mtof, -1600, 0},
        {"ftom", ftom, 440, 69},
        {"ftom", ftom, 220, 57},
        {"ftom", ftom, 0, -1500},
        {"ftom", ftom, -3, -1500},
        {"powtodb", powtodb, 1, 100},
        {"powtodb", powtodb, 0.01, 80},
        {"powtodb", powtodb, 1e-20, 0},
        {"powtodb", powtodb, -1, 0},
        {"rmstodb", rmstodb, 1, 100},
        {"rmstodb", rmstodb, 0.1, 80},
        {"rmstodb", rmstodb, 1e-10, 0},
        {"dbtopow", dbtopow, 100, 1},
        {"dbtopow", dbtopow, 80, 0.01},
        {"dbtopow", dbtopow, 0, 0},
        {"dbtorms", dbtorms, 100, 1},
        {"dbtorms", dbtorms, 80, 0.1},
        {"dbtorms", dbtorms, 0, 0},
    };
    // The tolerance is about 1e-9 near zero and grows with the expected value, to roughly 8.8e-7
    // for 880.
    for (const Case& c : cases)
        EXPECT_NEAR(c.fn(c.in), c.out, 1e-9 * (1 + std::fabs(c.out))) << c.name << '(' << c.in << ')';

    // Inputs above the caps give the capped result.
    EXPECT_EQ(mtof(2000), mtof(1499));
    EXPECT_EQ(dbtopow(1000), dbtopow(870));
    EXPECT_EQ(dbtorms(1000), dbtorms(485));
    EXPECT_TRUE(std::isfinite(dbtopow(1000)));
    // Round trips.
    for (double m : {0.0, 12.5, 60.0, 127.0})
        EXPECT_NEAR(ftom(mtof(m)), m, 1e-9);
    for (double db : {10.0, 50.0, 120.0})
        EXPECT_NEAR(rmstodb(dbtorms(db)), db, 1e-9);
}

// Rounds up to a power of two, with 0 for inputs below 2 and when the result would overflow. The
// last cases need a 64-bit long.
TEST(NumberConversions, EnsurePow2)
{
    struct Case {
        long in;
        long out;
    };
    const Case cases[] = {
        {-5, 0}, {0, 0}, {1, 0}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {255, 256}, {256, 256}, {257, 512},
        {(1L << 40) + 1, 1L << 41}, {1L << 62, 1L << 62}, {(1L << 62) + 1, 0}, // no room for 2^63
    };
    for (const Case& c : cases)
        EXPECT_EQ(ensurepow2(c.in), c.out) << c.in;
}
