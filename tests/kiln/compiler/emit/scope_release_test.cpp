// Where the emitter ends the counts of object locals: each block releases
// the objects its own declarations made where control falls through its end,
// and a break, continue or return releases those of the blocks it leaves
// before its jump. Each code also lists its locals' live ranges, which a
// shred that ends inside it (an exception, a removal) releases by.
#include <algorithm>

#include "emit_fixture.h"
#include "ruru_instr_flow.h"

using Listing = std::vector<std::string>;

namespace {

size_t index_of(const Listing& all, const std::string& line, size_t from = 0)
{
    auto it = std::find(all.begin() + static_cast<std::ptrdiff_t>(from), all.end(), line);
    return it == all.end() ? SIZE_MAX : static_cast<size_t>(it - all.begin());
}

} // namespace

TEST_F(CompilerTest, ALoopBodyReleasesItsObjectsAtTheEndOfEachPassAndAtAContinue)
{
    // The for loop's counter is slot 0, the body's object slot 8; a
    // `continue` releases it, then jumps to the step.
    Listing all = top("class Foo {} for (0 => int i; i < 3; i++) { Foo f; if (i) continue; }");
    const size_t at_continue = index_of(all, "Release_Object_Local(8)");
    ASSERT_NE(at_continue, SIZE_MAX) << testing::PrintToString(all);
    const size_t at_end = index_of(all, "Release_Object_Local(8)", at_continue + 1);
    ASSERT_NE(at_end, SIZE_MAX) << testing::PrintToString(all);
    EXPECT_EQ(std::count(all.begin(), all.end(), "Release_Object_Local(8)"), 2);
    EXPECT_EQ(all[at_end + 1], "Reg_Push_Mem_Addr(src=0, base=1)") << "the step follows the release";
    EXPECT_EQ(all[at_continue + 1], "Goto(" + std::to_string(at_end + 1) + ")") << "continue goes to the step";
}

TEST_F(CompilerTest, BreakAndContinueReleaseTheBlocksTheyLeaveInnermostFirst)
{
    struct Row {
        const char* src;
        Listing releases; // the run of releases just before the first jump
    };
    // `out` is slot 0, the body's `a` 8, the inner block's `b` 16; the
    // enclosing block's `out` stays, and a local declared after the jump is
    // not released by it.
    const Row rows[] = {
        {"class Foo {} { Foo out; while (1) { Foo a; { Foo b; break; } Foo c; } }",
         {"Release_Object_Local(16)", "Release_Object_Local(8)"}},
        {"class Foo {} { Foo out; while (1) { Foo a; { Foo b; continue; } Foo c; } }",
         {"Release_Object_Local(16)", "Release_Object_Local(8)"}},
        // an inner loop's jump leaves only the inner loop's body
        {"class Foo {} { Foo out; while (1) { Foo a; while (1) { Foo b; break; } } }", {"Release_Object_Local(16)"}},
        // a loop body without a block of its own
        {"class Foo {} { Foo out; while (1) break; }", {}},
    };
    for (const Row& row : rows) {
        Listing all = top(row.src);
        size_t goto_at = 0;
        while (goto_at < all.size() && all[goto_at].rfind("Goto(", 0) != 0) goto_at++;
        ASSERT_LT(goto_at, all.size()) << row.src;
        size_t first = goto_at;
        while (first > 0 && all[first - 1].rfind("Release_Object_Local", 0) == 0) first--;
        EXPECT_EQ(slice(all, first, goto_at), row.releases) << row.src << "\n" << testing::PrintToString(all);
    }
}

