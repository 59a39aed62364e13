// The direct import route: classes opened, filled and closed in the type
// environment by native code, each call taking effect at once.
#include <vector>

#include "ruru_absyn.h"
#include "ruru_dl.h"
#include "ruru_env.h"
#include "ruru_errmsg.h"
#include "ruru_import_func.h"
#include "ruru_import_keep.h"
#include "ruru_scan.h"
#include "ruru_type_check.h"
#include "ruru_vm.h"

// Lets native code build classes in the type environment step by step. Opening a class gives it a
// namespace and pushes the current namespace and class on the environment's stacks; functions and
// variables then go into whichever class is open, and closing it fixes the object size and pops
// both stacks, so begin and end calls must pair up. Variables, and functions the direct path does
// not take, become small declaration trees that run through the scan passes and then through the
// checks in this table. Variable trees are freed at once, while function trees are kept until the
// import shutdown.
Ruru_Import_Checks g_import_checks = {type_engine_check_func_def, type_engine_check_exp_decl,
                                      type_engine_check_class_def};

// --- what the imports keep alive ---------------------------------------------------

namespace {

// Trees here are owned outright and deleted at shutdown; each unit-generator record is held by one
// count instead.
struct Kept {
    std::vector<a_Func_Def> funcs;
    std::vector<a_Class_Def> classes;
    std::vector<Ruru_UGen_Info*> infos;
};

// A function-local static is built on first use, so keeping something works even while other
// static objects are still being initialised.
Kept& kept()
{
    static Kept k;
    return k;
}

} // namespace

void rr_import_keep(a_Func_Def_* f) { kept().funcs.push_back(f); }
void rr_import_keep(a_Class_Def_* def) { kept().classes.push_back(def); }
void rr_import_keep(Ruru_UGen_Info* info)
{
    // This count is the list's own and is given back in rr_import_shutdown.
    info->add_ref();
    kept().infos.push_back(info);
}

void rr_import_shutdown()
{
    Kept& k = kept();
    for (a_Func_Def f : k.funcs) delete_func_def(f);
    for (a_Class_Def def : k.classes) delete_class_def(def);
    // The built-in types outlive the environment: they must not keep
    // unit-generator records that are about to go.
    Ruru_Type* const builtins[] = {t_object, t_ugen, t_uana, t_event, t_string, t_shred, t_io, t_fileio, t_array};
    for (Ruru_UGen_Info* info : k.infos) {
        // The pointers are compared and cleared before the release, while the record is still sure
        // to exist.
        for (Ruru_Type* t : builtins)
            if (t->ugen_info == info) t->ugen_info = nullptr;
        info->release();
    }
    // Empties the lists, so a second shutdown frees nothing twice and a later start begins with
    // none.
    k = Kept();
}

// --- shared declaration trees ---------------------------------------------------------

namespace {

// Dimensions without size expressions: "float[][]" needs depth 2 and no lengths, so the expression
// is null and the depth is set by hand.
a_Array_Sub empty_dims(t_RRUINT depth)
{
    a_Array_Sub dims = new_array_sub(nullptr, 0);
    dims->depth = depth;
    return dims;
}

// One declared variable of the path's type; `dims` are the declarator's.
a_Exp make_decl(a_Id_List path, const char* name, a_Array_Sub dims, bool is_static, void* addr)
{
    // The address is the native storage of a static variable; member variables pass null, as they
    // live inside each object.
    a_Var_Decl var = new_var_decl(name, dims, 0);
    var->addr = addr;
    return new_exp_decl(new_type_decl(path, 0, 0), new_var_decl_list(var, nullptr, 0), is_static ? 1 : 0, 0);
}

// Runs the scan passes and the check of a declaration, then frees it.
// Returns the declared value, or null.
Ruru_Value* declare(Ruru_Env* env, a_Exp exp)
{
    a_Exp_Decl_* decl = &exp->decl;
    // The passes build on one another, so the chain stops at the first that fails and the value is
    // then null.
    bool ok = type_engine_scan1_exp_decl(env, decl) && type_engine_scan2_exp_decl(env, decl) &&
              g_import_checks.exp_decl(env, decl) != nullptr;
    // Both the value and ck_type are handled before delete_exp, because decl points into the tree
    // that it frees.
    Ruru_Value* value = ok ? decl->var_decl_list->var_decl->value : nullptr;
    rr_assign_ref(decl->ck_type, static_cast<Ruru_Type*>(nullptr));
    delete_exp(exp);
    return value;
}

} // namespace

