// Every record carries the line the scanner had reached when the parser
// completed it; later messages quote these lines.
#include "parse_fixture.h"

namespace {

struct LineCase {
    const char* source;
    const char* tree_with_lines;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << case_label(c.source); }

class LineStamps : public ParseTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineStamps, RecordsCarryReductionLine)
{
    const LineCase& c = GetParam();
    EXPECT_EQ(outcome(c.source, true), c.tree_with_lines) << "source: " << c.source;
}

const LineCase kLines[] = {
    // "1" completes without looking ahead; the "=>" needs the ";" on line 3;
    // the statement list closes when the end of input is seen on line 10
    {"1\n=>\nint x;\nif (x)\n{\n  x--;\n}\nelse\n  y;\n",
     "(stmts@10 (=>@3 1@1 (decl@3 int@3@3 x@3))@3 (if@9 x@4 {@7 (post--@6 x@6)@6} y@9@9))"},
    // parameter lists are built from their end, so each node gets the line
    // of the list's end
    {"fun int f(int a,\n float b)\n{\n return a;\n}",
     "(fun@5 fun instance int@1@1 f (int@1@1 a@1@2, float@2@2 b@2@2) {@5 (return@4 a@4)})"},
    {"class A\n{\n int x;\n}", "(class@4 private A@2 (stmts@4 (decl@3 int@3@3 x@3)@3))"},
    {"x;\n\n\n", "(stmts@4 x@1@1)"},
    {"x;\r\n\r\ny;", "(stmts@3 x@1@1 y@3@3)"},
    {"/* one\ntwo */ \"three\nfour\" => s;", "(stmts@3 (=>@3 \"three\nfour\"@3 s@3)@3)"},
};
INSTANTIATE_TEST_SUITE_P(Table, LineStamps, ::testing::ValuesIn(kLines));

TEST_F(LineStamps, PerKindPartsShareLineAndPointBack)
{
    ASSERT_TRUE(parse_text("while (x)\n  y;\n"));
    a_Stmt s = tree()->section->stmt_list->stmt;
    ASSERT_EQ(s->s_type, ae_stmt_while);
    EXPECT_EQ(s->stmt_while.self, s);
    EXPECT_EQ(s->stmt_while.linepos, s->linepos);
    EXPECT_EQ(s->linepos, 2);
    a_Exp cond = s->stmt_while.cond;
    EXPECT_EQ(cond->primary.self, cond);
    EXPECT_EQ(cond->primary.linepos, 1);
}

} // namespace
