// Scan passes 0 to 2 over parsed programs.
#include <gtest/gtest.h>

#include <vector>

#include "ruru_parse.h"
#include "ruru_scan.h"
#include "type_fixture.h"

namespace {

// Runs source text through the parser and scan passes 0 to 2, then examines the syntax tree, the
// file's namespace and the environment. Loading parses the code and makes its context current,
// scanning runs the passes in order, and finishing ends the context, keeping or rolling back what
// the file declared. Tests that inspect results do so between scanning and finishing, while the
// context is still loaded; tables of errors do all three steps per case and compare the log. The
// trees stay alive until the test ends because contexts, types and values are examined through
// them.
class ScanTest : public TypeSystemTest {
protected:
    // A test may stop with its context still loaded, so leftover contexts are unloaded first, as
    // failed. The trees are deleted only after the environment is gone, since a context keeps
    // pointers into its tree, such as public_class_def.
    void TearDown() override
    {
        while (env->context != &env->global_context) finish(false);
        TypeSystemTest::TearDown();
        for (a_Program p : m_trees) delete_program(p);
        reset_parse();
    }

    // Parses and loads a file, then runs the passes until one fails.
    // The context stays loaded until finish().
    bool scan(const std::string& code, const char* name = "t.rr")
    {
        // Each pass builds on the one before, and the chain stops at the first failure, so the log
        // holds no follow-on messages from later passes.
        return load(code, name) && type_engine_scan0_prog(env, tree, te_do_all) &&
               type_engine_scan1_prog(env, tree, te_do_all) && type_engine_scan2_prog(env, tree, te_do_all);
    }

    // Parses a file and loads its context, with the messages cleared.
    bool load(const std::string& code, const char* name = "t.rr")
    {
        // The parser returns nonzero on success and leaves its result in g_program.
        bool parsed = ruru_parse(name, nullptr, code.c_str()) != 0;
        EXPECT_TRUE(parsed) << LogCapture::text();
        if (!parsed) return false;
        tree = g_program;
        // Takes the tree over from the parser's global, so that only m_trees is left to delete it.
        g_program = nullptr;
        m_trees.push_back(tree);
        LogCapture::text().clear();
        ctx = type_engine_make_context(tree, name);
        type_engine_load_context(env, ctx);
        return true;
    }

    bool scan_and_finish(const std::string& code, const char* name = "t.rr")
    {
        bool ok = scan(code, name);
        // If parsing failed, no context was loaded and there is nothing to finish. Otherwise the
        // scan's result decides whether the file's public names are committed or rolled back.
        if (env->context != &env->global_context) finish(ok);
        return ok;
    }

    // The index counts top-level sections, not classes, and that section must be a class
    // definition. Neighbouring statements share one section: in "int g; class C {}" the class has
    // index 1. The index must stay within the list, as nothing checks for its end.
    a_Class_Def class_def(int index)
    {
        a_Program p = tree;
        for (int i = 0; i < index; i++) p = p->next;
        return p->section->class_def;
    }

    // Both point to the file loaded last; a further load replaces them while m_trees keeps the
    // earlier trees.
    a_Program tree = nullptr;
    Ruru_Context* ctx = nullptr;

private:
    std::vector<a_Program> m_trees;
};

TEST_F(ScanTest, TwoPublicClassesFailAtTheSecond)
{
    EXPECT_FALSE(scan("public class A {}\n\npublic class B {}\n"));
    EXPECT_EQ(log(), "[t.rr]:line(3): more than one 'public' class defined...\n");
}

TEST_F(ScanTest, ClassDiscoveryPlacesTypesAndNames)
{
    ASSERT_TRUE(scan("public class Pub { class Inner {} }\nclass Priv {}\n")) << log();
    Ruru_Type* pub = class_def(0)->type;
    ASSERT_NE(pub, nullptr);
    EXPECT_EQ(pub->xid, te_user);
    EXPECT_EQ(pub->size, kind_WORD);
    // The passes run here only prepare the class; it is not marked complete by the end of pass 2.
    EXPECT_FALSE(pub->is_complete);
    // A public class is owned by the global namespace, yet its body is enclosed by the file's
    // namespace. It can therefore be seen from other files and still use names private to its own.
    EXPECT_EQ(pub->owner, env->global());
    EXPECT_EQ(class_def(0)->home, env->global());
    EXPECT_EQ(pub->info->parent, ctx->nspc) << "a public class body sees its file";
    ASSERT_NE(pub->info->pre_ctor, nullptr);
    EXPECT_EQ(ctx->public_class_def, class_def(0));

    EXPECT_EQ(env->global()->lookup_type("Pub", -1), pub);
    // The map is keyed by interned symbol, so the name has to go through insert_symbol to match.
    EXPECT_EQ(env->global()->type.commit_map.count(insert_symbol("Pub")), 1u) << "pending until commit";
    Ruru_Value* name = env->global()->lookup_value("Pub", -1);
    ASSERT_NE(name, nullptr);
    // A class name is also a constant value of type Class, whose array_type points back to the
    // class. The type must be a copy, because writing that field in the shared t_class would
    // change it for every class name.
    EXPECT_TRUE(name->type->is_copy);
    EXPECT_TRUE(*name->type == *t_class);
    EXPECT_EQ(name->type->array_type, pub);
    EXPECT_TRUE(name->is_const);

    Ruru_Type* inner = pub->info->lookup_type("Inner", -1);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->owner, pub->info);
    EXPECT_EQ(inner->info->parent, pub->info);

