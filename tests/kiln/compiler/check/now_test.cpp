// Writing to "now". The emitter always produces "now" as the current time,
// never as an address, and recognises only "=>", "@=>" and "+=>" into the
// bare identifier; every other assigning form would write through the
// time value taken as an address on the audio thread, so the checker
// refuses it.
#include <gtest/gtest.h>

#include "check_fixture.h"

namespace {

class NowTest : public CheckTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(NowTest, AssigningFormIntoNowIsRefused)
{
    const std::string op = GetParam();
    const bool bitwise = op == "&=>" || op == "|=>" || op == "^=>" || op == ">>=>" || op == "<<=>";
    const std::string left = bitwise ? "1" : "1::second";
    const std::string left_type = bitwise ? "int" : "dur";
    EXPECT_EQ(check(left + " " + op + " now;"),
              "line(1): cannot assign '" + op + "' on types '" + left_type + "' " + op + " 'time'...");
    EXPECT_EQ(error_line(1), "line(1): ...(reason: --- 'now' can only be advanced with '=>' or '+=>')");
}

INSTANTIATE_TEST_SUITE_P(Forms, NowTest,
                         ::testing::Values("-=>", "*=>", "/=>", "%=>", "&=>", "|=>", "^=>", ">>=>", "<<=>"));

TEST_F(NowTest, AdvancingTimeStaysLegal)
{
    for (const char* code : {"1::second => now;", "Event e; e => now;", "now + 1::second => now;",
                             "now + 1::second @=> now;", "1::second +=> now;", "time t; 1::second +=> t;",
                             "time t; 1::second -=> t;"})
        EXPECT_EQ(check(code), "ok") << code;
}

TEST_F(NowTest, NowInsideAConditionalTargetIsRefused)
{
    EXPECT_EQ(check("time t; now => (1 ? now : t);"), "line(1): cannot ruru/assign '=>' on types 'time' => 'time'...");
    EXPECT_EQ(error_line(1), "line(1): ...(reason: --- 'now' cannot be assigned through a conditional expression)");
    EXPECT_EQ(check("time t; now @=> (1 ? t : now);"), "line(1): cannot assign '@=>' on types 'time' @=> 'time'...");
    EXPECT_EQ(check("time t; 1::second +=> (1 ? t : (1 ? now : t));"),
              "line(1): cannot assign '+=>' on types 'dur' +=> 'time'...");
}

TEST_F(NowTest, ConditionalTargetYieldsTheAddressOfTheBranchTaken)
{
    ASSERT_TRUE(run("time t; time u; now => (1 ? t : u);")) << LogCapture::text();
    a_Exp target = stmt_exp(2)->binary.rhs;
    EXPECT_TRUE(target->emit_var);
    EXPECT_TRUE(target->exp_if.if_exp->emit_var);
    EXPECT_TRUE(target->exp_if.else_exp->emit_var);
    EXPECT_FALSE(target->exp_if.cond->emit_var);
}

} // namespace