// Only builds the tree and declares nothing yet. Null means the type text gave no path; otherwise
// the tree goes on to be declared, and declare() frees it.
a_Exp_* rr_import_static_decl(const char* type, const char* name, void* addr)
{
    t_RRUINT depth = 0;
    a_Id_List path = str2list(type, depth);
    return path ? make_decl(path, name, nullptr, true, addr) : nullptr;
}

// --- classes ------------------------------------------------------------------------

namespace {

// Wraps a native constructor or destructor as a code object. The pointer is stored untyped, so
// kind must match the function's real signature, as it is what tells the two apart later.
Ruru_VM_Code* native_body(void* func, t_RRUINT kind, const std::string& name)
{
    auto* code = new Ruru_VM_Code;
    code->name = name;
    code->native_func = func;
    code->native_func_type = kind;
    code->need_this = true;
    // These bodies take no argument but the object, so their stack needs exactly one word.
    code->stack_depth = static_cast<t_RRUINT>(sz_WORD); // `this`
    return code;
}

// The value that lets programs name the class: a copy of Class standing for it.
void add_class_value(Ruru_Env* env, Ruru_Type* type, Ruru_Namespace* where)
{
    // The copy's array_type slot carries the class it stands for. Importing Foo thus adds a
    // constant named "Foo" to the enclosing namespace, whose type is a copy of Class pointing at
    // Foo. Copying keeps t_class itself unchanged.
    Ruru_Type* type_type = t_class->copy(env);
    type_type->array_type = type;
    Ruru_Value* value = env->context->new_Ruru_Value(type_type, type->name);
    value->is_const = true;
    value->is_member = false;
    value->is_decl_checked = true;
    value->owner = where;
    where->value.add(type->name, value);
}

// A primitive parent, or a class whose own import has not run yet, has none.
bool parent_has_namespace(Ruru_Type* parent, const char* name)
{
    if (parent->info) return true;
    EM_error2(0, "import error: parent '%s' of class '%s' has no namespace", parent->c_name(), name);
    return false;
}

// A null or empty parent name means t_object. Otherwise the name is looked up as a type path, and
// the path is freed whether or not a type is found; null is returned after a message naming the
// class being imported.
Ruru_Type* find_parent(Ruru_Env* env, const char* parent, const char* name)
{
    if (!parent || !*parent) return t_object;
    t_RRUINT depth = 0;
    a_Id_List path = str2list(parent, depth);
    Ruru_Type* found = path ? type_engine_find_type(env, path) : nullptr;
    delete_id_list(path);
    if (!found) EM_error2(0, "... during import of class '%s'", name);
    return found;
}

} // namespace

// Opens an existing type record for filling. Both refusals come before the type or the stacks are
// touched, so a null from here needs no matching class_end.
Ruru_Type* type_engine_import_class_begin(Ruru_Env* env, Ruru_Type* type, Ruru_Namespace* where, f_ctor pre_ctor,
                                          f_dtor dtor)
{
    // A type gets its namespace here, so one that has it already was opened before.
    if (type->info) {
        EM_error2(0, "during import: class '%s' already imported...", type->c_name());
        return nullptr;
    }
    // The parent may be null, as for a root class; then offsets start from the new namespace's own
    // default and there is no table to inherit.
    if (type->parent && !parent_has_namespace(type->parent, type->name.c_str())) return nullptr;
    Ruru_Namespace* info = env->context->new_Ruru_Namespace();
    type->info = info;
    info->add_ref();
    info->name = type->name;
    info->parent = where;

    if (pre_ctor) {
        type->has_constructor = true;
        rr_assign_ref(info->pre_ctor, native_body(reinterpret_cast<void*>(pre_ctor), rr_native_ctor, type->name));
    }
    if (dtor) {
        type->has_destructor = true;
        rr_assign_ref(info->dtor, native_body(reinterpret_cast<void*>(dtor), rr_native_dtor, type->name));
    }
    if (Ruru_Type* parent = type->parent) {
        // Own members follow the parent's: with a parent of 16 bytes the first one can start at
        // offset 16. The parent must have been closed first, because its obj_size is 0 from begin
        // until class_end.
        info->offset = parent->obj_size;
        info->obj_v_table = parent->info->obj_v_table;
    }

    type->owner = where;
    // A variable of the class holds one word, a reference; the bytes of the object itself are
    // counted in obj_size, which class_end fills in.
    type->size = kind_WORD;
    type->obj_size = 0;
    type->is_complete = true;
    add_class_value(env, type, where);

    // The class value above went into the enclosing namespace; from here on the new one is
    // current, and the saved pair is what class_end restores.
    env->nspc_stack.push_back(env->curr);
    env->curr = info;
    env->class_stack.push_back(env->class_def);
    env->class_def = type;
    type->add_ref();
    return type;
}