    Ruru_Type* priv = class_def(1)->type;
    EXPECT_EQ(priv->owner, ctx->nspc);
    EXPECT_EQ(class_def(1)->home, ctx->nspc);
    EXPECT_EQ(env->global()->lookup_type("Priv", 1), nullptr);
    // The global namespace does not hold Priv, so this lookup succeeds only because it starts in
    // the file's namespace while the context is loaded.
    EXPECT_EQ(type_engine_find_type(env, class_def(1)->name), priv);
}

TEST_F(ScanTest, ClassDiscoveryErrors)
{
    // A class name is declared both as a type and as a value, so a reserved value such as 'now' is
    // refused just like a reserved type such as 'int', in nested classes too.
    struct Case {
        const char* code;
        const char* messages;
    } cases[] = {
        {"class A {}\nclass A {}\n", "[t.rr]:line(2): class/type 'A' is already defined in namespace ''\n"},
        {"class int {}\n",
         "[t.rr]:line(1): illegal use of reserved type id 'int'.\n"
         "[t.rr]:line(1): ...in class definition 'int'\n"},
        {"class A { class now {} }\n",
         "[t.rr]:line(1): illegal re-declaration of reserved value 'now'.\n"
         "[t.rr]:line(1): ...in class definition 'now'\n"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(scan_and_finish(c.code)) << c.code;
        EXPECT_EQ(log(), c.messages) << c.code;
    }
}

TEST_F(ScanTest, PublicClassOfAFailedFileIsRolledBack)
{
    // Pass 0 has already added Gone to the global namespace when a later pass fails on Nope, so
    // finishing as failed has to take it out again.
    EXPECT_FALSE(scan_and_finish("public class Gone {}\nNope n;\n"));
    // This commit comes before the checks on purpose: a pending Gone left behind would be
    // committed along with Kept and be found below.
    EXPECT_TRUE(scan_and_finish("public class Kept {}\n"));
    EXPECT_EQ(env->global()->lookup_type("Gone", 1), nullptr);
    EXPECT_NE(env->global()->lookup_type("Kept", 1), nullptr);
    // Each call is a new file, so Kept is visible here only through the global namespace.
    EXPECT_TRUE(scan_and_finish("Kept k;\n")) << log();
    EXPECT_FALSE(scan_and_finish("Gone g;\n"));
}

TEST_F(ScanTest, DeclarationErrors)
{
    // A string is refused as a reference in the same way as int, although the primitive check does
    // not count it as one. The array init fault is caught both in a declaration and in a later
    // subscript.
    struct Case {
        const char* code;
        const char* messages;
    } cases[] = {
        {"Nope n;", "[t.rr]:line(1): undefined type 'Nope'...\n[t.rr]:line(1): ... in declaration ...\n"},
        {"void v;", "[t.rr]:line(1): cannot declare variables of size '0' (i.e. 'void')...\n"},
        {"int @ r;",
         "[t.rr]:line(1): cannot declare references (@) of primitive type 'int'...\n"
         "[t.rr]:line(1): ...(primitive types: 'int', 'float', 'time', 'dur')\n"},
        {"string @ s;",
         "[t.rr]:line(1): cannot declare references (@) of primitive type 'string'...\n"
         "[t.rr]:line(1): ...(primitive types: 'int', 'float', 'time', 'dur')\n"},
        {"int second;",
         "[t.rr]:line(1): illegal re-declaration of reserved value 'second'.\n"
         "[t.rr]:line(1): ...in variable declaration\n"},
        {"int x;\nint x;", "[t.rr]:line(2): 'x' has already been defined in the same scope...\n"},
        {"int a[1,2][3];", "[t.rr]:line(1): invalid format for array init [...][...]...\n"},
        {"int a[4];\na[1,2][3];", "[t.rr]:line(2): invalid format for array init [...][...]...\n"},
        {"class C { C c; }", "[t.rr]:line(1): ...(note: object of type 'C' declared inside itself)\n"},
        {"5++;", "[t.rr]:line(1): postfix operator '++' cannot be used on non-mutable data-type...\n"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(scan_and_finish(c.code)) << c.code;
        EXPECT_EQ(log(), c.messages) << c.code;
    }
}

TEST_F(ScanTest, AcceptedDeclarations)
{
    // An inner block may reuse an outer name, and a name declared in an if block is free again
    // after it. A class may refer to itself through a reference, or create itself inside a
    // function, because neither puts a whole C inside each C.
    for (const char* code : {"int x;\n{ int x; }", "class C { C @ next; }", "class C { fun void f() { C c; } }",
                             "Object @ o;", "int x; x++;", "if (1) { int y; } int y;"}) {
        EXPECT_TRUE(scan_and_finish(code)) << code << "\n" << log();
    }
}

TEST_F(ScanTest, PostfixOnALiteralFailsInPassOne)
{
    // The passes are called one by one to show which of them refuses the code. The context then
    // has to be finished by hand.
    ASSERT_TRUE(load("5++;"));
    EXPECT_TRUE(type_engine_scan0_prog(env, tree, te_do_all));
    EXPECT_FALSE(type_engine_scan1_prog(env, tree, te_do_all));
    EXPECT_EQ(log(), "[t.rr]:line(1): postfix operator '++' cannot be used on non-mutable data-type...\n");
    finish(false);
}

TEST_F(ScanTest, DeclaredValuesCarryTheirPlaceAndFlags)
{
    // The source holds one value of each kind: file level, member, static, function local and
    // block local.
    ASSERT_TRUE(scan("int g;\n"
                     "class C {\n"
                     "  float m;\n"
                     "  static int s;\n"
                     "  fun void f(int a) { int local; }\n"
                     "  if (1) { int blockvar; }\n"
                     "}\n"))
        << log();
    Ruru_Value* g = ctx->nspc->lookup_value("g", 0);
    ASSERT_NE(g, nullptr);
    // Being global to the file and being a member exclude each other: g has the first flag, m the
    // second.
    EXPECT_TRUE(g->is_context_global);
    EXPECT_FALSE(g->is_member);
    EXPECT_FALSE(g->is_decl_checked);
    EXPECT_EQ(g->owner, ctx->nspc);

    Ruru_Type* c = class_def(1)->type;
    Ruru_Value* m = c->info->lookup_value("m", -1);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->is_member);
    EXPECT_EQ(m->owner_class, c);
    EXPECT_FALSE(m->is_context_global);
    Ruru_Value* s = c->info->lookup_value("s", -1);
    ASSERT_NE(s, nullptr);
    // A static value still records its owning class; only the member flag is missing, so
    // owner_class alone does not tell the two apart.
    EXPECT_FALSE(s->is_member) << "static";
    EXPECT_EQ(s->owner_class, c);

    // Values declared in nested scopes are gone from the class's scope.
    EXPECT_EQ(c->info->lookup_value("local", 1), nullptr);
    EXPECT_EQ(c->info->lookup_value("blockvar", 1), nullptr);
    // The scan must leave the environment as it was before the class. Otherwise the next section
    // would be scanned as if it were still inside C.
    EXPECT_EQ(env->class_def, nullptr);
    EXPECT_EQ(env->curr, ctx->nspc);
    EXPECT_EQ(env->class_scope, 0u);
}

TEST_F(ScanTest, ArrayDeclaratorsTakeArrayTypes)
{
    ASSERT_TRUE(scan("int a[3][4];\nfloat b[], c;\n")) << log();
    Ruru_Value* a = ctx->nspc->lookup_value("a", 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->type->xid, te_array);
    // The two bracket pairs give depth 2 over the element type int; the sizes 3 and 4 do not show
    // in the type.
    EXPECT_EQ(a->type->array_depth, 2u);
    EXPECT_TRUE(equals(a->type->array_type, t_int));
    EXPECT_EQ(tree->section->stmt_list->stmt->stmt_exp->decl.num_var_decls, 1);

    // Both declarations lie in one section, so the second is the next entry of the statement list.
    a_Exp_Decl_& second = tree->section->stmt_list->next->stmt->stmt_exp->decl;
    EXPECT_EQ(second.num_var_decls, 2);
    EXPECT_EQ(second.type->ref, 1) << "empty dimensions make a reference";
    Ruru_Value* b = ctx->nspc->lookup_value("b", 0);
    Ruru_Value* c = ctx->nspc->lookup_value("c", 0);
    // Brackets belong to a single declarator: b becomes an array and c stays a plain float. The
    // type of the whole expression is that of b, the first one.
    EXPECT_STREQ(b->type->c_name(), "float[]");
    EXPECT_STREQ(c->type->c_name(), "float");
    EXPECT_STREQ(second.ck_type->c_name(), "float[]");
}

TEST_F(ScanTest, OverloadsAreNamedPerNamespace)
{
    ASSERT_TRUE(scan("fun void f() {}\nfun void f(int a) {}\nfun void f(float a) {}\n"
                     "class K { fun int f() { return 1; } fun int f(int x) { return x; } }\n"))
        << log();
    Ruru_Namespace* n = ctx->nspc;
    // Overloads are numbered from 0 in the order they are declared, and the namespace name follows
    // the last '@'. It is empty for the file's functions, while the class below gives "f@1@K".
    // Each full name is entered both as a value and as a function.
    for (const char* full : {"f@0@", "f@1@", "f@2@"}) {
        EXPECT_NE(n->lookup_value(full, 0), nullptr) << full;
        EXPECT_NE(n->lookup_func(full, 0), nullptr) << full;
    }
    // The bare name leads to the value of the first overload, which is where the chain of the
    // others starts.
    Ruru_Value* head = n->lookup_value("f", 0);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->name, "f@0@");
    // Counts the overloads beyond the first, so three functions give 2.
    EXPECT_EQ(head->func_num_overloads, 2);
    EXPECT_TRUE(isfunc(head->type));
    EXPECT_TRUE(head->is_context_global);
    Ruru_Func* first = head->func_ref;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->value_ref, head);
    // Each overload goes right after the first.
    ASSERT_NE(first->next, nullptr);
    // Inserting behind the head gives the order 0, 2, 1: f@2@ takes the place after f@0@ and
    // pushes f@1@ back.
    EXPECT_EQ(first->next->name, "f@2@");
    ASSERT_NE(first->next->next, nullptr);
    EXPECT_EQ(first->next->next->name, "f@1@");
    EXPECT_EQ(first->next->next->next, nullptr);

    // Each function definition is a section of its own, so the class comes fourth.
    Ruru_Type* k = tree->next->next->next->section->class_def->type;
    Ruru_Func* kf = k->info->lookup_func("f@1@K", -1);
    ASSERT_NE(kf, nullptr);
    EXPECT_TRUE(kf->is_member);
    EXPECT_EQ(kf->value_ref->owner_class, k);
}