TEST_F(CompilerTest, ACodeListsItsBlockLocalsLiveFromTheirDeclarationThroughTheirReleases)
{
    Ruru_VM_Code* code = compile("class Foo {} fun void f(Foo arg) { Foo a; { Foo b; } int i; }");
    ASSERT_NE(code, nullptr) << log();
    const Ruru_VM_Code* body = file_func(code)->code;
    Listing all = listing(body);
    const std::vector<Ruru_Owned_Slot>& slots = body->owned_slots;
    ASSERT_EQ(slots.size(), 3u) << "the argument and both objects own a count, the int nothing";
    // In declaration order: `arg` (slot 0), `a` (slot 8), then `b` (slot 16).
    EXPECT_EQ(slots[0].offset, 0u);
    EXPECT_EQ(slots[1].offset, 8u);
    EXPECT_EQ(slots[2].offset, 16u);
    ASSERT_EQ(slots[0].from, 1u);
    EXPECT_EQ(all[0], "Own_Object_Arg(0)") << "the argument is live once it has its count";
    for (const Ruru_Owned_Slot& slot : slots) {
        const std::string offset = std::to_string(slot.offset);
        ASSERT_GT(slot.from, 0u);
        if (slot.offset != 0) {
            EXPECT_EQ(all[slot.from - 1], "Alloc_Word(" + offset + ")") << "live just after its declaration";
        }
        EXPECT_EQ(all[slot.to - 1], "Release_Object_Local(" + offset + ")") << "through its block's last release";
    }
    EXPECT_LT(slots[2].to, slots[1].to) << "the inner block ends first";
    EXPECT_LT(slots[1].to, slots[0].to) << "the argument's count ends last";
    EXPECT_EQ(all[slots[0].to], "Func_Return");
}

TEST_F(CompilerTest, TheFileCodeListsOnlyItsInnerBlocksLocalsItsOwnAreToldToTheShred)
{
    Ruru_VM_Code* code = compile("class Foo {} Foo top; { Foo inner; } while (1) { Foo each; break; }");
    ASSERT_NE(code, nullptr) << log();
    std::vector<t_RRUINT> offsets;
    for (const Ruru_Owned_Slot& slot : code->owned_slots) offsets.push_back(slot.offset);
    EXPECT_EQ(offsets, (std::vector<t_RRUINT>{8, 16}));
    const Listing all = listing(code);
    EXPECT_EQ(std::count(all.begin(), all.end(), "Own_Top_Local(0)"), 1);
}

TEST_F(CompilerTest, OnlyObjectLocalsOfABlockAreReleasedInnermostFirst)
{
    struct Row {
        const char* src;
        Listing releases; // in order
    };
    const Row rows[] = {
        // primitives are never released; strings and arrays are objects
        {"{ int i; float f; }", {}},
        {"{ string s; int a[3]; }", {"Release_Object_Local(8)", "Release_Object_Local(0)"}},
        {"class Foo {} { Foo a; { Foo b; } Foo c; }",
         {"Release_Object_Local(8)", "Release_Object_Local(16)", "Release_Object_Local(0)"}},
        // references declared without an object still own what is assigned to them
        {"class Foo {} { Foo @ r; }", {"Release_Object_Local(0)"}},
        // the file's own variables are released where its code ends, latest first
        {"class Foo {} Foo f;", {"Release_Object_Local(0)"}},
        {"class Foo {} Foo a; Foo @ r;", {"Release_Object_Local(8)", "Release_Object_Local(0)"}},
        // each branch is a block of its own
        {"class Foo {} if (1) Foo f; else Foo g;", {"Release_Object_Local(0)", "Release_Object_Local(8)"}},
        {"class Foo {} while (1) Foo f;", {"Release_Object_Local(0)"}},
    };
    for (const Row& row : rows) {
        Listing all = top(row.src);
        Listing releases;
        for (const std::string& line : all)
            if (line.rfind("Release_Object_Local", 0) == 0) releases.push_back(line);
        EXPECT_EQ(releases, row.releases) << row.src;
    }
}

