// Native functions registered straight from their records against the same
// records made into definitions and taken through the scan passes and the
// check: names, overload order, table slots, overrides, parameters and
// their offsets must come out the same, on the import route and the query
// route alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "import_fixture.h"
#include "ruru_import_keep.h"
#include "ruru_scan.h"
#include "ruru_type_check.h"

namespace {

// Both bodies stay empty because the tests here only register them and never run them. One body
// can serve several records, since describe() does not print function addresses.
void some_mfun(Ruru_Object*, void*, Ruru_DL_Return*, Ruru_VM_Shred*) {}
void some_sfun(void*, Ruru_DL_Return*, Ruru_VM_Shred*) {}

// One record as the native interface takes it, with types and names still as text. Array brackets
// may sit on either part: `float` with `values[]`, or `int[]` with `values`. The `member` flag
// picks the maker and the import call.
struct Sig {
    bool member;
    const char* ret;
    const char* name;
    std::vector<std::pair<const char*, const char*>> args; // type, name
};

// Members first: the query route registers a class's member functions
// before its static ones.
const std::vector<Sig> k_base = {
    {true, "int", "get", {}},
    {true, "float", "set", {{"float", "x"}}},
    {true, "float", "set", {{"int", "x"}, {"float", "y"}}},
    {true, "float[]", "frames", {{"int", "n"}}},
    {true, "int", "fill", {{"float", "values[]"}}},
    {true, "int", "fill", {{"int[]", "values"}, {"dur", "d"}}},
    {true, "Object", "pick", {{"Object", "a"}, {"Object", "b"}}},
    {true, "complex", "spin", {{"complex", "z"}, {"polar", "p"}, {"time", "t"}}},
    {true, "float[]", "frames", {{"float", "rate"}}},
    {false, "int", "twice", {{"int", "n"}}},
    {false, "float[][]", "grid", {{"int", "w"}, {"int", "h"}}},
    {false, "dur", "half", {{"dur", "d"}}},
};

// set(float), get() and frames(int) repeat signatures of k_base; set(float, float), label() and
// count() do not. get comes after set here but before it in k_base, so declaration order and
// inherited slot order differ.
const std::vector<Sig> k_child = {
    {true, "float", "set", {{"float", "x"}}},               // overrides
    {true, "float", "set", {{"float", "x"}, {"float", "y"}}}, // a new overload
    {true, "int", "get", {}},                               // overrides
    {true, "float[]", "frames", {{"int", "n"}}},            // overrides, array result
    {true, "string", "label", {}},
    {false, "int", "count", {{"Object", "o"}}},
};

// --- the two routes ------------------------------------------------------------------

// What the import route did for every function before it registered them
// directly.
bool through_the_passes(Ruru_Env* env, Ruru_DL_Func* f, bool is_static)
{
    // A record that cannot be made into a definition ends here with false, before a pass runs.
    a_Func_Def def = make_dll_as_fun(f, is_static);
    if (!def) return false;
    // The caller deletes the record as soon as this returns, while describe_func() still reads
    // definitions through Ruru_Func::def, so a definition has to outlive its record.
    rr_import_keep(def);
    // The passes depend on this order, and && stops at the first one that refuses, so a later pass
    // never sees a definition an earlier one turned down.
    return type_engine_scan1_func_def(env, def) && type_engine_scan2_func_def(env, def) &&
           type_engine_check_func_def(env, def);
}

// Opens the class, registers the records in list order by one of the two routes and closes it
// again. The result is true only if each of these steps worked.
bool import_class(Ruru_Env* env, const char* name, const char* parent, const std::vector<Sig>& sigs, bool direct)
{
    if (!type_engine_import_class_begin(env, name, parent, env->global(), nullptr, nullptr)) return false;
    bool ok = true;
    for (const Sig& s : sigs) {
        Ruru_DL_Func* f = s.member ? make_new_mfun(s.ret, s.name, some_mfun) : make_new_sfun(s.ret, s.name, some_sfun);
        for (const auto& [type, arg] : s.args) f->add_arg(type, arg);
        // Once one record is refused, `ok &&` keeps the later ones from being registered; they are
        // still made and deleted.
        if (!direct) ok = ok && through_the_passes(env, f, !s.member);
        else ok = ok && (s.member ? type_engine_import_mfun(env, f) : type_engine_import_sfun(env, f));
        delete f;
    }
    // The closing call stands before `ok` on purpose: the other way round, a refused function
    // would skip it and leave the class open in env for the next import.
    return type_engine_import_class_end(env) && ok;
}

// add_arg names no function, so arguments belong to the function added last and have to follow it
// directly.
void record(Ruru_DL_Query* Q, const char* name, const char* parent, const std::vector<Sig>& sigs)
{
    Q->begin_class(Q, name, parent);
    for (const Sig& s : sigs) {
        if (s.member) Q->add_mfun(Q, some_mfun, s.ret, s.name);
        else Q->add_sfun(Q, some_sfun, s.ret, s.name);
        for (const auto& [type, arg] : s.args) Q->add_arg(Q, type, arg);
    }
    Q->end_class(Q);
}

// QBase is recorded first because QChild names it as its parent.
t_RRUINT recorded_query(Ruru_DL_Query* Q)
{
    Q->setname(Q, "Recorded");
    record(Q, "QBase", "Object", k_base);
    record(Q, "QChild", "QBase", k_child);
    return 1;
}

// --- what a class's functions came to, with its and its parent's names left out -------

std::string without(std::string text, const Ruru_Type* cls)
{
    // The class must have a parent, as its name is read unchecked. For PChild, "PChild" becomes C
    // and "PBase" becomes P, which gives the same text as DChild with DBase.
    const std::pair<std::string, const char*> names[] = {{cls->name, "C"}, {cls->parent->name, "P"}};
    for (const auto& [name, stand_in] : names)
        for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), stand_in);
    return text;
}

