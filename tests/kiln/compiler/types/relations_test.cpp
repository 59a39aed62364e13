// Type relations, array types, lookups by path, deprecated names and the
// service operations on texts.
#include <gtest/gtest.h>

#include <cstring>

#include "type_fixture.h"

namespace {

// Checks how the type engine relates and finds types, and how its text helpers treat good and bad
// input. The first tests compare type objects directly. Those that need an environment build on
// TypeSystemTest, and Classes adds a small tree of nested and derived classes for the path
// lookups. Most tests walk a table of cases and compare the captured log in full, so the log is
// cleared before a case wherever an earlier one may have written to it. PathText needs only that
// log, since its functions take plain text or a small struct.
TEST(TypeRelations, IsaTable)
{
    // The null type is below object, string, function and array but not below int, so null can
    // stand for an object and not for a primitive. The relation runs one way (uana is a ugen, not
    // the reverse), and int is not a float: numeric conversion plays no part in isa.
    struct Case {
        Ruru_Type* a;
        Ruru_Type* b;
        bool expected;
    } cases[] = {
        {t_null, t_object, true},   {t_null, t_string, true}, {t_null, t_function, true},
        {t_null, t_array, true},    {t_null, t_int, false},   {t_object, t_null, false},
        {t_uana, t_ugen, true},     {t_uana, t_object, true}, {t_ugen, t_uana, false},
        {t_fileio, t_io, true},     {t_io, t_fileio, false},  {t_int, t_float, false},
        {t_string, t_object, true}, {t_int, t_int, true},     {t_void, t_object, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isa(c.a, c.b), c.expected) << c.a->name << " isa " << c.b->name;
        // The operator must give the same answer as isa for each pair, as callers may use either.
        EXPECT_EQ(*c.a <= *c.b, c.expected) << c.a->name << " <= " << c.b->name;
    }
    // Follows from the table above: null is below function, so it passes as one, while plain
    // object does not.
    EXPECT_TRUE(isfunc(t_null));
    EXPECT_TRUE(isfunc(t_function));
    EXPECT_FALSE(isfunc(t_object));
}

TEST(TypeRelations, PrimitiveTable)
{
    for (Ruru_Type* t : {t_int, t_float, t_time, t_dur, t_complex, t_polar}) {
        EXPECT_TRUE(isprim(t)) << t->name;
        EXPECT_FALSE(isobj(t)) << t->name;
    }
    // Here isobj is simply the opposite of being primitive. That is why void and null count as
    // objects, although isa(t_void, t_object) is false in IsaTable.
    for (Ruru_Type* t : {t_void, t_string, t_object, t_array, t_null, t_ugen}) {
        EXPECT_FALSE(type_engine_check_primitive(t)) << t->name;
        EXPECT_TRUE(isobj(t)) << t->name;
    }
}

TEST(TypeRelations, ClassesAreEqualByNameAndDeclaringNamespace)
{
    Ruru_Namespace a, b;
    // Three separate objects share id, name and parent. Only the owner set below tells them apart:
    // foo_a and foo_a2 get namespace a, foo_b gets b.
    Ruru_Type foo_a(te_user, "Foo", t_object, kind_WORD);
    Ruru_Type foo_a2(te_user, "Foo", t_object, kind_WORD);
    Ruru_Type foo_b(te_user, "Foo", t_object, kind_WORD);
    Ruru_Type bar_a(te_user, "Bar", &foo_a, kind_WORD);
    foo_a.owner = foo_a2.owner = bar_a.owner = &a;
    foo_b.owner = &b;
    EXPECT_TRUE(foo_a == foo_a2);
    EXPECT_TRUE(foo_a != foo_b);
    EXPECT_FALSE(foo_a == bar_a);
    // The parent of bar_a is foo_a, a different object from foo_a2. The walk up the parents still
    // succeeds because the two are equal by name and owner; foo_b has another owner, so the same
    // walk fails for it.
    EXPECT_TRUE(isa(&bar_a, &foo_a2)) << "ancestors compare by equality";
    EXPECT_FALSE(isa(&bar_a, &foo_b));
    EXPECT_TRUE(isa(t_null, &bar_a));
    // The pointer form accepts null on either side: two nulls are equal, and a null never equals a
    // real type.
    EXPECT_FALSE(equals(&foo_a, nullptr));
    EXPECT_TRUE(equals(nullptr, nullptr));
}

TEST(TypeRelations, FunctionTypesEqualFunctionAndEachOther)
{
    // Neither type is given an owner. Two separate objects with the id te_function still have to
    // equal each other and the built-in function type.
    Ruru_Type f1(te_function, "[function]", t_function, kind_WORD);
    Ruru_Type f2(te_function, "[function]", t_function, kind_WORD);
    EXPECT_TRUE(f1 == f2);
    EXPECT_TRUE(f1 == *t_function);
    EXPECT_TRUE(isfunc(&f1));
}

TEST_F(TypeSystemTest, ArrayTypesCompareByDepthAndElement)
{
    // a1 and a2 are built separately from the same depth and element, so their equality cannot
    // come from a shared pointer. a3 differs from a1 only in depth, f1 only in element type.
    Ruru_Type* a1 = new_array_type(env, t_array, 1, t_int, env->curr);
    Ruru_Type* a2 = new_array_type(env, t_array, 1, t_int, env->curr);
    Ruru_Type* a3 = new_array_type(env, t_array, 2, t_int, env->curr);
    Ruru_Type* f1 = new_array_type(env, t_array, 1, t_float, env->curr);
    EXPECT_TRUE(*a1 == *a2);
    EXPECT_FALSE(*a1 == *a3);
    EXPECT_FALSE(*a1 == *f1);
    EXPECT_TRUE(isa(a1, t_array));
    EXPECT_TRUE(isa(a1, t_object));
    // Null reaches array types made at run time too, not only the built-in t_array.
    EXPECT_TRUE(isa(t_null, a1));
    EXPECT_FALSE(isprim(a1));
    EXPECT_EQ(a1->xid, te_array);
    // The name field keeps the bare element name, and c_name() adds one pair of brackets per
    // dimension: depth 2 over int gives "int[][]", depth 0 gives "float".
    EXPECT_EQ(a1->name, "int");
    EXPECT_EQ(a1->size, t_array->size);
    EXPECT_STREQ(a3->c_name(), "int[][]");
    EXPECT_STREQ(t_float->c_name(), "float");
    EXPECT_EQ(a1->owner, env->curr);
    // Each of the four new_array_type calls leaves one record in the current context, equal types
    // included: a1 and a2 are not merged.
    EXPECT_EQ(env->context->records().types.size(), 4u);
    // Taking and dropping one reference lets go of types that nothing else here holds. It must
    // stay last, since the pointers are not to be used afterwards.
    for (Ruru_Type* t : {a1, a2, a3, f1}) {
        t->add_ref();
        t->release();
    }
}

TEST_F(TypeSystemTest, CopyOfClassSharesTheNamespaceAndIsMarked)
{
    Ruru_Type* c = t_class->copy(env);
    EXPECT_TRUE(c->is_copy);
    EXPECT_EQ(c->info, t_class->info);
    EXPECT_TRUE(*c == *t_class);
    EXPECT_EQ(c->ugen_info, nullptr);
    // Read after the copy was made, so the count already includes the reference that the copy
    // holds.
    t_RRUINT before = t_class->info->ref_count();
    // The copy arrives without a counted reference, so this pair brings it to zero and destroys
    // it. The shared namespace then loses exactly one reference and lives on with t_class.
    c->add_ref();
    c->release();
    EXPECT_EQ(t_class->info->ref_count(), before - 1) << "the copy's namespace reference goes with it";
}

// --- lookups -------------------------------------------------------------------------------

struct Classes : TypeSystemTest {
    // Outer (global) holding Inner; Derived extends Outer; a value in each.
    void SetUp() override
    {
        // The base set-up has to run first because it provides env. Outer must come before the
        // other two: Inner is placed in its namespace and Derived takes it as parent.
        TypeSystemTest::SetUp();
        outer = make_class("Outer", t_object, env->global());
        inner = make_class("Inner", t_object, outer->info);
        derived = make_class("Derived", outer, env->global());
        outer->info->value.add("x", env->context->new_Ruru_Value(t_int, "x"));
        env->global()->commit();
    }
    Ruru_Type* make_class(const char* name, Ruru_Type* parent, Ruru_Namespace* home)
    {
        Ruru_Type* t = env->context->new_Ruru_Type();
        t->xid = te_user;
        t->name = name;
        // Two different links are set here. The type's parent is the class it extends, used for
        // inherited members; the namespace's parent, set below, is the scope that encloses it.
        t->parent = parent;
        t->size = kind_WORD;
        t->owner = home;
        t->info = env->context->new_Ruru_Namespace();
        // The pointer is assigned by hand, so the type's reference to its namespace has to be
        // counted by hand as well.
        t->info->add_ref();
        t->info->name = name;
        t->info->parent = home;
        home->type.add(name, t);
        return t;
    }
    Ruru_Type *outer, *inner, *derived;
};

// Derived has no Inner of its own, so "Derived.Inner" is found only by going on to its parent
// Outer.
TEST_F(Classes, DottedPathsFindNestedClassesThroughAncestors)
{
    struct Case {
        const char* path;
        Ruru_Type* const* expected;
    } cases[] = {
        {"Outer", &outer},
        {"Outer.Inner", &inner},
        {"Derived.Inner", &inner},
        {"global.Outer", &outer},
    };
    for (const Case& c : cases) {
        // The "global." prefix (seven characters) names a namespace and not a type, so this case
        // goes through the namespace lookup and compares Outer's namespace. The list made by
        // path() is released here by the caller.
        if (std::strncmp(c.path, "global.", 7) == 0) {
            a_Id_List p = path(c.path);
            EXPECT_EQ(type_engine_find_nspc(env, p), (*c.expected)->info) << c.path;
            delete_id_list(p);
        } else {
            EXPECT_EQ(find_type(c.path), *c.expected) << c.path;
        }
    }
    EXPECT_EQ(log(), "");
}

TEST_F(Classes, UnknownPathsReportWhatIsMissing)
{
    // If the first name is missing, the whole path is reported. If a later one is, the message
    // starts at the missing part and names the class searched: "Outer.Nope.X" gives 'Nope.X' and
    // then 'Outer'. A bare "Inner" fails because the global namespace holds only Outer and Derived
    // of the three classes.
    struct Case {
        const char* path;
        const char* message;
    } cases[] = {
        {"Nope", "[ruru]:line(3): undefined type 'Nope'...\n"},
        {"Nope.Inner", "[ruru]:line(3): undefined type 'Nope.Inner'...\n"},
        {"Outer.Nope.X",
         "[ruru]:line(3): undefined type 'Nope.X'...\n"
         "[ruru]:line(3): ...(cannot find class 'Nope' in namespace 'Outer')\n"},
        {"Inner", "[ruru]:line(3): undefined type 'Inner'...\n"},
    };
    for (const Case& c : cases) {
        LogCapture::text().clear();
        EXPECT_EQ(find_type(c.path), nullptr) << c.path;
        EXPECT_EQ(log(), c.message) << c.path;
    }
}

TEST_F(Classes, MemberValuesAreFoundInAncestorsWithoutClimbingOut)
{
    // The value x was added to Outer's namespace, so it is reached through Derived's parent type.
    EXPECT_NE(type_engine_find_value(derived, "x"), nullptr);
    EXPECT_EQ(type_engine_find_value(derived, "pi"), nullptr) << "no climb to the global namespace";
    // A primitive has no namespace to search, and the lookup answers null for it.
    EXPECT_EQ(type_engine_find_value(t_int, "x"), nullptr);
}

TEST_F(TypeSystemTest, NamespacePathsOfGlobalPrimitivesAndMemberlessTypes)
{
    struct Case {
        const char* path;
        bool found;
        const char* message;
    } cases[] = {
        {"global", true, ""},
        {"int", false, "[ruru]: primitive type 'int' has no namespace and cannot be extended...\n"},
        {"FileIO", false, "[ruru]: internal error: type 'FileIO' without namespace...\n"},
        {"Class", true, ""},
    };
    for (const Case& c : cases) {
        LogCapture::text().clear();
        a_Id_List p = path(c.path);
        Ruru_Namespace* n = type_engine_find_nspc(env, p);
        delete_id_list(p);
        EXPECT_EQ(n != nullptr, c.found) << c.path;
        EXPECT_EQ(log(), c.message) << c.path;
    }
    // A null path stands for the global namespace and is not an error.
    EXPECT_EQ(type_engine_find_nspc(env, nullptr), env->global());
}

TEST_F(TypeSystemTest, DeprecatedNamesByLevel)
{
    type_engine_register_deprecate(env, "oldint", "int");
    type_engine_register_deprecate(env, "oldpi", "pi");
    std::string to;
    EXPECT_TRUE(type_engine_get_deprecate(env, "oldint", to));
    EXPECT_EQ(to, "int");
    // The table is read from old name to new only, so the replacement is not itself deprecated.
    EXPECT_FALSE(type_engine_get_deprecate(env, "int", to));

    // The level affects types and values differently. At stop the old type name is plainly
    // undefined, while the old value name still resolves with a warning. Warn reports both, and
    // ignore resolves both silently.
    struct Case {
        long level;
        bool type_found;
        const char* type_message;
        const char* value_message;
    } cases[] = {
        {te_deprecate_stop, false, "[ruru]:line(3): undefined type 'oldint'...\n",
         "[ruru]:line(5): deprecated: 'oldpi' --> use: 'pi'...\n"},
        {te_deprecate_warn, true, "[ruru]:line(3): deprecated: 'oldint' --> use: 'int'...\n",
         "[ruru]:line(5): deprecated: 'oldpi' --> use: 'pi'...\n"},
        {te_deprecate_ignore, true, "", ""},
    };
    for (const Case& c : cases) {
        env->deprecate_level = c.level;
        LogCapture::text().clear();
        Ruru_Type* t = find_type("oldint");
        EXPECT_EQ(t != nullptr, c.type_found) << "level " << c.level;
        if (t) {
            EXPECT_EQ(t, t_int);
        }
        EXPECT_EQ(log(), c.type_message) << "level " << c.level;

        LogCapture::text().clear();
        // The third argument is the climb and the last the position, which shows up as line(5) in
        // the messages.
        Ruru_Value* v = type_engine_find_value(env, "oldpi", 1, 5);
        ASSERT_NE(v, nullptr) << "old value names resolve at every level";
        EXPECT_EQ(v->name, "pi");
        EXPECT_EQ(log(), c.value_message) << "level " << c.level;
        EXPECT_EQ(type_engine_find_value(env, "oldpi", 0, 5), nullptr) << "no fallback with climb 0";
    }
}

// --- texts ------------------------------------------------------------------------------------

struct PathText : ::testing::Test {
    LogCapture capture;
};

TEST_F(PathText, Str2ListTable)
{
    // Trailing bracket pairs are cut off and counted, so "A.B[][]" gives the path A.B and depth 2.
    // Empty text gives no path and no message, unlike the malformed ones, which each log a reason.
    struct Case {
        const char* text;
        const char* joined; // null: no path
        t_RRUINT depth;
        const char* message;
    } cases[] = {
        {"float[][]", "float", 2, ""},
        {"Std", "Std", 0, ""},
        {"A.B[][]", "A.B", 2, ""},
        {"a.b", "a.b", 0, ""},
        {"", nullptr, 0, ""},
        {"[]", nullptr, 0, "[ruru]: illegal character '[' in path '[]'...\n"},
        {"a b", nullptr, 0, "[ruru]: illegal character ' ' in path 'a b'...\n"},
        {"a..b", nullptr, 0, "[ruru]: path 'a..b' must not begin or end with '.'\n"},
        {".a", nullptr, 0, "[ruru]: path '.a' must not begin or end with '.'\n"},
        {"a.", nullptr, 0, "[ruru]: path 'a.' must not begin or end with '.'\n"},
    };
    for (const Case& c : cases) {
        LogCapture::text().clear();
        // Starts at a value no case expects, so a depth of 0 has to be written by str2list and
        // cannot be left over.
        t_RRUINT depth = 99;
        a_Id_List p = str2list(c.text, depth);
        if (c.joined) {
            ASSERT_NE(p, nullptr) << c.text;
            EXPECT_STREQ(type_path(p), c.joined);
            EXPECT_EQ(depth, c.depth) << c.text;
        } else {
            EXPECT_EQ(p, nullptr) << c.text;
        }
        EXPECT_EQ(LogCapture::text(), c.message) << c.text;
        delete_id_list(p);
    }
}

TEST_F(PathText, EscapeTable)
{
    // Octal escapes take three digits: \101 is 64 + 1 = 65, the letter A, and \777 is 511, of
    // which the low eight bits (0xff) remain. A lone \0 before a non-digit gives the zero
    // character, but \12 is one digit short and fails.
    struct Case {
        std::string in;
        bool ok;
        std::string out;
        const char* message;
    } cases[] = {
        {"plain", true, "plain", ""},
        {"\\101", true, "A", ""},
        {"\\0z", true, std::string("\0z", 2), ""},
        {"\\777", true, "\xff", ""},
        {"\\n\\t\\\"\\'\\\\\\a\\b\\f\\r\\v", true, "\n\t\"'\\\a\b\f\r\v", ""},
        {"\\8", false, "", "[ruru]:line(4): unrecognized escape sequence '\\8'\n"},
        {"\\x41", false, "", "[ruru]:line(4): hex escape sequence not (yet) supported (use octal!)\n"},
        {"ab\\", false, "", "[ruru]:line(4): invalid: string ends with escape charactor '\\'\n"},
        {"\\12", false, "", "[ruru]:line(4): malformed octal escape sequence '\\12'\n"},
        {"\\1a3", false, "", "[ruru]:line(4): malformed octal escape sequence '\\1a3'\n"},
    };
    for (const Case& c : cases) {
        LogCapture::text().clear();
        // The text is decoded in place, so each case needs its own writable, terminated copy.
        std::vector<char> buf(c.in.begin(), c.in.end());
        buf.push_back('\0');
        EXPECT_EQ(escape_str(buf.data(), 4), c.ok) << c.in;
        if (c.ok) {
            // Compared by length, because the \0z case holds a zero character that would end a C
            // string early. The next check makes sure the terminator moved to the end of the
            // shortened text.
            EXPECT_EQ(std::string(buf.data(), c.out.size()), c.out) << c.in;
            EXPECT_EQ(buf[c.out.size()], '\0') << c.in;
        }
        EXPECT_EQ(LogCapture::text(), c.message) << c.in;
    }
}

TEST_F(PathText, HowMuchNames)
{
    EXPECT_STREQ(howmuch2str(te_do_all), "ALL");
    EXPECT_STREQ(howmuch2str(te_do_classes_only), "CLASSES_ONLY");
    EXPECT_STREQ(howmuch2str(te_do_no_classes), "ALL_EXCEPT_CLASSES");
    EXPECT_STREQ(howmuch2str(static_cast<te_HowMuch>(7)), "[INVALID]");
}

TEST_F(PathText, ArrayInitialiserFaults)
{
    // Only the error number and position are filled in. verify_array turns a fault already
    // recorded in the node into a message, so no dimensions are needed; a number it does not know
    // is reported as an internal error and still fails.
    a_Array_Sub_ sub{};
    sub.err_pos = 9;
    struct Case {
        int err;
        bool ok;
        const char* message;
    } cases[] = {
        {0, true, ""},
        {1, false, "[ruru]:line(9): invalid format for array init [...][...]...\n"},
        {2, false, "[ruru]:line(9): partially empty array init [...][]...\n"},
        {5, false, "[ruru]:line(9): internal error: unrecognized array error...\n"},
    };
    for (const Case& c : cases) {
        LogCapture::text().clear();
        sub.err_num = c.err;
        EXPECT_EQ(verify_array(&sub), c.ok);
        EXPECT_EQ(LogCapture::text(), c.message);
    }
}

} // namespace