// An object argument holds a count of its own (storing into it must not
// release the caller's): gained first, released after the body's locals.
TEST_F(CompilerTest, AFunctionReleasesItsLocalsWhereItFallsThroughAndItsArgumentsLast)
{
    Ruru_VM_Code* code = compile("class Foo {} fun Foo f(Foo arg) { Foo a; if (1) return a; Foo b; }");
    ASSERT_NE(code, nullptr) << log();
    Listing body = listing(file_func(code)->code);
    EXPECT_EQ(body[0], "Own_Object_Arg(0)");
    // arg at 0; a at 8, b at 16: released in reverse order before the
    // default result, and the return jumps past them to Func_Return.
    const size_t first = index_of(body, "Release_Object_Local(16)");
    ASSERT_NE(first, SIZE_MAX) << testing::PrintToString(body);
    EXPECT_EQ(body[first + 1], "Release_Object_Local(8)");
    EXPECT_EQ(body[first + 2], "Release_Object_Local(0)");
    // The return releases what it leaves, the argument last, before its jump.
    const size_t keep = index_of(body, "Keep_Temp");
    ASSERT_NE(keep, SIZE_MAX) << testing::PrintToString(body);
    EXPECT_EQ(slice(body, keep + 1, keep + 3), (Listing{"Release_Object_Local(8)", "Release_Object_Local(0)"}));
    const size_t end = index_of(body, "Func_Return");
    ASSERT_NE(end, SIZE_MAX);
    EXPECT_LT(first, end);
    EXPECT_EQ(body[keep + 3], "Goto(" + std::to_string(end) + ")") << "return skips the releases";
}

TEST_F(CompilerTest, SporkNamesTheObjectArgumentsTheChildHolds)
{
    Ruru_VM_Code* code = compile("class Foo {} fun void g(int i, Foo f, float x, string s) {} "
                                 "{ Foo f; spork ~ g(1, f, 2.0, \"s\"); }");
    ASSERT_NE(code, nullptr) << log();
    const Ruru_Instr_Spork* spork = nullptr;
    for (t_RRUINT i = 0; i < code->num_instr; i++)
        if (auto* s = dynamic_cast<const Ruru_Instr_Spork*>(code->instr[i])) spork = s;
    ASSERT_NE(spork, nullptr);
    EXPECT_EQ(spork->get(), static_cast<t_RRWORD>(4 * sz_WORD));
    EXPECT_EQ(spork->m_object_args, (std::vector<t_RRUINT>{sz_WORD, 3 * sz_WORD}));
}

// An object declared in a loop's or an `if`'s head lives in a slot set
// aside before the construct's code (every call's frame starts past it),
// cleared where the construct starts; each declaration releases the
// object of the pass before, and the slot is released where the construct
// ends, by a break (which goes there) and by a return.
TEST_F(CompilerTest, AHeadsObjectsAreReleasedBeforeEachDeclarationAndWhereTheConstructEnds)
{
    Ruru_VM_Code* code = compile("class Dn {} fun int idf(Dn d) { return 1; } fun int no() { return 0; } "
                                 "fun void f(int n) { while (no() || idf(Dn d) > n) { if (n) break; if (n > 1) return; n++; } }");
    ASSERT_NE(code, nullptr) << log();
    const Ruru_VM_Code* body = file_func(code, 2)->code;
    const Listing all = listing(body);
    const std::string release = "Release_Object_Local(8)";
    ASSERT_EQ(all[0], "Clear_Locals(8)") << testing::PrintToString(all);
    for (size_t i = 1; i < all.size(); i++) {
        if (all[i] == "Func_Call") {
            EXPECT_EQ(all[i - 1], "Reg_Push_Imm(16)") << "a frame past the slot, at " << i;
        }
    }
    const size_t alloc = index_of(all, "Alloc_Word(8)");
    ASSERT_NE(alloc, SIZE_MAX);
    EXPECT_EQ(all[alloc - 1], release) << "the pass before's object goes first";
    EXPECT_EQ(std::count(all.begin(), all.end(), release), 3) << testing::PrintToString(all);
    const size_t exit = all.size() - 2;
    EXPECT_EQ(all[exit], release);
    EXPECT_NE(index_of(all, "Branch_Eq_int(" + std::to_string(exit) + ")"), SIZE_MAX) << "the loop ends there";
    EXPECT_NE(index_of(all, "Goto(" + std::to_string(exit) + ")"), SIZE_MAX) << "the break goes there";
    const size_t returns = index_of(all, release, alloc + 1);
    ASSERT_LT(returns, exit);
    EXPECT_EQ(all[returns + 1], "Goto(" + std::to_string(exit + 1) + ")");
    ASSERT_EQ(body->owned_slots.size(), 1u);
    EXPECT_EQ(body->owned_slots[0].offset, 8u);
    EXPECT_EQ(body->owned_slots[0].from, 1u) << "live from the clearing, for a shred that ends inside";
    EXPECT_EQ(body->owned_slots[0].to, static_cast<t_RRUINT>(exit + 1));
}