Ruru_Type* type_engine_import_class_begin(Ruru_Env* env, const char* name, const char* parent,
                                          Ruru_Namespace* where, f_ctor pre_ctor, f_dtor dtor)
{
    Ruru_Type* parent_type = find_parent(env, parent, name);
    // Checked before the type is made, so a bad parent leaves no half-made name in the enclosing
    // namespace.
    if (!parent_type || !parent_has_namespace(parent_type, name)) return nullptr;
    Ruru_Type* type = env->context->new_Ruru_Type();
    type->xid = te_user;
    type->name = name;
    type->parent = parent_type;
    type->size = kind_WORD;
    where->type.add(type->name, type);
    return type_engine_import_class_begin(env, type, where, pre_ctor, dtor);
}

Ruru_Type* type_engine_import_ugen_begin(Ruru_Env* env, const char* name, const char* parent, Ruru_Namespace* where,
                                         f_ctor pre_ctor, f_dtor dtor, f_tick tick, f_pmsg pmsg, t_RRUINT num_ins,
                                         t_RRUINT num_outs)
{
    Ruru_Type* type = type_engine_import_class_begin(env, name, parent, where, pre_ctor, dtor);
    if (!type) return nullptr;
    // The test is on the parent, because the new type can only be a unit generator by descent.
    if (!isa(type->parent, t_ugen)) {
        EM_error2(0, "imported class '%s' does not have a ugen as parent", type->c_name());
        return nullptr;
    }
    // Each class gets its own record, filled from the parent's and then overridden. With a parent
    // of 1 input and 1 output, passing no tick, RR_AS_PARENT inputs and 2 outputs gives the
    // parent's tick, 1 input and 2 outputs, and leaves the parent's record as it was.
    auto* info = new Ruru_UGen_Info;
    rr_import_keep(info);
    if (const Ruru_UGen_Info* from = type->parent->ugen_info) {
        info->tick = from->tick;
        // The block form goes with the tick it computes.
        if (!tick) info->tickv = from->tickv;
        info->pmsg = from->pmsg;
        info->num_ins = from->num_ins;
        info->num_outs = from->num_outs;
    }
    // A null function or RR_AS_PARENT means no override, so a count of 0 is a real setting and not
    // a request to inherit.
    if (tick) info->tick = tick;
    if (pmsg) info->pmsg = pmsg;
    if (num_ins != RR_AS_PARENT) info->num_ins = num_ins;
    if (num_outs != RR_AS_PARENT) info->num_outs = num_outs;
    // No count is taken here; the one held by rr_import_keep lasts until the import shutdown.
    type->ugen_info = info;
    return type;
}

Ruru_Type* type_engine_import_uana_begin(Ruru_Env* env, const char* name, const char* parent, Ruru_Namespace* where,
                                         f_ctor pre_ctor, f_dtor dtor, f_tick tick, f_tock tock, f_pmsg pmsg,
                                         t_RRUINT num_ins, t_RRUINT num_outs, t_RRUINT num_ins_ana,
                                         t_RRUINT num_outs_ana)
{
    Ruru_Type* type = type_engine_import_ugen_begin(env, name, parent, where, pre_ctor, dtor, tick, pmsg, num_ins,
                                                    num_outs);
    if (!type) return nullptr;
    if (!isa(type->parent, t_uana)) {
        EM_error2(0, "imported class '%s' does not have a uana as parent", type->c_name());
        return nullptr;
    }
    // The record was made for this class by the call above, so the analysis settings can be
    // written straight into it.
    Ruru_UGen_Info* info = type->ugen_info;
    if (tock) info->tock = tock;
    if (num_ins_ana != RR_AS_PARENT) info->num_ins_ana = num_ins_ana;
    if (num_outs_ana != RR_AS_PARENT) info->num_outs_ana = num_outs_ana;
    return type;
}