TEST_F(ScanTest, FunctionNameClashesAndReturnTypes)
{
    // Overloads must agree in return type, in a class as well as at file level; the message
    // qualifies the name with the class or the file. Array parameters must have empty brackets,
    // because "int a[3]" would fix a size. An error in a body is reported first and then followed
    // by the function's name, without a line.
    struct Case {
        const char* code;
        const char* messages;
    } cases[] = {
        {"int f;\nfun void f() {}", "[t.rr]:line(2): function name 'f' is already used by another value\n"},
        {"class K {\nfun int f() { return 1; }\nfun float f(int a) { return 1.0; }\n}",
         "[t.rr]:line(3): function signatures differ in return type...\n"
         "[t.rr]:line(3): function 'K.f' matches 'K.f' but cannot overload...\n"},
        {"fun int f() { return 1; }\nfun float f(int a) { return 1.0; }",
         "[t.rr]:line(2): function signatures differ in return type...\n"
         "[t.rr]:line(2): function 't.rr.f' matches 't.rr.f' but cannot overload...\n"},
        {"fun void f(int a[3]) {}",
         "[t.rr]:line(1): in function 'f':\n[t.rr]:line(1): argument 1 'a' must be defined with empty []'s\n"},
        {"fun void f(void v) {}", "[t.rr]:line(1): cannot declare variables of size '0' (i.e. 'void')...\n"},
        {"fun void f(int @ r) {}",
         "[t.rr]:line(1): cannot declare references (@) of primitive type 'int'...\n"
         "[t.rr]:line(1): ...(primitive types: 'int', 'float', 'time', 'dur')\n"},
        {"fun int @ f() { return 1; }",
         "[t.rr]:line(1): cannot declare references (@) of primitive type 'int'...\n"
         "[t.rr]:line(1): ...(primitive types: 'int', 'float', 'time', 'dur')\n"},
        {"fun void f(int maybe) {}",
         "[t.rr]:line(1): illegal re-declaration of reserved value 'maybe'.\n[t.rr]:line(1): in function 'f'\n"},
        {"fun void f(Nope n) {}",
         "[t.rr]:line(1): undefined type 'Nope'...\n"
         "[t.rr]:line(1): ... in argument 1 'n' of function 'f(.)' ...\n"},
        {"fun Nope f() {}",
         "[t.rr]:line(1): undefined type 'Nope'...\n[t.rr]:line(1): ... in return type of function 'f' ...\n"},
        {"fun void f() { Nope n; }",
         "[t.rr]:line(1): undefined type 'Nope'...\n[t.rr]:line(1): ... in declaration ...\n[t.rr]: ...in function 'f'\n"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(scan_and_finish(c.code)) << c.code;
        EXPECT_EQ(log(), c.messages) << c.code;
        // Has to hold after failures inside a body too, since a function left set would make later
        // code look as if it belonged to it.
        EXPECT_EQ(env->func, nullptr) << c.code;
    }
}

TEST_F(ScanTest, ParametersAreLaidOutByPhysicalWidth)
{
    ASSERT_TRUE(scan("class K { fun void m(int a, float b, complex c, Object o) {} }\n"
                     "fun int[] g(int x[]) { return x; }\n"))
        << log();
    a_Func_Def m = class_def(0)->body->section->func_def;
    const size_t w = sz_WORD;
    std::vector<size_t> offsets;
    for (a_Arg_List arg = m->arg_list; arg; arg = arg->next) offsets.push_back(arg->var_decl->value->offset);
    // The hidden object takes word 0, so a starts at w and b at 2w. The complex at 3w is two words
    // wide, which puts o at 5w and the total depth at 6w.
    EXPECT_EQ(offsets, (std::vector<size_t>{w, 2 * w, 3 * w, 5 * w})) << "this, int, float, complex, Object";
    EXPECT_EQ(m->stack_depth, 6 * w);

    a_Func_Def g = tree->next->section->func_def;
    EXPECT_EQ(g->stack_depth, w) << "no object for a function outside a class";
    ASSERT_NE(g->ret_type, nullptr);
    EXPECT_STREQ(g->ret_type->c_name(), "int[]");
    // Empty brackets mark the written type as a reference, for return types as well as parameters.
    EXPECT_EQ(g->type_decl->ref, 1);
    EXPECT_STREQ(g->arg_list->type->c_name(), "int[]");
    EXPECT_EQ(g->arg_list->type_decl->ref, 1);
}

TEST_F(ScanTest, PassesLogTheirTargets)
{
    // The pass messages appear only at a finer level than the default, so it is raised while this
    // object lives.
    LogLevel level(RR_LOG_FINER);
    ASSERT_TRUE(load("class A {}"));
    EXPECT_TRUE(type_engine_scan0_prog(env, tree, te_do_classes_only));
    EXPECT_TRUE(type_engine_scan1_prog(env, tree, te_do_no_classes));
    // The value 9 is not a valid target. The pass still succeeds and only its log line shows that
    // the target is unknown.
    EXPECT_TRUE(type_engine_scan2_prog(env, tree, static_cast<te_HowMuch>(9)));
    // Searches for pieces of the log instead of comparing all of it, as other fine-grained lines
    // may stand between them.
    for (const char* line : {"(pass 0) type discovery scan 't.rr'...", " | target: CLASSES_ONLY",
                             "scanning class definition 'A'...", "(pass 1) type resolution scan 't.rr'...",
                             "target: ALL_EXCEPT_CLASSES", "(pass 2) type verification scan 't.rr'...",
                             "target: [INVALID]"})
        EXPECT_NE(log().find(line), std::string::npos) << line << "\n" << log();
    finish(true);
}

TEST_F(ScanTest, ClassesOnlySkipsStatementsAndFunctions)
{
    // The first statement uses an unknown type and would make pass 1 fail if it were looked at, so
    // success proves that statements are skipped. The missing f shows the same for functions, and
    // finding x shows that class bodies are still scanned.
    ASSERT_TRUE(load("Nope n;\nfun void f() {}\nclass A { int x; }\n"));
    EXPECT_TRUE(type_engine_scan0_prog(env, tree, te_do_all));
    EXPECT_TRUE(type_engine_scan1_prog(env, tree, te_do_classes_only)) << log();
    EXPECT_TRUE(type_engine_scan2_prog(env, tree, te_do_classes_only)) << log();
    EXPECT_EQ(ctx->nspc->lookup_value("f", 1), nullptr);
    EXPECT_NE(tree->next->next->section->class_def->type->info->lookup_value("x", -1), nullptr);
    finish(true);
}

} // namespace