// The bracketed number is the array depth, not a length: `float[]` comes out as float[1].
std::string type_text(const Ruru_Type* t)
{
    if (!t) return "(none)";
    if (t->array_depth) return type_text(t->array_type) + "[" + std::to_string(t->array_depth) + "]";
    return t->name;
}

// Flattens one function into a line of text, so a mismatch shows which property differs. It
// expects code, def, value_ref and each parameter's value to be set; only `up` may be null.
std::string describe_func(const Ruru_Func* f, const Ruru_Type* cls)
{
    std::string text = without(f->name, cls) + (f->is_member ? " member" : " static");
    text += " slot " + std::to_string(f->vt_index) + " depth " + std::to_string(f->code->stack_depth);
    text += " need_this " + std::to_string(f->code->need_this) + " returns " + type_text(f->def->ret_type);
    text += " up " + (f->up ? without(f->up->name, cls) : std::string("-"));
    text += " value " + without(f->value_ref->name, cls) + (f->value_ref->is_member ? " member" : "");
    for (a_Arg_List arg = f->def->arg_list; arg; arg = arg->next) {
        // Offsets matter most after wide arguments: in spin(complex, polar, time) a wrong width
        // for z would move p and t.
        const Ruru_Value* v = arg->var_decl->value;
        text += " (" + std::string(S_name(arg->var_decl->xid)) + ": " + type_text(arg->type) + " value " + v->name +
                " at " + std::to_string(v->offset) + ")";
    }
    return text;
}

// Every name's overload chain in registration order, then the function table.
std::vector<std::string> describe(Ruru_Type* cls, const std::vector<Sig>& sigs)
{
    std::vector<std::string> lines;
    std::vector<std::string> seen;
    for (const Sig& s : sigs) {
        // An overloaded name such as `set` occurs more than once in the list, but its whole chain
        // is written at the first occurrence.
        if (std::find(seen.begin(), seen.end(), s.name) != seen.end()) continue;
        seen.push_back(s.name);
        Ruru_Value* v = cls->info->lookup_value(s.name, 0);
        if (!v) {
            lines.push_back(std::string(s.name) + ": missing");
            continue;
        }
        lines.push_back(std::string(s.name) + ": " + std::to_string(v->func_num_overloads) + " more");
        for (Ruru_Func* f = v->func_ref; f; f = f->next) lines.push_back(describe_func(f, cls));
    }
    // The table also holds inherited entries, so this shows whether an override replaced its
    // parent's slot or was appended.
    for (Ruru_Func* f : cls->info->obj_v_table.funcs) lines.push_back("table: " + without(f->name, cls));
    return lines;
}