TEST_F(CompilerTest, EveryHeadClearsAndReleasesTheObjectsItDeclares)
{
    struct Row {
        const char* src;
        const char* clear; // the first instruction
        Listing last;      // before EOC
    };
    const std::string prelude = "class Dn {} fun int idf(Dn d) { return 1; } 0 => int k; ";
    const Row rows[] = {
        {"if (idf(Dn d)) k++; else k--;", "Clear_Locals(16)", {"Release_Object_Local(16)"}},
        {"until (idf(Dn d)) k++;", "Clear_Locals(16)", {"Release_Object_Local(16)"}},
        {"do k++; while (idf(Dn d) < 0);", "Clear_Locals(16)", {"Release_Object_Local(16)"}},
        {"repeat (idf(Dn d)) k++;", "Clear_Locals(16)", {"Release_Object_Local(16)"}},
        {"for (Dn a; idf(Dn d) < 0; idf(Dn e)) k++;", "Clear_Locals(16, 24, 32)",
         {"Release_Object_Local(32)", "Release_Object_Local(24)", "Release_Object_Local(16)"}},
        // references declared in a head own what is stored into them
        {"while ((Dn @ r) != null) k++;", "Clear_Locals(16)", {"Release_Object_Local(16)"}},
    };
    for (const Row& row : rows) {
        Ruru_VM_Code* code = compile(prelude + row.src);
        ASSERT_NE(code, nullptr) << row.src << "\n" << log();
        const Listing all = listing(code);
        const size_t clear = index_of(all, row.clear);
        EXPECT_NE(clear, SIZE_MAX) << row.src << "\n" << testing::PrintToString(all);
        EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const std::string& i) { return i.rfind("Clear_Locals", 0) == 0; }),
                  1) << row.src;
        ASSERT_GE(all.size(), row.last.size() + 1);
        EXPECT_EQ(slice(all, all.size() - 1 - row.last.size(), all.size() - 1), row.last)
            << row.src << "\n" << testing::PrintToString(all);
    }
    // No head declares an object: nothing to clear.
    for (const char* src : {"while (k < 0) k++;", "for (0 => int i; i < 2; i++) k++;", "if (idf(new Dn)) k++;"}) {
        const Listing all = top(prelude + src);
        EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const std::string& i) { return i.rfind("Clear_Locals", 0) == 0; }),
                  0) << src;
    }
}

// A declaration on the right of && or || may be skipped: its slot, where
// a call on the left had its frame, is cleared once the left is done.
TEST_F(CompilerTest, ADeclarationAShortCircuitMaySkipIsClearedAfterTheLeftOperand)
{
    Ruru_VM_Code* code = compile("class Dn {} fun int idf(Dn d) { return 1; } fun int no() { return 0; } "
                                 "fun void g() { { no() && idf(Dn d) > 0; } { no() || idf(Dn e) > 0; } }");
    ASSERT_NE(code, nullptr) << log();
    const Listing all = listing(file_func(code, 2)->code);
    for (const char* slot : {"0", "8"}) {
        const size_t clear = index_of(all, std::string("Clear_Locals(") + slot + ")");
        ASSERT_NE(clear, SIZE_MAX) << slot << "\n" << testing::PrintToString(all);
        EXPECT_EQ(all[clear - 1], "Func_Call") << "right after the left operand's call";
        EXPECT_EQ(all[clear + 2].rfind("Branch_", 0), 0u) << "before the branch that may skip the right";
        EXPECT_LT(clear, index_of(all, std::string("Alloc_Word(") + slot + ")"));
    }
}
