// Statement shapes: loops with their patched jumps, conditions, the
// clean-up of expression statements, and the code dump.
#include "emit_fixture.h"

using Listing = std::vector<std::string>;

TEST_F(CompilerTest, AProgramOfNoStatementsIsOneEndOfCodeThatNeedsThisAndTakesNoArguments)
{
    // The grammar wants one section at least: a lone ";" is the empty program.
    Ruru_VM_Code* code = compile(";");
    ASSERT_NE(code, nullptr) << log();
    EXPECT_EQ(listing(code), Listing{"EOC"});
    EXPECT_TRUE(code->need_this);
    EXPECT_EQ(code->stack_depth, 0u);
    EXPECT_EQ(code->name, "");
}

TEST_F(CompilerTest, WhileTestsItsConditionAgainstZeroAndJumpsBackToIt)
{
    EXPECT_EQ(top("int i; while (i < 3) { i++; }"), (Listing{
                                                       "Alloc_Word(0)",
                                                       "Reg_Pop_Word3(1)",
                                                       "Reg_Push_Mem(src=0, base=1)", // 2: the condition
                                                       "Reg_Push_Imm(3)",
                                                       "Lt_int",
                                                       "Reg_Push_Imm(0)",
                                                       "Branch_Eq_int(11)", // leaves past the Goto
                                                       "Reg_Push_Mem_Addr(src=0, base=1)",
                                                       "PostInc_int",
                                                       "Reg_Pop_Word",
                                                       "Goto(2)",
                                                       "EOC",
                                                   }));
}

TEST_F(CompilerTest, ConditionsChooseTheBranchFamilyByType)
{
    const Shape_Row rows[] = {
        {"while (1.5) {}", {"Reg_Push_Imm2(1.500000)", "Reg_Push_Imm2(0.000000)", "Branch_Eq_double(4)", "Goto(0)", "EOC"}},
        {"until (1) {}", {"Reg_Push_Imm(1)", "Reg_Push_Imm(0)", "Branch_Neq_int(4)", "Goto(0)", "EOC"}},
        {"if (now) {}", {"Reg_Push_Now", "Reg_Push_Imm2(0.000000)", "Branch_Eq_double(4)", "Goto(4)", "EOC"}},
        {"do {} until (1::second);",
         {"Reg_Push_Imm(1)", "Cast_int2double", "Reg_Push_Imm2(16000.000000)", "Times_double",
          "Reg_Push_Imm2(0.000000)", "Branch_Eq_double(0)", "EOC"}},
        // A comma list: the earlier values are dropped and the last one is tested.
        {"while (1.5, 2) {}", {"Reg_Push_Imm2(1.500000)", "Reg_Pop_Word2", "Reg_Push_Imm(2)", "Reg_Push_Imm(0)",
                               "Branch_Eq_int(6)", "Goto(0)", "EOC"}},
    };
    expect_shapes(rows);
}

TEST_F(CompilerTest, AConditionOfAnotherTypeIsAnInternalErrorNamingTheConstruct)
{
    const std::pair<const char*, const char*> rows[] = {
        {"while (\"s\") {}", "unhandled type 'string' in while conditional"},
        {"until (\"s\") {}", "unhandled type 'string' in until conditional"},
        {"do {} while (\"s\");", "unhandled type 'string' in do/while conditional"},
        {"do {} until (\"s\");", "unhandled type 'string' in do/until conditional"},
        {"for (; \"s\"; ) {}", "unhandled type 'string' in for conditional"},
        {"if (\"s\") {}", "unhandled type 'string' in if condition"},
        {"int a[2]; while (a) {}", "unhandled type 'int[]' in while conditional"},
        {"1 ? 2 : 3; \"s\" ? 2 : 3;", nullptr}, // refused by the checker already
    };
    for (const auto& [src, text] : rows) {
        EXPECT_EQ(compile(src), nullptr) << src;
        if (text) {
            EXPECT_NE(log().find(std::string("(emit): internal error: ") + text), std::string::npos) << log();
        }
    }
}

