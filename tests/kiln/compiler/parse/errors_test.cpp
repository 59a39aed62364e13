// Snippets that fail, or that report while still parsing, against the
// exact message lines.
#include "parse_fixture.h"

#include <string>

namespace {

struct ErrorCase {
    std::string source;
    const char* first_line;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << case_label(c.source); }

class SyntaxErrors : public ParseTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(SyntaxErrors, FailWithFirstErrorLine)
{
    const ErrorCase& c = GetParam();
    EXPECT_FALSE(parse_text(c.source)) << "source: " << c.source;
    EXPECT_EQ(first_message(), c.first_line) << "source: " << c.source;
    // one unit reports at most one syntax error
    EXPECT_EQ(messages().find("syntax error"), messages().rfind("syntax error"));
}

const ErrorCase kSyntaxErrors[] = {
    // the language assigns with "=>", so "=" is an error at its place
    {"x = 5;", "[t.rr]:line(1).char(3): syntax error"},
    {"a;\nb;\n  c d e;", "[t.rr]:line(3).char(7): syntax error"},
    // a Program needs at least one Section; with no token at all there is
    // no position to name
    {"", "[t.rr]: syntax error"},
    {"/* only a comment", "[t.rr]: syntax error"},
    // at the end of input the last token's position is reported
    {"x;\ny", "[t.rr]:line(2).char(1): syntax error"},
    // scanned tokens that no rule uses
    {"#;", "[t.rr]:line(1).char(1): syntax error"},
    {"a @@ b;", "[t.rr]:line(1).char(3): syntax error"},
    {"const int x;", "[t.rr]:line(1).char(1): syntax error"},
    {"a = b;", "[t.rr]:line(1).char(3): syntax error"},
    // 1e5 is the integer 1 followed by the name e5; 0x is 0 and then x
    {"1e5;", "[t.rr]:line(1).char(2): syntax error"},
    {"0x;", "[t.rr]:line(1).char(2): syntax error"},
    // 1.5.2 is the float 1.5 followed by the float .2
    {"1.5.2;", "[t.rr]:line(1).char(4): syntax error"},
    // four "<" in a row are "<<<" and "<"
    {"<<<<a>>>;", "[t.rr]:line(1).char(6): syntax error"},
    {"fun;", "[t.rr]:line(1).char(4): syntax error"},
    {"x[2][];", "[t.rr]:line(1).char(6): syntax error"},
    {"if (a) x; else", "[t.rr]:line(1).char(11): syntax error"},
    {"class { }", "[t.rr]:line(1).char(7): syntax error"},
    {"x;\r\ny = 1;", "[t.rr]:line(2).char(3): syntax error"},
    // positions count every character of comments and strings
    {"/* a\n b */ \"s\ns\" => x = 1;", "[t.rr]:line(3).char(9): syntax error"},
    {"// c\n\t x = 1;", "[t.rr]:line(2).char(5): syntax error"},
};
INSTANTIATE_TEST_SUITE_P(Table, SyntaxErrors, ::testing::ValuesIn(kSyntaxErrors));

// Illegal characters are reported and skipped; on their own they do not
// fail the unit.
struct IllegalCase {
    std::string source;
    const char* messages;
    const char* tree;
};

void PrintTo(const IllegalCase& c, std::ostream* os) { *os << case_label(c.source); }

class IllegalCharacters : public ParseTest, public ::testing::WithParamInterface<IllegalCase> {};

TEST_P(IllegalCharacters, ReportedAndSkipped)
{
    const IllegalCase& c = GetParam();
    EXPECT_TRUE(parse_text(c.source)) << "source: " << c.source;
    EXPECT_EQ(absyn_dump(tree()), c.tree);
    EXPECT_EQ(messages(), c.messages);
}

const IllegalCase kIllegal[] = {
    {"x;\n  'y;", "[t.rr]:line(2).char(3): illegal token\n", "(stmts x y)"},
    // a carriage return not followed by a newline is illegal
    {"a;\rb;", "[t.rr]:line(1).char(3): illegal token\n", "(stmts a b)"},
    {"a;\r\nb;", "", "(stmts a b)"},
    {"a;`\\b;", "[t.rr]:line(1).char(3): illegal token\n[t.rr]:line(1).char(4): illegal token\n", "(stmts a b)"},
    // bytes above 127 and control characters
    {"x;\xC3\xA9;", "[t.rr]:line(1).char(3): illegal token\n[t.rr]:line(1).char(4): illegal token\n",
     "(stmts x ;)"},
    {"x;\x01;", "[t.rr]:line(1).char(3): illegal token\n", "(stmts x ;)"},
    {std::string("x;\0y;", 5), "[t.rr]:line(1).char(3): illegal token\n", "(stmts x y)"},
    // a NUL ends a line comment, and ends a block comment silently
    {std::string("x; // c\0y;", 10), "", "(stmts x y)"},
    {std::string("x; /* c\0 y;", 11), "", "(stmts x y)"},
    // a backslash before a newline ends no string: the quote is illegal,
    // and the text after the newline starts a new string
    {"\"a\\\nb\";",
     "[t.rr]:line(1).char(1): illegal token\n[t.rr]:line(1).char(3): illegal token\n"
     "[t.rr]:line(2).char(2): illegal token\n",
     "(stmts (decl a b))"},
    // an open block comment ends silently at the end of input
    {"x; /* never closed", "", "(stmts x)"},
};
INSTANTIATE_TEST_SUITE_P(Table, IllegalCharacters, ::testing::ValuesIn(kIllegal));

} // namespace
