// Where the emitter ends the counts of object locals: each block releases
// the objects its own declarations made where control falls through its end;
// break, continue and return jump past those releases.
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

TEST_F(CompilerTest, ALoopBodyReleasesItsObjectsAtTheEndOfEachPassBeforeTheStep)
{
    // The for loop's counter is slot 0, the body's object slot 8; a
    // `continue` jumps to the step, past the release.
    Listing all = top("class Foo {} for (0 => int i; i < 3; i++) { Foo f; if (i) continue; }");
    const size_t release = index_of(all, "Release_Object_Local(8)");
    ASSERT_NE(release, SIZE_MAX) << testing::PrintToString(all);
    EXPECT_EQ(std::count(all.begin(), all.end(), "Release_Object_Local(8)"), 1);
    EXPECT_EQ(all[release + 1], "Reg_Push_Mem_Addr(src=0, base=1)") << "the step follows the release";
    EXPECT_NE(index_of(all, "Goto(" + std::to_string(release + 1) + ")"), SIZE_MAX) << "continue goes to the step";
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
        // a branch's bare declaration may be skipped, so it is kept
        {"class Foo {} if (1) Foo f;", {}},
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

TEST_F(CompilerTest, AFunctionReleasesItsLocalsOnlyWhereItFallsThroughNotItsArguments)
{
    Ruru_VM_Code* code = compile("class Foo {} fun Foo f(Foo arg) { Foo a; if (1) return a; Foo b; }");
    ASSERT_NE(code, nullptr) << log();
    Listing body = listing(file_func(code)->code);
    // arg at 0; a at 8, b at 16: released in reverse order before the
    // default result, and the return jumps past both to Func_Return.
    const size_t first = index_of(body, "Release_Object_Local(16)");
    ASSERT_NE(first, SIZE_MAX) << testing::PrintToString(body);
    EXPECT_EQ(body[first + 1], "Release_Object_Local(8)");
    EXPECT_EQ(index_of(body, "Release_Object_Local(0)"), SIZE_MAX) << "an argument is borrowed";
    const size_t end = index_of(body, "Func_Return");
    ASSERT_NE(end, SIZE_MAX);
    EXPECT_LT(first, end);
    EXPECT_NE(index_of(body, "Goto(" + std::to_string(end) + ")"), SIZE_MAX) << "return skips the releases";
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