TEST_F(CompilerTest, BreakAndContinueJumpToTheirInnermostLoop)
{
    const Shape_Row rows[] = {
        // break inside an if inside while: past the loop's Goto
        {"while (1) { if (1) break; }",
         {"Reg_Push_Imm(1)", "Reg_Push_Imm(0)", "Branch_Eq_int(9)", "Reg_Push_Imm(1)", "Reg_Push_Imm(0)",
          "Branch_Eq_int(8)", "Goto(9)", "Goto(8)", "Goto(0)", "EOC"}},
        // continue in while: the condition
        {"while (1) { continue; }", {"Reg_Push_Imm(1)", "Reg_Push_Imm(0)", "Branch_Eq_int(5)", "Goto(0)", "Goto(0)", "EOC"}},
        // continue in for: the step
        {"for (; 1; 1) { continue; }",
         {"Reg_Push_Imm(1)", "Reg_Push_Imm(0)", "Branch_Eq_int(7)", "Goto(4)", "Reg_Push_Imm(1)", "Reg_Pop_Word3(1)",
          "Goto(0)", "EOC"}},
        // continue in do-while and do-until: the condition, so the loop still ends
        {"do { continue; } while (false);",
         {"Goto(1)", "Reg_Push_Imm(0)", "Reg_Push_Imm(0)", "Branch_Neq_int(0)", "EOC"}},
        {"do { continue; } until (true);",
         {"Goto(1)", "Reg_Push_Imm(1)", "Reg_Push_Imm(0)", "Branch_Eq_int(0)", "EOC"}},
        // continue in repeat: the counter test
        {"repeat (2) { continue; }",
         {"Reg_Push_Imm(2)", "Init_Loop_Counter(0)", "Reg_Push_Deref(0)", "Reg_Push_Imm(0)", "Branch_Eq_int(8)",
          "Dec_int_Addr(0)", "Goto(2)", "Goto(2)", "EOC"}},
        // two nested loops: the inner break leaves only the inner loop
        {"while (1) { while (2) { break; } continue; }",
         {"Reg_Push_Imm(1)", "Reg_Push_Imm(0)", "Branch_Eq_int(10)", "Reg_Push_Imm(2)", "Reg_Push_Imm(0)",
          "Branch_Eq_int(8)", "Goto(8)", "Goto(3)", "Goto(0)", "Goto(0)", "EOC"}},
    };
    expect_shapes(rows);
}

TEST_F(CompilerTest, ForKeepsItsConditionForTheBranchAndPopsItsInitialiserAndStep)
{
    EXPECT_EQ(top("for (0 => int i; i < 2; i++) {}"), (Listing{
                                                          "Reg_Push_Imm(0)",
                                                          "Alloc_Word(0)",
                                                          "Assign_Primitive",
                                                          "Reg_Pop_Word", // the initialiser's value
                                                          "Reg_Push_Mem(src=0, base=1)",
                                                          "Reg_Push_Imm(2)",
                                                          "Lt_int",
                                                          "Reg_Push_Imm(0)",
                                                          "Branch_Eq_int(13)",
                                                          "Reg_Push_Mem_Addr(src=0, base=1)",
                                                          "PostInc_int",
                                                          "Reg_Pop_Word3(1)", // the step's one word
                                                          "Goto(4)",
                                                          "EOC",
                                                      }));
    // Without a condition there is no branch; a step declaring two floats leaves two words.
    EXPECT_EQ(top("for (;; float a, b) { break; }"),
              (Listing{"Goto(5)", "Alloc_Word2(0)", "Alloc_Word2(8)", "Reg_Pop_Word3(2)", "Goto(0)", "EOC"}));
}

