// Tree records built directly: subscripts, symbols, operator names, freeing.
#include <gtest/gtest.h>

#include <string>

#include "ruru_absyn.h"
#include "ruru_absyn_dump.h"
#include "ruru_symbol.h"

namespace {

// The line matters only where a test checks an error position, so it defaults to 1.
a_Exp num(int v, int line = 1) { return new_exp_from_int(v, line); }

// Subscripts are built from the last dimension to the first, as the
// grammar's right recursion does.
TEST(ArraySub, DimensionsKeepSourceOrder)
{
    a_Array_Sub a = prepend_array_sub(new_array_sub(num(3), 1), num(2), 1); // x[2][3]
    EXPECT_EQ(a->depth, 2u);
    EXPECT_EQ(a->err_num, ae_array_ok);
    ASSERT_NE(a->exp_list, nullptr);
    EXPECT_EQ(a->exp_list->primary.num, 2);
    EXPECT_EQ(a->exp_list->next->primary.num, 3);
    delete_array_sub(a);
}

TEST(ArraySub, EmptyDimensions)
{
    a_Array_Sub a = prepend_array_sub(new_array_sub(nullptr, 1), nullptr, 1); // x[][]
    // Empty brackets still count towards the depth, although there is no expression to store for
    // them.
    EXPECT_EQ(a->depth, 2u);
    EXPECT_EQ(a->exp_list, nullptr);
    EXPECT_EQ(a->err_num, ae_array_ok);
    delete_array_sub(a);
}

TEST(ArraySub, PartlyEmptyIsErrorTwoAtGivenLine)
{
    a_Array_Sub a = prepend_array_sub(new_array_sub(nullptr, 4), num(2), 5); // x[2][]
    EXPECT_EQ(a->err_num, ae_array_partly_empty);
    // The error takes the line given to the call that found the mismatch, 5, and not the 4 of the
    // subscript that was there first.
    EXPECT_EQ(a->err_pos, 5);
    delete_array_sub(a);

    // The same mix the other way round, since either an empty or a filled dimension can come
    // first.
    a_Array_Sub b = prepend_array_sub(new_array_sub(num(2), 4), nullptr, 6); // x[][2]
    EXPECT_EQ(b->err_num, ae_array_partly_empty);
    EXPECT_EQ(b->err_pos, 6);
    delete_array_sub(b);
}

TEST(ArraySub, ListInFrontIsErrorOneAtItsLine)
{
    a_Exp list = prepend_exp(num(1, 7), num(2, 7), 7); // x[1,2][3]
    a_Array_Sub a = prepend_array_sub(new_array_sub(num(3), 8), list, 9);
    EXPECT_EQ(a->err_num, ae_array_multi_exp);
    EXPECT_EQ(a->err_pos, 7);
    EXPECT_EQ(a->depth, 1u);
    // once in error, further dimensions are dropped (and freed)
    a = prepend_array_sub(a, num(0), 10);
    EXPECT_EQ(a->err_num, ae_array_multi_exp);
    EXPECT_EQ(a->depth, 1u);
    delete_array_sub(a);
}

#ifndef NDEBUG
// Built only when asserts are active, because NDEBUG removes the check and nothing would stop the
// second call.
TEST(TypeDeclDeathTest, SecondDimensionsAreAnAssertion)
{
    a_Type_Decl t = new_type_decl(new_id_list("int", nullptr, 1), 0, 1);
    add_type_decl_array(t, new_array_sub(nullptr, 1), 1);
    // The statement runs in a child process that dies, so here t still has only its first array
    // and can be freed normally.
    EXPECT_DEATH(add_type_decl_array(t, new_array_sub(nullptr, 1), 1), "a->array == NULL");
    delete_type_decl(t);
}
#endif

TEST(Symbols, SameTextSameSymbol)
{
    S_Symbol a = insert_symbol("SinOsc");
    // A std::string gives the same text at another address. Two equal literals may share one
    // address, which would hide a lookup that compares pointers only.
    std::string copy = "SinOsc";
    EXPECT_EQ(insert_symbol(copy.c_str()), a);
    EXPECT_STREQ(S_name(a), "SinOsc");
    EXPECT_NE(S_name(a), copy.c_str()); // the symbol keeps its own copy
    EXPECT_NE(insert_symbol("sinosc"), a);
}

// The scanner interns a match by its length, inside a longer text.
TEST(Symbols, TextOfAGivenLengthInternsItsPrefix)
{
    const char* line = "SinOsc s => dac;";
    S_Symbol a = insert_symbol(line, 6);
    EXPECT_EQ(a, insert_symbol("SinOsc"));
    EXPECT_STREQ(S_name(a), "SinOsc");
    EXPECT_NE(insert_symbol(line, 3), a);
    EXPECT_EQ(insert_symbol(line, 3), insert_symbol("Sin"));
    // Starts inside the line: offset 7 is the "s" after "SinOsc ", and length 1 stops before the
    // next space.
    EXPECT_STREQ(S_name(insert_symbol(line + 7, 1)), "s");
}

// The values fit h * 65599 + byte in 32-bit unsigned arithmetic, with the remainder by 65347 taken
// at the end. For "ab" that is 97 * 65599 + 98 = 6363201, remainder 24542. For "\xff" the byte -1
// wraps to 4294967295, remainder 35720; as 255 it would land in bucket 255.
TEST(Symbols, BucketHashesSignedBytes)
{
    struct Case {
        const char* text;
        uint32_t bucket;
    };
    // bytes above 127 count as negative: "\xff" adds -1, not 255
    const Case cases[] = {
        {"", 0}, {"a", 97}, {"ab", 24542}, {"foo", 52028}, {"SinOsc", 53921},
        {"\xff", 35720}, {"\xe9t\xe9", 14044},
    };
    for (const Case& c : cases)
        EXPECT_EQ(symbol_bucket(c.text), c.bucket) << c.text;
}

TEST(Symbols, HighBytesIntern)
{
    // The "t" is not a hexadecimal digit, so it ends the first escape and the text is three bytes
    // long.
    S_Symbol s = insert_symbol("\xe9t\xe9");
    EXPECT_EQ(insert_symbol("\xe9t\xe9"), s);
    EXPECT_STREQ(S_name(s), "\xe9t\xe9");
}

TEST(Operators, PrintedForms)
{
    struct Case {
        int op;
        const char* text;
    };
    // The last row holds numbers without an operator: 29 is a hole between 28 and 30, 43 is one
    // past the end and -1 lies below the start. They give a fixed text rather than a null pointer.
    const Case cases[] = {
        {0, "+"}, {11, "||"}, {12, "|"}, {13, "&"}, {17, "^"}, {18, "=>"}, {28, "%=>"},
        {30, "++"}, {31, "--"}, {32, "~"}, {33, "!"}, {34, "@=>"}, {35, "=<"}, {36, "=^"},
        {37, "spork ~"}, {38, "typeof"}, {39, "sizeof"}, {40, "new"}, {41, "<-"}, {42, "->"},
        {29, "[non-existent operator]"}, {43, "[non-existent operator]"}, {-1, "[non-existent operator]"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(op2str(c.op), c.text) << c.op;
}

TEST(Meta, AssignableExpressionsAreMarked)
{
    a_Exp name = new_exp_from_id("x", 1);
    EXPECT_EQ(name->s_meta, ae_meta_var);
    a_Exp lit = num(1);
    EXPECT_EQ(lit->s_meta, ae_meta_value);
    // prefix and postfix results are values, even on a variable
    a_Exp neg_name = new_exp_from_unary(ae_op_minus, name, 1);
    EXPECT_EQ(neg_name->s_meta, ae_meta_value);
    a_Exp stepped = new_exp_from_postfix(new_exp_from_id("y", 1), ae_op_plusplus, 1);
    EXPECT_EQ(stepped->s_meta, ae_meta_value);
    // conditional is a variable only when both branches are
    a_Exp both = new_exp_from_if(num(1), new_exp_from_id("a", 1), new_exp_from_id("b", 1), 1);
    EXPECT_EQ(both->s_meta, ae_meta_var);
    a_Exp one = new_exp_from_if(num(1), new_exp_from_id("a", 1), num(2), 1);
    EXPECT_EQ(one->s_meta, ae_meta_value);
    // Freeing an expression frees its operands too. name went into neg_name, so deleting it
    // separately would free it twice.
    delete_exp(neg_name);
    delete_exp(stepped);
    delete_exp(lit);
    delete_exp(both);
    delete_exp(one);
}

TEST(Literals, ComplexHoldsTheListChain)
{
    // A chain of three, though a complex number has two parts: re and im point at the first two,
    // and the third stays reachable only through the chain.
    a_Exp list = prepend_exp(num(1), prepend_exp(num(2), num(3), 1), 1);
    a_Exp c = new_exp_from_complex(list, 1);
    ASSERT_EQ(c->primary.s_type, ae_primary_complex);
    EXPECT_EQ(c->primary.complex->re, list);
    EXPECT_EQ(c->primary.complex->im, list->next);
    EXPECT_EQ(c->primary.complex->self, c);
    delete_exp(c); // frees all three components exactly once
}

TEST(Freeing, CleanExpFreesOnlyTheChain)
{
    a_Exp child = num(5);
    // The chain has two nodes, the minus and the 2, while child hangs below the minus. clean_exp
    // frees the two nodes and does not go down to child.
    a_Exp chain = prepend_exp(new_exp_from_unary(ae_op_minus, child, 1), num(2), 1);
    // the children stay: the caller still owns them
    clean_exp(chain);
    EXPECT_EQ(child->primary.num, 5);
    delete_exp(child);
}

TEST(Freeing, VeryLongLeftChainDoesNotRecurse)
{
    // 1+1+...+1 nests as deep as it is long
    a_Exp e = num(1);
    for (int i = 0; i < 500000; ++i)
        e = new_exp_from_binary(e, ae_op_plus, num(1), 1);
    // The nesting is 500000 levels deep through the left operand, so freeing it with one call per
    // level could overflow the stack. Returning normally is the whole check.
    delete_exp(e);
}

TEST(Freeing, NullIsAccepted)
{
    // There is no result to compare; the test passes when each call returns, so callers may free a
    // tree that was never built.
    delete_program(nullptr);
    delete_exp(nullptr);
    delete_stmt(nullptr);
    clean_exp(nullptr);
}

} // namespace