bool type_engine_import_class_end(Ruru_Env* env)
{
    // No open class means the null entry at the bottom of the stack is current, so popping further
    // would break the environment's base state.
    if (!env->class_def) {
        EM_error2(0, "import: too many class_end called...");
        return false;
    }
    // The offset began at the parent's obj_size, so a class that adds no members to a 16-byte
    // parent is also 16 bytes. It has to be read before class_def is switched back.
    env->class_def->obj_size = env->class_def->info->offset;
    env->class_def = env->class_stack.back();
    env->class_stack.pop_back();
    env->curr = env->nspc_stack.back();
    env->nspc_stack.pop_back();
    return true;
}

// --- functions and variables ----------------------------------------------------------

Ruru_DL_Func* make_new_mfun(const char* type, const char* name, f_mfun mfun)
{
    // The record is not told whether the function is a member or static, so it must be passed to
    // the import call of the same kind.
    return new Ruru_DL_Func(type, name, reinterpret_cast<void*>(mfun));
}

Ruru_DL_Func* make_new_sfun(const char* type, const char* name, f_sfun sfun)
{
    return new Ruru_DL_Func(type, name, reinterpret_cast<void*>(sfun));
}

bool rr_import_func(Ruru_Env* env, Ruru_DL_Func* fun, bool is_static)
{
    if (!env->class_def) {
        EM_error2(0, "import error: import_%s '%s' invoked between begin/end", is_static ? "sfun" : "mfun",
                  fun->name.c_str());
        return false;
    }
    // The direct path is tried first; a null result falls through to the full declaration tree
    // instead of counting as a failure.
    if (a_Func_Def direct = rr_import_func_direct(env, fun, is_static)) {
        rr_import_keep(direct);
        return true;
    }
    a_Func_Def def = make_dll_as_fun(fun, is_static);
    if (!def) return false;
    // Kept before the passes run, so a function that fails them is still freed at shutdown.
    rr_import_keep(def);
    return type_engine_scan1_func_def(env, def) && type_engine_scan2_func_def(env, def) &&
           g_import_checks.func_def(env, def);
}

bool type_engine_import_mfun(Ruru_Env* env, Ruru_DL_Func* mfun) { return rr_import_func(env, mfun, false); }
bool type_engine_import_sfun(Ruru_Env* env, Ruru_DL_Func* sfun) { return rr_import_func(env, sfun, true); }

// Declares a member variable in the open class and returns its byte offset in the object, which
// native code uses to reach it. Every failure returns RR_INVALID_OFFSET.
t_RRUINT type_engine_import_mvar(Ruru_Env* env, const char* type, const char* name, t_RRUINT is_const)
{
    if (!env->class_def) {
        EM_error2(0, "import error: import_mvar '%s' invoked between begin/end", name);
        return RR_INVALID_OFFSET;
    }
    // str2list splits the text: "float[]" gives the path float and depth 1, while plain "float"
    // gives depth 0 and so no dimensions.
    t_RRUINT depth = 0;
    a_Id_List path = str2list(type, depth);
    if (!path) {
        EM_error2(0, "... during mvar import '%s.%s'...", env->class_def->c_name(), name);
        return RR_INVALID_OFFSET;
    }
    // The declarator carries the dimensions, as in "float x[]".
    Ruru_Value* value = declare(env, make_decl(path, name, depth ? empty_dims(depth) : nullptr, false, nullptr));
    // The tree is already freed here, but the value it declared lives on in the type environment.
    return value ? value->offset : RR_INVALID_OFFSET;
}

bool type_engine_import_svar(Ruru_Env* env, const char* type, const char* name, t_RRUINT is_const, void* addr)
{
    if (!env->class_def) {
        EM_error2(0, "import error: import_svar '%s' invoked between begin/end", name);
        return false;
    }
    a_Exp decl = rr_import_static_decl(type, name, addr);
    if (!decl) {
        EM_error2(0, "... during svar import '%s.%s'...", env->class_def->c_name(), name);
        return false;
    }
    // A static has no place in the object, so only success is reported, not an offset.
    return declare(env, decl) != nullptr;
}