TEST_F(CompilerTest, ExpressionStatementsPopWhatTheyLeft)
{
    struct Row {
        const char* src;
        Listing tail; // the statement's last instructions before EOC
    };
    const Row rows[] = {
        {"int i; i++;", {"PostInc_int", "Reg_Pop_Word"}},
        {"2.5 * 2.0;", {"Times_double", "Reg_Pop_Word2"}},
        {"#(1.0, 2.0);", {"Reg_Push_Imm2(2.000000)", "Reg_Pop_Word3(2)"}},
        {"int a, b;", {"Alloc_Word(8)", "Reg_Pop_Word3(2)"}},
        {"fun void f() {} f();", {"Func_Call"}},
        {"<<< 1, 2.5 >>>;", {"Gack(( many types ))", "Reg_Pop_Word", "Reg_Pop_Word2"}},
        {"fun void f() {} f(), 3;", {"Func_Call", "Reg_Push_Imm(3)", "Reg_Pop_Word"}},
    };
    for (const Row& row : rows) {
        Listing all = top(row.src);
        ASSERT_GE(all.size(), row.tail.size() + 1) << row.src;
        EXPECT_EQ(slice(all, all.size() - 1 - row.tail.size(), all.size() - 1), row.tail) << row.src;
        EXPECT_EQ(all.back(), "EOC");
    }
}

TEST_F(CompilerTest, RepeatCountsInASlotOfTheRunningFrame)
{
    // After a local of its own, each repeat's counter is the next slot;
    // sibling loops give their slots back and reuse them.
    Ruru_VM_Code* code = compile("fun void f() { int a; repeat (2) {} repeat (3) { int b; } }");
    ASSERT_NE(code, nullptr) << log();
    Listing body = listing(file_func(code)->code);
    EXPECT_EQ(slice(body, 0, 4), (Listing{"Alloc_Word(0)", "Reg_Pop_Word3(1)", "Reg_Push_Imm(2)", "Init_Loop_Counter(8)"}));
    EXPECT_EQ(body[4], "Reg_Push_Deref(8)");
    EXPECT_EQ(body[7], "Dec_int_Addr(8)");
    EXPECT_EQ(slice(body, 9, 11), (Listing{"Reg_Push_Imm(3)", "Init_Loop_Counter(8)"}));
    EXPECT_EQ(body[15], "Alloc_Word(16)") << "b follows the second counter";
}

TEST_F(CompilerTest, SiblingScopesShareOffsetsAndAClosedInnerScopeKeepsTheOuterOnes)
{
    Ruru_VM_Code* code = compile(R"(
        fun void f() {
            while (1) { float x; }
            while (1) { int y; }
        }
        fun void g() {
            while (1) { int a; if (1) { int b; } int c; }
            int d;
        }
        fun void h() {
            while (1) { int a; int c; }
            int d;
        })");
    ASSERT_NE(code, nullptr) << log();
    Listing f = listing(file_func(code, 0)->code);
    EXPECT_NE(std::find(f.begin(), f.end(), "Alloc_Word2(0)"), f.end());
    EXPECT_NE(std::find(f.begin(), f.end(), "Alloc_Word(0)"), f.end()) << "y reuses x's bytes";
    // In g, c reuses b's offset, and the loop's scope closes only down to
    // the if's marker, so a keeps its bytes: d lands after a, at 8. In h,
    // without the if, d reuses offset 0.
    Listing g = listing(file_func(code, 1)->code);
    EXPECT_EQ(std::count(g.begin(), g.end(), "Alloc_Word(0)"), 1) << "a";
    EXPECT_EQ(std::count(g.begin(), g.end(), "Alloc_Word(8)"), 3) << "b, c and d";
    Listing h = listing(file_func(code, 2)->code);
    EXPECT_EQ(std::count(h.begin(), h.end(), "Alloc_Word(0)"), 2) << "a and d";
}

TEST_F(CompilerTest, TheDumpPrintsEachFinishedBlockWithItsInstructions)
{
    compiler.emitter->dump = 1;
    ASSERT_NE(compile("fun void f() {} 1;"), nullptr);
    const std::string expected = "[t.rr]: dumping f@0@( ... ):\n"
                                 "[t.rr]: -------\n"
                                 "[t.rr]: [0] Ruru_Instr_Func_Return(  )\n"
                                 "[t.rr]: -------\n\n"
                                 "[t.rr]: dumping :\n"
                                 "[t.rr]: -------\n";
    EXPECT_EQ(log().substr(0, expected.size()), expected);
    EXPECT_NE(log().find("[t.rr]: [1] Ruru_Instr_Reg_Push_Imm( 1 )\n"), std::string::npos) << log();
}
