// Class layout (member and static offsets in physical bytes), function
// tables, pre-constructors, parents, and the how-much selector.
#include <gtest/gtest.h>

#include "check_fixture.h"

namespace {

class ClassTest : public CheckTest {
protected:
    // Looks a function up by its internal name, written name@number@class. The result is null if
    // the class or the function is missing, so check it before use.
    Ruru_Func* func(const char* class_name, const char* internal_name)
    {
        Ruru_Type* t = class_type(class_name);
        return t ? t->info->lookup_func(internal_name, -1) : nullptr;
    }
};

constexpr t_RRUINT W = sz_WORD;

// A complex takes two words and the other members one each, so d starts at 4 * W and A ends at 5 *
// W. B's own member begins exactly there.
TEST_F(ClassTest, MembersFollowOneAnotherByPhysicalWidth)
{
    ASSERT_TRUE(run("class A { int a; float b; complex c; Object @ d; }\n"
                    "class B extends A { int e; }"))
        << LogCapture::text();
    EXPECT_EQ(member("A", "a")->offset, 0u);
    EXPECT_EQ(member("A", "b")->offset, W);
    EXPECT_EQ(member("A", "c")->offset, 2 * W);
    EXPECT_EQ(member("A", "d")->offset, 4 * W);
    EXPECT_EQ(class_type("A")->obj_size, 5 * W);
    EXPECT_EQ(member("B", "e")->offset, 5 * W) << "a child's members start after its parent's";
    EXPECT_EQ(class_type("B")->obj_size, 6 * W);
    EXPECT_EQ(class_type("B")->parent, class_type("A"));
    EXPECT_TRUE(class_type("B")->is_complete);
}

// Statics have their own offset count, which starts at 0 in the class data. The instance member a
// before them therefore does not shift n, and obj_size covers a alone.
TEST_F(ClassTest, StaticsLiveInTheClassData)
{
    ASSERT_TRUE(run("class S { int a; static int n; static float f; static Object @ o; }")) << LogCapture::text();
    Ruru_Value* n = member("S", "n");
    Ruru_Value* f = member("S", "f");
    EXPECT_TRUE(n->is_static);
    EXPECT_FALSE(n->is_member);
    EXPECT_EQ(n->offset, 0u);
    EXPECT_EQ(f->offset, W);
    EXPECT_EQ(member("S", "o")->offset, 2 * W);
    EXPECT_EQ(class_type("S")->info->class_data_size, 3 * W);
    EXPECT_EQ(class_type("S")->obj_size, W) << "statics take no room in the instance";
}

// The function stands between a and b on purpose: if x and y were counted as members, b would move
// from W to 3 * W.
TEST_F(ClassTest, LocalsOfMemberFunctionsAreNotMembers)
{
    ASSERT_TRUE(run("class A { int a; fun void f() { int x; float y; } int b; }")) << LogCapture::text();
    EXPECT_EQ(member("A", "b")->offset, W);
    EXPECT_EQ(class_type("A")->obj_size, 2 * W);
}

// A child's table starts with its parent's entries, here f in slot 0 and g in slot 1. C's g()
// replaces slot 1 because its arguments match, while g(int) and h are appended as slots 2 and 3.
TEST_F(ClassTest, OverrideTakesTheParentsSlot)
{
    ASSERT_TRUE(run("class P { fun void f() {} fun void g() {} fun static void s() {} }\n"
                    "class C extends P { fun void g() {} fun void g(int x) {} fun void h() {} }"))
        << LogCapture::text();
    Ruru_Func* pf = func("P", "f@0@P");
    Ruru_Func* pg = func("P", "g@0@P");
    Ruru_Func* cg = func("C", "g@0@C");
    Ruru_Func* cg_int = func("C", "g@1@C");
    Ruru_Func* ch = func("C", "h@0@C");
    // The lookups return null for an unknown name, so the test has to stop here before the
    // pointers are followed.
    ASSERT_TRUE(pf && pg && cg && cg_int && ch);
    EXPECT_EQ(pf->vt_index, 0u);
    EXPECT_EQ(pg->vt_index, 1u);
    EXPECT_EQ(func("P", "s@0@P")->vt_index, 0xffffffffu) << "static functions get no slot";
    EXPECT_EQ(cg->vt_index, 1u);
    EXPECT_EQ(cg_int->vt_index, 2u) << "different arguments: a new slot";
    EXPECT_EQ(ch->vt_index, 3u);
    const std::vector<Ruru_Func*>& table = class_type("C")->info->obj_v_table.funcs;
    EXPECT_EQ(table, (std::vector<Ruru_Func*>{pf, cg, cg_int, ch}));
    // Filling in C's table must leave the parent's own table as it was.
    EXPECT_EQ(class_type("P")->info->obj_v_table.funcs, (std::vector<Ruru_Func*>{pf, pg}));
    EXPECT_EQ(cg->up, pg) << "the overridden parent value's functions";
}

// A member declaration counts as a class-level statement. A function definition does not, and
// neither does an empty statement.
TEST_F(ClassTest, ClassLevelStatementsMakeAPreConstructor)
{
    ASSERT_TRUE(run("class A { int x; } class B { fun void f() {} } class C { ; }")) << LogCapture::text();
    EXPECT_TRUE(class_type("A")->has_constructor);
    EXPECT_FALSE(class_type("B")->has_constructor);
    EXPECT_FALSE(class_type("C")->has_constructor);
}

TEST_F(ClassTest, ChildSharesTheParentsUnitGeneratorInformation)
{
    ASSERT_TRUE(run("class Osc extends SinOsc {} class Plain {}")) << LogCapture::text();
    ASSERT_NE(class_type("SinOsc")->ugen_info, nullptr);
    // The pointers themselves are compared, so the child must refer to its parent's record and not
    // to a copy.
    EXPECT_EQ(class_type("Osc")->ugen_info, class_type("SinOsc")->ugen_info);
    EXPECT_EQ(class_type("Plain")->parent, t_object);
}

// The undeclared y at file level would be an error in a full check, so success shows that the
// statement was skipped. Errors in the classes themselves are still reported.
TEST_F(ClassTest, ClassesOnlyChecksNothingElse)
{
    EXPECT_TRUE(run("class A { int x; } y;", te_do_classes_only)) << LogCapture::text();
    EXPECT_EQ(class_type("A")->obj_size, W);
    // run() first removes the context of the previous program, which is why the name A can be
    // declared again.
    EXPECT_FALSE(run("class A extends int {} int x;", te_do_classes_only));
    EXPECT_EQ(error_line(0), "line(1): cannot extend primitive type 'int'");
}

// The undeclared q in the class body goes unreported, while the undeclared y at file level still
// fails.
TEST_F(ClassTest, AllExceptClassesSkipsTheClasses)
{
    EXPECT_TRUE(run("class A { q; } 1 + 2;", te_do_no_classes)) << LogCapture::text();
    EXPECT_FALSE(run("class A { } y;", te_do_no_classes));
    EXPECT_EQ(error_line(0), "line(1): undefined variable 'y'...");
}

// A failure inside a body produces two lines: the error at its own position, then one naming the
// enclosing function.
TEST_F(ClassTest, FailureInFunctionBodyNamesTheFunction)
{
    EXPECT_FALSE(run("fun void f()\n{\n  y;\n}"));
    EXPECT_EQ(error_line(0), "line(3): undefined variable 'y'...");
    EXPECT_EQ(error_line(1), " ...in function 'f'");
    // The environment outlives a failed run, so a function left set here would still look current
    // to the next program.
    EXPECT_EQ(env->func, nullptr) << "the current function is cleared after a failure";
}

} // namespace
