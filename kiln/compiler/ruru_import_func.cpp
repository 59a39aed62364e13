// Native member and static functions registered straight from their
// records: the function, its value, its type and its overload link are made
// here, with the same names, order and links the scan passes and the check
// would give them, without a declaration tree to resolve and scan. What the
// function keeps is its signature (the definition record with its
// parameters), which calls and overrides compare against.
//
// Only a well-formed record is taken: any record the passes would reject
// (an unknown, dotted or deprecated type, a reserved name, a clash with
// another value, a signature that cannot override or overload) is left to
// the full route, before anything is changed, so that it reports exactly
// as it always has.
#include <cstring>
#include <string>

#include "ruru_absyn.h"
#include "ruru_dl.h"
#include "ruru_env.h"
#include "ruru_import_func.h"
#include "ruru_scan.h"
#include "ruru_vm.h"

namespace {

// Removes trailing "[]" pairs from the first `end` characters, as str2list
// does; returns how many there were.
t_RRUINT strip_dims(const std::string& text, size_t& end)
{
    t_RRUINT depth = 0;
    end = text.size();
    while (end >= 3 && text.compare(end - 2, 2, "[]") == 0) {
        end -= 2;
        depth++;
    }
    return depth;
}

// The type a record's text names when it is one plain name visible from
// here, with its array depth; null for anything else.
Ruru_Type* plain_type(Ruru_Env* env, const std::string& text, t_RRUINT& depth)
{
    size_t end = 0;
    depth = strip_dims(text, end);
    char name[64];
    if (end == 0 || end >= sizeof name) return nullptr;
    for (size_t i = 0; i < end; i++) {
        const char c = text[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (c != '_' && !letter && !(c >= '0' && c <= '9')) return nullptr;
    }
    std::memcpy(name, text.data(), end);
    name[end] = '\0';
    return env->curr->lookup_type(insert_symbol(name), 1);
}

struct Param {
    Ruru_Type* type; // element type when `depth` is set
    t_RRUINT depth;
    S_Symbol name;   // as written, "[]" included
};

struct Direct_Func {
    Direct_Func(Ruru_Env* e, Ruru_DL_Func* f, bool s) : env(e), fun(f), is_static(s) {}

    Ruru_Env* env;
    Ruru_DL_Func* fun;
    bool is_static;

    S_Symbol name = nullptr;
    Ruru_Type* ret = nullptr;
    t_RRUINT ret_depth = 0;
    std::vector<Param> params;
    Ruru_Value* overload = nullptr;
    Ruru_Value* overridden = nullptr;

    bool read_signature();
    bool names_free() const;
    a_Func_Def make_def();
    bool fits(a_Func_Def f, Ruru_Func*& parent_func) const;
    Ruru_Func* make_func(a_Func_Def f);
    void enter(a_Func_Def f, Ruru_Func* func, Ruru_Func* parent_func);
};

// The name, return type and parameters, each a plain name the passes would
// accept.
bool Direct_Func::read_signature()
{
    if (env->func || !env->class_def) return false;
    name = insert_symbol(fun->name.c_str());
    if (type_engine_is_reserved(env, name)) return false;
    ret = plain_type(env, fun->type, ret_depth);
    if (!ret) return false;
    params.reserve(fun->args.size());
    for (const Ruru_DL_Value& arg : fun->args) {
        Param p{};
        p.type = plain_type(env, arg.type, p.depth);
        if (!p.type || p.type->size == 0) return false;
        size_t end = 0;
        const t_RRUINT name_depth = strip_dims(arg.name, end);
        if (p.depth && name_depth) return false;
        if (name_depth) p.depth = name_depth;
        p.name = insert_symbol(arg.name.c_str());
        if (type_engine_is_reserved(env, p.name)) return false;
        params.push_back(p);
    }
    return true;
}

// No value of the name here or in the parent classes but functions, no
// parameter named twice, and code only outside an interface.
bool Direct_Func::names_free() const
{
    for (size_t i = 0; i < params.size(); i++)
        for (size_t j = 0; j < i; j++)
            if (params[i].name == params[j].name) return false;
    if (overload && (!isfunc(overload->type) || !overload->func_ref)) return false;
    if (overridden && !isfunc(overridden->type)) return false;
    a_Class_Def_* def = env->class_def->def;
    return !(def && def->iface && fun->addr);
}

a_Func_Def Direct_Func::make_def()
{
    // Array types are made in the passes' order: the return type's, then
    // the parameters'.
    Ruru_Type* ret_type = ret_depth ? new_array_type(env, t_array, ret_depth, ret, env->curr) : ret;
    a_Arg_List args = nullptr;
    a_Arg_List* tail = &args;
    for (const Param& p : params) {
        *tail = new_arg_list(nullptr, new_var_decl(p.name, nullptr, 0), nullptr, 0);
        (*tail)->type = p.depth ? new_array_type(env, t_array, p.depth, p.type, env->curr) : p.type;
        tail = &(*tail)->next;
    }
    a_Func_Def f = new_func_def(ae_key_func, is_static ? ae_key_static : ae_key_instance, nullptr, name, args,
                                nullptr, 0);
    f->s_type = 1;
    f->dl_func_ptr = fun->addr;
    rr_assign_ref(f->ret_type, ret_type);
    return f;
}

// An overload returns what the first function returns; `parent_func` is
// the parent's function this one takes the slot of, if any. False when the
// passes would refuse the overload or the override.
bool Direct_Func::fits(a_Func_Def f, Ruru_Func*& parent_func) const
{
    parent_func = nullptr;
    if (overload && !equals(f->ret_type, overload->func_ref->def->ret_type)) return false;
    if (!overridden) return true;
    for (Ruru_Func* candidate = overridden->func_ref; candidate; candidate = candidate->next)
        if (type_engine_compat_func(f, candidate->def, 0, false)) {
            parent_func = candidate;
            break;
        }
    if (!parent_func) return true;
    if (parent_func->def->static_decl == ae_key_static || f->static_decl == ae_key_static) return false;
    return equals(f->ret_type, parent_func->def->ret_type);
}

Ruru_Func* Direct_Func::make_func(a_Func_Def f)
{
    Ruru_Namespace* curr = env->curr;
    std::string full = fun->name;
    if (overload) {
        overload->func_num_overloads++;
        full += "@" + std::to_string(overload->func_num_overloads) + "@" + curr->name;
    } else {
        full += "@0@" + curr->name;
    }

    Ruru_Context* ctx = env->context;
    Ruru_Func* func = ctx->new_Ruru_Func();
    func->name = full;
    func->def = f;
    func->is_member = !is_static;
    func->code = new Ruru_VM_Code;
    func->code->add_ref();
    func->code->need_this = func->is_member;
    func->code->native_func = fun->addr;

    Ruru_Type* type = rr_new_function_type(ctx, func);

    Ruru_Value* value = ctx->new_Ruru_Value(type, full);
    value->is_const = true;
    value->owner = curr;
    value->owner_class = env->class_def;
    value->is_member = func->is_member;
    value->is_context_global = false;
    rr_assign_ref(value->func_ref, func);
    func->value_ref = value;
    f->rr_func = func;

    t_RRUINT depth = func->is_member ? sz_WORD : 0;
    for (a_Arg_List arg = f->arg_list; arg; arg = arg->next) {
        Ruru_Value* v = ctx->new_Ruru_Value(arg->type, S_name(arg->var_decl->xid));
        v->owner = curr;
        v->is_member = false;
        v->owner_class = nullptr;
        v->offset = depth;
        depth += static_cast<t_RRUINT>(rr_kind_bytes(arg->type->size));
        arg->var_decl->value = v;
        // The passes leave each parameter held by the scopes they closed:
        // it lives as long as the type system.
        v->add_ref();
    }
    f->stack_depth = depth;
    func->code->stack_depth = depth;
    return func;
}

// Into the class's scopes, the overload chain and the function table.
void Direct_Func::enter(a_Func_Def f, Ruru_Func* func, Ruru_Func* parent_func)
{
    rr_enter_function(env, f, func, overload);
    Ruru_Namespace* curr = env->curr;

    if (overridden) func->up = overridden->func_ref;
    Ruru_Obj_VTable& table = curr->obj_v_table;
    if (parent_func) {
        func->vt_index = parent_func->vt_index;
        table.funcs[func->vt_index] = func;
    } else if (func->is_member) {
        func->vt_index = static_cast<t_RRUINT>(table.funcs.size());
        table.funcs.push_back(func);
    }
}

} // namespace

a_Func_Def_* rr_import_func_direct(Ruru_Env* env, Ruru_DL_Func* fun, bool is_static)
{
    Direct_Func d(env, fun, is_static);
    if (!d.read_signature()) return nullptr;
    d.overload = env->curr->lookup_value(d.name, 0);
    if (env->class_def->parent) d.overridden = type_engine_find_value(env->class_def->parent, d.name);
    if (!d.names_free()) return nullptr;

    a_Func_Def f = d.make_def();
    Ruru_Func* parent_func = nullptr;
    if (!d.fits(f, parent_func)) {
        rr_assign_ref(f->ret_type, static_cast<Ruru_Type*>(nullptr));
        delete_func_def(f);
        return nullptr;
    }
    d.enter(f, d.make_func(f), parent_func);
    return f;
}
