// StringTokenizer as programs use it: splitting, handing out, indexing and
// starting again.
#include "lib_fixture.h"

namespace {

using testing::HasSubstr;

// Small programs run through the fixture's run(), and their printed output is compared with the
// expected text. A table covers the splitting; the other tests follow one tokenizer through a
// sequence of calls, where each next() moves the position that later calls see.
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
        // The argument is pasted in as source text, so strings bring their own quotes and escapes,
        // while null goes in bare.
        const std::string src = std::string("StringTokenizer t; t.set(") + c.line +
                                ");\nwhile (t.more()) <<< \"word\", t.next() >>>;\n";
        EXPECT_EQ(run(src), c.words) << c.line;
    }
}

TEST_F(LibTest, TokenizerHandsOutWordsThenEmptyStrings)
{
    const std::string out = run(R"(
StringTokenizer t;
<<< "fresh", t.more(), t.size(), "[" + t.next() + "]" >>>;
t.set("  a bb\t\tc  ");
<<< "next", t.next(), t.next(), t.next(), "[" + t.next() + "]", t.more() >>>;
<<< "get", "[" + t.get(-1) + "]", "[" + t.get(3) + "]", t.get(1), t.get(0) >>>;
t.reset();
<<< "again", t.more(), t.next() >>>;
)");
    // Indexes -1 and 3 lie outside the three words and give empty strings. get() still works after
    // next() has run out, and reset() starts again without another set().
    EXPECT_EQ(out, "fresh 0 0 [] \n"
                   "next a bb c [] 0 \n"
                   "get [] [] bb a \n"
                   "again 1 a \n");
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
    // get(2, w) leaves the position alone, so next(null) uses up "yy" and the following next()
    // gives "zzz". The literal passed as a target still prints unchanged.
    EXPECT_EQ(out, "next x 1 \n"
                   "get zzz 1 \n"
                   "null zzz \n"
                   "literal x literal \n");
}

TEST_F(LibTest, TokenizerAnswersToItsOldName)
{
    const std::string out = run("PRC t; t.set(\"p q\"); <<< t.size() >>>;");
    EXPECT_THAT(out, HasSubstr("deprecated: 'PRC' --> use: 'StringTokenizer'..."));
    EXPECT_THAT(out, HasSubstr("2 :(int)"));
}

} // namespace
