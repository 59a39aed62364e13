// Units one after another: what a failing unit leaves (nothing) and what a
// good one leaves (its public class).
#include "emit_fixture.h"

#include "ruru_otf.h"
#include "ruru_type.h"
#include "test_dir.h"

namespace {

bool has_type(Ruru_Compiler& c, const char* name) { return c.env->global()->lookup_type(name, 1) != nullptr; }
bool has_value(Ruru_Compiler& c, const char* name) { return c.env->global()->lookup_value(name, 1) != nullptr; }

} // namespace

TEST_F(CompilerTest, AUnitThatFailsLeavesNothingAndFailsAgainTheSameWay)
{
    // One unit fails in the checker, one in the emitter (a string condition
    // passes the checker); both define a public class first.
    const char* units[] = {
        "public class Gone { int x; } fun void f() {} int y; 1 => undefined_thing;",
        "public class Gone { int x; fun void m() {} } while (\"s\") {}",
    };
    for (const char* src : units) {
        const size_t records = rr_type_records_alive();
        EXPECT_EQ(compile(src), nullptr) << src;
        const std::string first = log();
        EXPECT_FALSE(first.empty());
        EXPECT_FALSE(has_type(compiler, "Gone")) << src;
        EXPECT_FALSE(has_value(compiler, "Gone")) << src;
        EXPECT_EQ(compiler.env->context, &compiler.env->global_context);
        EXPECT_EQ(compile(src), nullptr);
        EXPECT_EQ(log(), first) << "compiling it again reports the same errors";
        EXPECT_EQ(rr_type_records_alive(), records) << src << ": the failed unit's records are gone";
    }
    // The environment stays usable, and the name is free for a good unit.
    ASSERT_NE(compile("public class Gone { fun int v() { return 2; } }"), nullptr) << log();
    EXPECT_TRUE(has_type(compiler, "Gone"));
}

TEST_F(CompilerTest, APublicClassOfAGoodUnitIsVisibleToTheNextUnit)
{
    ASSERT_NE(compile("public class Q { 7 => int k; fun int v() { return k; } } class Hidden {}", "q.rr"), nullptr)
        << log();
    EXPECT_TRUE(has_type(compiler, "Q"));
    EXPECT_FALSE(has_type(compiler, "Hidden")) << "only the public class goes global";
    Ruru_VM_Code* code = compile("Q q; q.v() => int r; class Q2 extends Q {}", "use.rr");
    ASSERT_NE(code, nullptr) << log();
    EXPECT_EQ(compile("Hidden h;"), nullptr);
    EXPECT_NE(log().find("undefined type 'Hidden'"), std::string::npos) << log();
}

TEST_F(CompilerTest, TheCompilerKeepsOneReferenceOnTheLastCode)
{
    Ruru_VM_Code* first = compile("1;");
    ASSERT_NE(first, nullptr);
    first->add_ref(); // as a shred would
    const t_RRUINT before = first->ref_count();
    ASSERT_NE(compile("2;"), nullptr);
    EXPECT_EQ(first->ref_count(), before - 1) << "the compiler let go of the previous code";
    first->release();
}

TEST_F(CompilerTest, TheOnTheFlyReceiverCompilesThroughTheCompiler)
{
    const std::string dir = fresh_test_dir();
    const std::string path = dir + "/otf.rr";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("<<< 1 >>>;\n", f);
    std::fclose(f);
    Ruru_VM_Code* code = g_otf_compile(&compiler, path.c_str(), nullptr);
    ASSERT_NE(code, nullptr) << log();
    EXPECT_EQ(code, compiler.output());
    EXPECT_EQ(code->ref_count(), 2u) << "the compiler and the caller";
    code->release();
    EXPECT_EQ(g_otf_compile(&compiler, (dir + "/missing.rr").c_str(), nullptr), nullptr);
}
