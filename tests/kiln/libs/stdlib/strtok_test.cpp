// StringTokenizer as programs use it: splitting on white space and copying
// words into the caller's string.
#include "stdlib_fixture.h"

namespace {

struct Split_Case {
    const char* line;  // program text of the argument
    const char* words; // the words, one per "word" line
};

TEST_F(LibTest, TokenizerSplitsOnAnyWhiteSpace)
{
    const Split_Case cases[] = {
        {"\"  a bb\\t\\tc  \"", "word a \nword bb \nword c \n"},
        {"\"one\"", "word one \n"},
        {"\"\\n\\nx\\r\\n\"", "word x \n"},
        {"\"\"", ""},
        {"\" \\t \"", ""},
        {"null", ""},
    };
    for (const Split_Case& c : cases) {
        const std::string src = std::string("StringTokenizer t; t.set(") + c.line +
                                ");\nwhile (t.more()) <<< \"word\", t.next() >>>;\n";
        EXPECT_EQ(run(src), c.words) << c.line;
    }
}

TEST_F(LibTest, TokenizerCopiesIntoTheGivenString)
{
    const std::string out = run(R"(
StringTokenizer t;
t.set("x yy zzz");
"" => string w;
t.next(w) @=> string r;
<<< "next", w, r == w >>>;
t.get(2, w);
<<< "get", w, t.more() >>>;
t.next(null);
<<< "null", t.next() >>>;
t.get(0, "literal") => string fresh;
<<< "literal", fresh, "literal" >>>;
)");
    EXPECT_EQ(out, "next x 1 \n"
                   "get zzz 1 \n"
                   "null zzz \n"
                   "literal x literal \n");
}

} // namespace
