// What a code body needs of a shred's stacks, as the emitter sizes it: the
// bytes of its frame's variables above its arguments at their most, and
// the words its expressions leave pending on the operand stack at their
// most (the margin for an operation's own few words on top). The machine enters a body only when
// both fit, so a size too small here would let a shred run past its stack.
#include "emit_fixture.h"

namespace {

using StackSizes = CompilerTest;

// A program and the sizes of one of its code bodies, in words: its frame's
// variables above its arguments, and its pending operand words at their
// most (without the margin).
struct Row {
    const char* src;
    t_RRUINT frame_words;
    t_RRUINT operand_words;
};

void expect_sizes(const Ruru_VM_Code* code, const Row& row)
{
    EXPECT_EQ(code->frame_bytes, rr_words(row.frame_words)) << row.src;
    EXPECT_EQ(code->operand_bytes, rr_words(row.operand_words + rr_operand_margin)) << row.src;
}

TEST_F(StackSizes, TopLevelCodeIsSizedByItsLargestStatementAndItsVariables)
{
    const Row rows[] = {
        {"1;", 0, 1},
        {"1 => int x;", 1, 2},
        {"[1, 2, 3, 4, 5] @=> int a[];", 1, 5},
        {"<<< 1, 2.5, #(1, 2) >>>;", 0, 4},
        {"1, 2, 3, 4, 5, 6;", 0, 6},
        {"int a, b, c, d;", 4, 4},
        {"1 + (2 + (3 + (4 + 5))) => int x;", 1, 5},
        {"1 + 2 + 3 + 4 + 5 => int x;", 1, 2},
        {"((1 && 2) && 3) && 4 => int x;", 1, 4},
        {"1 ? 2 : (3 ? 4 : (5 ? 6 : 7)) => int x;", 1, 2},
        // The file's functions may read any of its variables: none shares a slot.
        {"if (1) { int a; float b; } if (1) { complex c; }", 4, 1},
        {"for (0 => int i; i < 2; i++) { [1, 2, 3] @=> int a[]; }", 2, 3},
        {"repeat (3) { 1, 2, 3, 4; }", 1, 4},
    };
    for (const Row& row : rows) {
        Ruru_VM_Code* code = compile(row.src);
        ASSERT_NE(code, nullptr) << row.src << "\n" << log();
        expect_sizes(code, row);
    }
}

TEST_F(StackSizes, AFunctionIsSizedByItsLocalsAboveItsArgumentsAndItsCalls)
{
    const Row rows[] = {
        {"fun void f() {}", 0, 0},
        {"fun float f(int a, float b) { a + b => float c; return c; }", 1, 2},
        {"fun int f(int a, int b, int c) { return f(1, f(2, 3, 4), 5); }", 0, 5},
        {"fun void f(complex c) { <<< c, c, 1 >>>; }", 0, 5},
        {"fun void f(int a) { if (a) { complex c; } else { int x, y, z; } }", 5, 3},
        {"public class A { int x; fun int g(int y) { return g(g(y + x)); } }", 0, 2},
    };
    for (const Row& row : rows) {
        ASSERT_NE(compile(row.src), nullptr) << row.src << "\n" << log();
        Ruru_Func* f = file_func(compiler.output());
        if (!f) f = class_func(compiler, "A", "g@0@A");
        ASSERT_NE(f, nullptr) << row.src;
        expect_sizes(f->code, row);
    }
}

} // namespace
