// Every refusal of the import interface, with its message and its result.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "import_fixture.h"

namespace {

// Drives the import interface with calls it must refuse and checks both the failing result and the
// logged text. In the table test each row is a lambda that gets the fixture, performs any setup it
// needs and returns the result of the refused step. The rows go through direct engine calls, then
// the callbacks of the query record `q`, then libraries loaded from a query function. The loop
// clears the log and `q` before a row and closes classes left open after it, but the type
// environment is not rebuilt between rows. The second test covers refusals that the library
// wrapper reports through last_error().
void sfun_stub(void*, Ruru_DL_Return*, Ruru_VM_Shred*) {}
void mfun_stub(Ruru_Object*, void*, Ruru_DL_Return*, Ruru_VM_Shred*) {}
void ctor_stub(Ruru_Object*, void*, Ruru_VM_Shred*) {}
void dtor_stub(Ruru_Object*, Ruru_VM_Shred*) {}
bool tick_stub(Ruru_Object*, SAMPLE, SAMPLE*, Ruru_VM_Shred*) { return true; }
bool pmsg_stub(Ruru_Object*, const char*, void*, Ruru_VM_Shred*) { return true; }
// Returning 0 is what marks the query as failed. The name is set first on purpose for the row that
// uses it: "broken" as an object name is not in the expected text, which has '[null]' in that
// place.
t_RRUINT failing_query(Ruru_DL_Query* Q)
{
    Q->setname(Q, "broken");
    return 0;
}
// Returns 1, so loading succeeds and the refusal comes later, when type_engine_add_dll tries to
// resolve the parent 'Nope'.
t_RRUINT unnamed_orphan_query(Ruru_DL_Query* Q)
{
    Q->setname(Q, "");
    Q->begin_class(Q, "Orphan", "Nope");
    Q->end_class(Q);
    return 1;
}
// Records nothing and succeeds, so a refusal in a row that uses it comes from the destination
// namespace and not from the query.
t_RRUINT fine_query(Ruru_DL_Query*) { return 1; }
double g_storage = 0;

// The table's lambdas work on an ImportErrors reference, so the helpers and the record they use
// are public here, and e() hands them the environment.
class ImportErrors : public ImportTest {
public:
    Ruru_Env* e() const { return env; }
    // Leaves the class open on success, because the member imports that follow need a current
    // class. The loop of the table test closes it.
    bool open(const char* name = "Y")
    {
        return type_engine_import_class_begin(env, name, "Object", env->global(), nullptr, nullptr) != nullptr;
    }
    // Each pair in `args` is a type text and a name, added in call order; messages count them from
    // 1. The description belongs to this helper and is freed on return, whether or not the import
    // succeeded.
    bool mfun(const char* type, const char* name, std::vector<std::pair<const char*, const char*>> args = {})
    {
        std::unique_ptr<Ruru_DL_Func> f(make_new_mfun(type, name, mfun_stub));
        for (const auto& [t, n] : args) f->add_arg(t, n);
        return type_engine_import_mfun(env, f.get());
    }
    bool sfun(const char* name)
    {
        std::unique_ptr<Ruru_DL_Func> f(make_new_sfun("void", name, sfun_stub));
        return type_engine_import_sfun(env, f.get());
    }
    // Shared by all rows and cleared before each one. The callbacks are plain function pointers,
    // so every call passes the record again as its first argument.
    Ruru_DL_Query q;
};

// A message here is a fragment of the log, not a whole line. Other text may stand between two
// fragments, but their order is fixed.
struct Row {
    const char* what;
    std::function<bool(ImportErrors&)> act; // the result of the refused step
    std::vector<std::string> messages;      // in order
};

TEST_F(ImportErrors, EachRefusalReportsAndFails)
{
    const Row rows[] = {
        // the direct route
        {"a type imported twice",
         [](ImportErrors& t) {
             // The fixture's SetUp has already imported t_object, so this is the second import of
             // the same type.
             return type_engine_import_class_begin(t.e(), t_object, t.e()->global(), nullptr, nullptr) != nullptr;
         },
         {"during import: class 'Object' already imported..."}},
        {"an unknown parent",
         [](ImportErrors& t) {
             // The failed lookup is logged first and the class being imported second, so both
             // fragments are listed in that order.
             return type_engine_import_class_begin(t.e(), "X", "Nope", t.e()->global(), nullptr, nullptr) != nullptr;
         },
         {"undefined type 'Nope'...", "... during import of class 'X'"}},
        {"a primitive parent",
         [](ImportErrors& t) {
             // Also looks the name up afterwards: the row fails if a class 'P2' is returned or if
             // a type of that name was left in the global namespace.
             return type_engine_import_class_begin(t.e(), "P2", "int", t.e()->global(), nullptr, nullptr) != nullptr ||
                    t.e()->global()->lookup_type("P2", 0) != nullptr;
         },
         {"import error: parent 'int' of class 'P2' has no namespace"}},
        {"a member function outside a class", [](ImportErrors& t) { return t.mfun("void", "f"); },
         {"import error: import_mfun 'f' invoked between begin/end"}},
        {"a static function outside a class", [](ImportErrors& t) { return t.sfun("g"); },
         {"import error: import_sfun 'g' invoked between begin/end"}},
        {"a member variable outside a class",
         [](ImportErrors& t) { return type_engine_import_mvar(t.e(), "int", "v", 0) != RR_INVALID_OFFSET; },
         {"import error: import_mvar 'v' invoked between begin/end"}},
        {"a static variable outside a class",
         [](ImportErrors& t) { return type_engine_import_svar(t.e(), "int", "s", 0, &g_storage); },
         {"import error: import_svar 's' invoked between begin/end"}},
        {"a member variable of a bad type text",
         [](ImportErrors& t) {
             // The space makes the type text malformed, so it is refused as a path. If open()
             // failed the result would be false as well, and only the expected messages tell the
             // two cases apart.
             return t.open() && type_engine_import_mvar(t.e(), "in t", "x", 0) != RR_INVALID_OFFSET;
         },
         {"illegal character ' ' in path 'in t'...", "... during mvar import 'Y.x'..."}},
        {"a member variable of an unknown type",
         [](ImportErrors& t) {
             // Well-formed text this time, so it gets past the path check and fails at the lookup.
             return t.open() && type_engine_import_mvar(t.e(), "Nope", "x", 0) != RR_INVALID_OFFSET;
         },
         {"undefined type 'Nope'..."}},
        {"a static variable of a bad type text",
         [](ImportErrors& t) { return t.open() && type_engine_import_svar(t.e(), "a..b", "s", 0, &g_storage); },
         {"path 'a..b' must not begin or end with '.'", "... during svar import 'Y.s'..."}},
        {"a class end with no class open", [](ImportErrors& t) { return type_engine_import_class_end(t.e()); },
         {"import: too many class_end called..."}},
        {"a unit generator without a unit-generator parent",
         [](ImportErrors& t) {
             return type_engine_import_ugen_begin(t.e(), "Z", "Object", t.e()->global(), nullptr, nullptr, nullptr,
                                                  nullptr) != nullptr;
         },
         {"imported class 'Z' does not have a ugen as parent"}},
        {"an analyzer without an analyzer parent",
         [](ImportErrors& t) {
             // UGen is a valid parent for a unit generator but not for an analyzer, so this row
             // needs the stricter of the two parent checks.
             return type_engine_import_uana_begin(t.e(), "Z2", "UGen", t.e()->global(), nullptr, nullptr, nullptr,
                                                  nullptr, nullptr) != nullptr;
         },
         {"imported class 'Z2' does not have a uana as parent"}},
        {"a function of a bad return type", [](ImportErrors& t) { return t.open() && t.mfun("fl oat", "f"); },
         {"...during function import 'f' (type)..."}},
        {"a function with a bad second argument type",
         [](ImportErrors& t) { return t.open() && t.mfun("void", "f", {{"int", "a"}, {"in-t", "b"}}); },
         {"illegal character '-' in path 'in-t'...", "...at argument '2'...",
          "...during function import 'f' (arg_list)..."}},
        {"an argument with brackets on both type and name",
         [](ImportErrors& t) { return t.open() && t.mfun("void", "f", {{"float[]", "x[]"}}); },
         {"array subscript specified incorrectly for built-in module", "...during function import 'f' (arg_list)..."}},
        {"a member variable that a parent already has",
         [](ImportErrors& t) {
             // The first import of 'shared' into P must succeed and P must be closed before Q can
             // derive from it. The refused step is the last one; a failure earlier in the chain
             // would also give false, but without the message that names 'P'.
             return t.open("P") && type_engine_import_mvar(t.e(), "int", "shared", 0) != RR_INVALID_OFFSET &&
                    type_engine_import_class_end(t.e()) &&
                    type_engine_import_class_begin(t.e(), "Q", "P", t.e()->global(), nullptr, nullptr) &&
                    type_engine_import_mvar(t.e(), "int", "shared", 0) != RR_INVALID_OFFSET;
         },
         {"'shared' has already been defined in super class 'P'..."}},
        {"a member function whose override returns another type",
         [](ImportErrors& t) {
             // R.m returns int and S.m returns float with the same empty argument list, so the two
             // match as an override and differ only in return type.
             return t.open("R") && t.mfun("int", "m") && type_engine_import_class_end(t.e()) &&
                    type_engine_import_class_begin(t.e(), "S", "R", t.e()->global(), nullptr, nullptr) &&
                    t.mfun("float", "m");
         },
         {"function signatures differ in return type...", "function 'S.m' matches 'R.m' but cannot override..."}},

        // the query record
        {"add_ctor without a class", [](ImportErrors& t) { return t.q.add_ctor(&t.q, ctor_stub), false; },
         {"class import: add_ctor invoked without begin_class..."}},
        {"add_dtor without a class", [](ImportErrors& t) { return t.q.add_dtor(&t.q, dtor_stub), false; },
         {"class import: add_dtor invoked without begin_class..."}},
        {"add_mfun without a class", [](ImportErrors& t) { return t.q.add_mfun(&t.q, mfun_stub, "int", "f"), false; },
         {"class import: add_mfun invoked without begin_class..."}},
        {"add_sfun without a class", [](ImportErrors& t) { return t.q.add_sfun(&t.q, sfun_stub, "int", "f"), false; },
         {"class import: add_sfun invoked without begin_class..."}},
        {"add_mvar without a class", [](ImportErrors& t) { return t.q.add_mvar(&t.q, "int", "v", 0), false; },
         {"class import: add_mvar invoked without begin_class..."}},
        {"add_svar without a class",
         [](ImportErrors& t) { return t.q.add_svar(&t.q, "int", "v", 0, &g_storage), false; },
         {"class import: add_svar invoked without begin_class..."}},
        {"add_arg without a class", [](ImportErrors& t) { return t.q.add_arg(&t.q, "int", "a"), false; },
         {"class import: add_arg invoked without begin_class..."}},
        {"add_ugen_func without a class",
         [](ImportErrors& t) { return t.q.add_ugen_func(&t.q, tick_stub, nullptr), false; },
         {"class import: add_ugen_func invoked without begin_class..."}},
        {"add_ugen_ctrl without a class (its message names add_ugen_func)",
         [](ImportErrors& t) { return t.q.add_ugen_ctrl(&t.q, mfun_stub, mfun_stub, "float", "c"), false; },
         {"class import: add_ugen_func invoked without begin_class..."}},
        {"end_class without a class", [](ImportErrors& t) { return t.q.end_class(&t.q) != 0; },
         {"class import: end_class invoked without begin_class..."}},
        {"add_arg after add_dtor",
         [](ImportErrors& t) {
             // The destructor becomes the latest recorded item, and it is not among the kinds that
             // can take an argument.
             t.q.begin_class(&t.q, "C", "");
             t.q.add_dtor(&t.q, dtor_stub);
             t.q.add_arg(&t.q, "int", "a");
             // A constant, so this row rests on the logged message alone.
             return false;
         },
         {"class import: add_arg can only follow 'ctor', 'mfun', 'sfun', 'arg'..."}},
        {"a second destructor",
         [](ImportErrors& t) {
             t.q.begin_class(&t.q, "C", "");
             t.q.add_dtor(&t.q, dtor_stub);
             // Passes null rather than the same stub, so that overwriting the first destructor
             // would show in the address compared below.
             t.q.add_dtor(&t.q, nullptr);
             return t.q.curr_class->dtor->addr != reinterpret_cast<void*>(dtor_stub);
         },
         {"class import: multiple dtor added ..."}},
        {"a second tick",
         [](ImportErrors& t) {
             t.q.begin_class(&t.q, "C", "");
             t.q.add_ugen_func(&t.q, tick_stub, nullptr);
             // Repeats the tick but brings a message callback for the first time. The refusal must
             // drop the whole call, so ugen_pmsg has to stay null.
             t.q.add_ugen_func(&t.q, tick_stub, pmsg_stub);
             return t.q.curr_class->ugen_pmsg != nullptr;
         },
         {"class import: ugen_tick already defined..."}},
        {"a second message callback",
         [](ImportErrors& t) {
             t.q.begin_class(&t.q, "C", "");
             // The tick is null in both calls, which keeps the tick check from answering first and
             // lets the second call reach the check on the message callback.
             t.q.add_ugen_func(&t.q, nullptr, pmsg_stub);
             t.q.add_ugen_func(&t.q, nullptr, pmsg_stub);
             return false;
         },
         {"class import: ugen_pmsg already defined..."}},

        // libraries
        {"a query function that fails",
         [](ImportErrors& t) {
             Ruru_DLL dll("broken");
             // No lazy flag is given, so the query runs inside load() and its failure is known at
             // once.
             bool loaded = dll.load(failing_query);
             EXPECT_STREQ(dll.last_error(), "unsuccessful query in dll ''");
             // With ||, the library is handed to the engine only after load() has failed. The row
             // passes when both steps refuse.
             return loaded || type_engine_add_dll(t.e(), &dll, "");
         },
         {"...(in object import '[null]' in DLL 'broken')"}},
        {"a record class with an unknown parent and an empty record name",
         [](ImportErrors& t) {
             Ruru_DLL dll("lib");
             // Loading has to succeed here; otherwise && would skip type_engine_add_dll and
             // neither message would be logged.
             return dll.load(unnamed_orphan_query) && type_engine_add_dll(t.e(), &dll, "");
         },
         {"undefined super class 'Nope' in definition of class 'Orphan'", "...(in object import '[empty]' in DLL 'lib')"}},
        {"an unknown destination namespace",
         [](ImportErrors& t) {
             Ruru_DLL dll("lib");
             return dll.load(fine_query) && type_engine_add_dll(t.e(), &dll, "Nowhere");
         },
         {"undefined type 'Nowhere'...", "...(in object import '[null]' in DLL 'lib')"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Without this, a message from an earlier row could satisfy the search of a later one.
        LogCapture::text().clear();
        // Drops a class that an earlier row began and did not end, such as 'C', so that it cannot
        // still be current in the next row.
        q.clear();
        EXPECT_FALSE(r.act(*this));
        const std::string text = log();
        // Each search starts where the last match ended. For the bad second argument, the path
        // error must come first, then "at argument '2'", then the function name. A missing
        // fragment leaves `from` where it was, so the remaining ones are still looked for.
        size_t from = 0;
        for (const std::string& m : r.messages) {
            size_t at = text.find(m, from);
            EXPECT_NE(at, std::string::npos) << "missing \"" << m << "\" in:\n" << text;
            if (at != std::string::npos) from = at + m.size();
        }
        while (env->class_def) type_engine_import_class_end(env);
    }
}

// Walks one wrapper through its states: not loaded, loaded, unloaded. The order matters because
// last_error() is read right after the call that set it.
TEST_F(ImportErrors, LibraryWrapperRefusals)
{
    Ruru_DLL dll("lib");
    EXPECT_EQ(dll.query(), nullptr);
    EXPECT_STREQ(dll.last_error(), "dynamic link library not loaded for query...");
    EXPECT_FALSE(dll.unload());
    EXPECT_STREQ(dll.last_error(), "cannot unload dynamic library - nothing open...");
    // An assertion, since the checks on unloading mean nothing unless a query function is held.
    ASSERT_TRUE(dll.load(fine_query));
    EXPECT_TRUE(dll.unload()) << "forgets the query function";
    // After unload() the wrapper must behave as it did before the first load, down to the same
    // error text.
    EXPECT_EQ(dll.query(), nullptr);
    EXPECT_STREQ(dll.last_error(), "dynamic link library not loaded for query...");
}

} // namespace
