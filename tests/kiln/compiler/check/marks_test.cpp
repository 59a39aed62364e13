// The marks the emitter reads: conversions, addresses, chosen overloads
// and rewritten callees, resolved values, chain sizes, reference flags.
#include <gtest/gtest.h>

#include "check_fixture.h"

namespace {

// In a dump, the type of an expression follows its colon, "~" adds the type it is converted to,
// and "&" marks an expression whose address is wanted. In "5 +=> x" the target therefore appears
// as x:int&.
struct Marks {
    const char* code;
    const char* dump; // the checked tree with its marks
};

// gtest prints a parameter through this operator, so a failing case shows its program text. It has
// to stay in the namespace of Marks to be found.
std::ostream& operator<<(std::ostream& os, const Marks& m) { return os << m.code; }

class MarksTest : public CheckTest, public ::testing::WithParamInterface<Marks> {};

TEST_P(MarksTest, TreeCarriesTheMarks)
{
    ASSERT_TRUE(run(GetParam().code)) << LogCapture::text();
    EXPECT_EQ(dump(), GetParam().dump);
}

// Two rows differ only in the left side of "=> now": a duration leaves now as a plain value, but a
// time assigns to it, so its address is marked. In the overload row, the first candidate would
// convert 1 to float before failing on the string; the result must show 1:int with no "~float". An
// array of P and C elements has type P[] in either order.
const Marks k_marks[] = {
    {"1 + 2.5;", "(stmts (+ 1:int~float 2.5f:float):float)"},
    {"2.5 + 1;", "(stmts (+ 2.5f:float 1:int~float):float)"},
    {"2 * 1::second;", "(stmts (* 2:int~float (:: 1:int second:dur):dur):dur)"},
    {"#(1, 2);", "(stmts #(1:int~float 2:int~float):complex)"},
    {"[1.5, 2];", "(stmts [1: 1.5f:float 2:int~float]:float[])"},
    {"int x; 5 +=> x;", "(stmts (decl int x):int (+=> 5:int x:int&):int)"},
    {"int x; x++; --x;", "(stmts (decl int x):int (post++ x:int&):int (pre-- x:int&):int)"},
    {"FileIO f; int x; f -> x;", "(stmts (decl FileIO f):FileIO (decl int x):int (-> f:FileIO x:int&):FileIO)"},
    {"5 => float f;", "(stmts (=> 5:int~float (decl float f):float&):float)"},
    {"1 @=> float f;", "(stmts (@=> 1:int~float (decl float@ f):float&):float)"},
    {"\"a\" => string s;", "(stmts (=> \"a\":string (decl string@ s):string&):string)"},
    {"1::second => now;", "(stmts (=> (:: 1:int second:dur):dur now:time):time)"},
    {"now => now;", "(stmts (=> now:time now:time&):time)"},
    {"int a; int b; 1 => (1 ? a : b);", "(stmts (decl int a):int (decl int b):int (=> 1:int (? 1:int a:int& b:int&):int&):int)"},
    {"repeat (2.5) {}", "(stmts (repeat 2.5f:float~int {}))"},
    {"fun void f(float x) {} 1 => f;", "(fun fun instance void f (float x) {})\n(stmts (=> 1:int~float f@0@:[function]):void->f@0@)"},
    {"fun void f(float x) {} f(1);", "(fun fun instance void f (float x) {})\n(stmts (call f@0@:[function] 1:int~float):void)"},
    // A candidate rejected in the conversion pass leaves no mark behind.
    {"fun void f(float x, string s) {} fun void f(int x, float y) {} f(1, 2);",
     "(fun fun instance void f (float x, string s) {})\n(fun fun instance void f (int x, float y) {})\n"
     "(stmts (call f@1@:[function] 1:int 2:int~float):void)"},
    {"class P {} class C extends P {} P p; p $ C; C c; c $ P;",
     "(class private P)\n(class private C (extends P))\n"
     "(stmts (decl P p):P ($ p:P C):C!down (decl C c):C ($ c:C P):P)"},
    {"class P {} class C extends P {} null $ C; [new C, new P]; [new P, new C];",
     "(class private P)\n(class private C (extends P))\n"
     "(stmts ($ null:@null C):C [1: (new C):C (new P):P]:P[] [1: (new P):P (new C):C]:P[])"},
};
INSTANTIATE_TEST_SUITE_P(Marks, MarksTest, ::testing::ValuesIn(k_marks));

// The argument 1 is an int, so f(int) must win even when f(float), which would also accept it
// after a conversion, is declared first.
TEST_F(MarksTest, ExactMatchWinsWhateverTheOrderOfOverloads)
{
    for (const char* code : {"fun int f(float x) { return 1; } fun int f(int x) { return 2; } f(1);",
                             "fun int f(int x) { return 2; } fun int f(float x) { return 1; } f(1);"}) {
        ASSERT_TRUE(run(code)) << LogCapture::text();
        // The two functions are the first two sections of the program, so the call is in the
        // third.
        a_Exp call = tree->next->next->section->stmt_list->stmt->stmt_exp;
        Ruru_Func* chosen = call->func_call.rr_func;
        ASSERT_NE(chosen, nullptr);
        EXPECT_TRUE(equals(chosen->def->arg_list->type, t_int)) << code;
        // The checker writes the chosen overload's name into the callee, and the tree must agree
        // with rr_func.
        EXPECT_EQ(S_name(call->func_call.func->primary.var), chosen->name);
        // An exact match needs no conversion, so no target type is set.
        EXPECT_EQ(call->func_call.args->cast_to, nullptr);
        EXPECT_EQ(call->func_call.ret_type, t_int);
    }
}

// An int cannot become a string but can become a float, so the second m is chosen and the argument
// is marked for conversion. The new name goes into the member part of the callee.
TEST_F(MarksTest, MemberCalleeNamesTheChosenOverload)
{
    ASSERT_TRUE(run("class Foo { fun void m(string s) {} fun void m(float x) {} } Foo obj; obj.m(1);"))
        << LogCapture::text();
    a_Exp call = tree->next->section->stmt_list->next->stmt->stmt_exp;
    Ruru_Func* chosen = call->func_call.rr_func;
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(S_name(call->func_call.func->dot_member.xid), chosen->name);
    EXPECT_TRUE(equals(chosen->def->arg_list->type, t_float));
    EXPECT_EQ(call->func_call.args->cast_to, t_float);
    EXPECT_EQ(call->func_call.func->dot_member.t_base, class_type("Foo"));
}

// The head of a comma chain holds the number of nodes visited. In the failing chain that is 2,
// since y is counted although it has no type, and 2.5 is never reached.
TEST_F(MarksTest, ChainSizeCountsTheNodesTyped)
{
    ASSERT_TRUE(run("1, 2.5;"));
    EXPECT_EQ(stmt_exp(0)->group_size, 2u);
    EXPECT_EQ(stmt_exp(0)->type, t_int);

    EXPECT_FALSE(run("1, y, 2.5;"));
    // run() stores the tree before checking it, so it can be inspected even after a failure.
    a_Exp first = stmt_exp(0);
    EXPECT_EQ(first->group_size, 2u);
    EXPECT_EQ(first->next->next->type, nullptr) << "nodes after a failing node are not typed";
}

TEST_F(MarksTest, IdentifiersKeepTheValueTheyName)
{
    ASSERT_TRUE(run("int x; x;"));
    a_Exp use = stmt_exp(1);
    ASSERT_NE(use->primary.value, nullptr);
    // The same object is expected, not an equal one: the use and the declaration must share one
    // value.
    EXPECT_EQ(use->primary.value, stmt_exp(0)->decl.var_decl_list->var_decl->value);
    EXPECT_EQ(use->s_meta, ae_meta_var);
}

// Only now can be assigned to, as in "1::second => now", so only now is marked as a variable. The
// types of dac and adc are the fixture's stubs.
TEST_F(MarksTest, SpecialNamesAreValuesExceptNow)
{
    ASSERT_TRUE(run("now; me; dac; adc; blackhole; null; NULL;"));
    const ae_Exp_Meta expected[] = {ae_meta_var, ae_meta_value, ae_meta_value, ae_meta_value,
                                    ae_meta_value, ae_meta_value, ae_meta_value};
    for (int i = 0; i < 7; i++) EXPECT_EQ(stmt_exp(i)->s_meta, expected[i]) << i;
    EXPECT_EQ(stmt_exp(2)->type, g_t_dac);
    EXPECT_EQ(stmt_exp(3)->type, g_t_adc);
    EXPECT_EQ(stmt_exp(4)->type, t_ugen);
}

// One subscript on a two-dimensional array leaves depth 1. The result has a type object marked as
// a copy, with the element type still int.
TEST_F(MarksTest, PartialSubscriptIsACopyOfLowerDepth)
{
    ASSERT_TRUE(run("int a[2][3]; a[0];"));
    Ruru_Type* t = stmt_exp(1)->type;
    EXPECT_TRUE(t->is_copy);
    EXPECT_EQ(t->array_depth, 1u);
    EXPECT_TRUE(equals(t->array_type, t_int));
}

// The program writes "Foo f" without "@"; the checker itself sets the reference flag because the
// declaration is the target of "@=>".
TEST_F(MarksTest, NewObjectAssignedToDeclarationMakesItAReference)
{
    ASSERT_TRUE(run("class Foo {} new Foo @=> Foo f;"));
    EXPECT_EQ(stmt_exp(0)->binary.rhs->decl.type->ref, 1);
}

// Besides the false return value, the failure is recorded on the context, where later code can
// find it.
TEST_F(MarksTest, FailureMarksTheContext)
{
    EXPECT_FALSE(run("y;"));
    EXPECT_TRUE(ctx->has_error);
}

} // namespace