using DirectFunc = ImportTest;

// The same two lists build three pairs of classes: P through the passes, D directly and Q through
// a query. The P pair is the yardstick for the other two, and each base is imported before its
// child.
TEST_F(DirectFunc, RecordsComeOutAsTheScanPassesMakeThem)
{
    ASSERT_TRUE(import_class(env, "PBase", "Object", k_base, false)) << log();
    ASSERT_TRUE(import_class(env, "PChild", "PBase", k_child, false)) << log();
    ASSERT_TRUE(import_class(env, "DBase", "Object", k_base, true)) << log();
    ASSERT_TRUE(import_class(env, "DChild", "DBase", k_child, true)) << log();
    Ruru_DLL dll("Recorded");
    ASSERT_TRUE(dll.load(recorded_query));
    ASSERT_TRUE(type_engine_add_dll(env, &dll, "")) << log();

    const struct {
        const char* passed;
        const char* registered;
        const std::vector<Sig>& sigs;
    } pairs[] = {{"PBase", "DBase", k_base},
                 {"PChild", "DChild", k_child},
                 {"PBase", "QBase", k_base},
                 {"PChild", "QChild", k_child}};
    for (const auto& p : pairs) {
        Ruru_Type* passed = find_type(p.passed);
        Ruru_Type* registered = find_type(p.registered);
        ASSERT_NE(passed, nullptr);
        ASSERT_NE(registered, nullptr);
        EXPECT_EQ(describe(registered, p.sigs), describe(passed, p.sigs)) << p.registered;
    }
    EXPECT_EQ(log(), "") << "nothing reported on either route";
}

// A record the direct registration does not take goes through the passes,
// which report it as they always have.
TEST_F(DirectFunc, RefusedRecordsAreReportedByThePasses)
{
    // Base supplies get() returning int and a static make(), which the rows for `float get()` and
    // member `make` collide with.
    ASSERT_TRUE(import_class(env, "Base", "Object", {{true, "int", "get", {}}, {false, "int", "make", {}}}, true));
    const struct {
        Sig sig;
        const char* message;
    } rows[] = {
        {{true, "Nope", "f", {}}, "undefined type 'Nope'"},
        {{true, "int", "f", {{"Nope", "x"}}}, "undefined type 'Nope'"},
        {{true, "int", "f", {{"void", "x"}}}, "cannot declare variables of size '0'"},
        {{true, "int", "f", {{"int[]", "x[]"}}}, "array subscript specified incorrectly"},
        {{true, "int", "while", {}}, "illegal use of keyword 'while'"},
        {{true, "int", "f", {{"int", "x"}, {"float", "x"}}}, "argument 2 'x' is already defined"},
        {{true, "float", "get", {}}, "function signatures differ in return type"},
        {{true, "int", "make", {}}, "(reason: 'Base.make' is declared as 'static')"},
        {{true, "int", "f", {{"Std.Nope", "x"}}}, "undefined type"},
        {{true, "in-t", "f", {}}, "illegal character '-'"},
    };
    int n = 0;
    for (const auto& r : rows) {
        // Several rows expect the same message, so text left from an earlier row could satisfy a
        // later one.
        LogCapture::text().clear();
        // Each row gets a class of its own, C0, C1 and so on, so the records do not meet each
        // other.
        const std::string cls = "C" + std::to_string(n++);
        ASSERT_TRUE(type_engine_import_class_begin(env, cls.c_str(), "Base", env->global(), nullptr, nullptr));
        Ruru_DL_Func* f = make_new_mfun(r.sig.ret, r.sig.name, some_mfun);
        for (const auto& [type, arg] : r.sig.args) f->add_arg(type, arg);
        EXPECT_FALSE(type_engine_import_mfun(env, f)) << r.sig.name;
        // A refused record still belongs to the caller.
        delete f;
        EXPECT_NE(log().find(r.message), std::string::npos) << r.message << "\n" << log();
        // The class must still close normally after a refused function.
        ASSERT_TRUE(type_engine_import_class_end(env));
    }
}

} // namespace
