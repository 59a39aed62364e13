// The checks an imported definition goes through after the scan passes:
// functions take their place in the class's function table, members their
// offsets, static variables their flag, and recorded classes their parent
// and completion. Imported definitions have no bodies, so nothing else of
// a program check applies to them.
#include <cassert>
#include <set>

#include "ruru_absyn.h"
#include "ruru_dl.h"
#include "ruru_env.h"
#include "ruru_errmsg.h"
#include "ruru_scan_walk.h"
#include "ruru_vm.h"

// The checks call each other through this table, not directly: a class body reaches its functions,
// declarations and nested classes by it, so replacing an entry also changes what happens inside
// class_def.
Ruru_Import_Checks g_import_checks = {rr_import_check_func_def, rr_import_check_exp_decl, rr_import_check_class_def};

namespace {

bool at_class_top(Ruru_Env* env) { return env->class_def && env->class_scope == 0; }

// A value without an owner class must have an owner namespace, whose name is then used.
const char* owner_name(Ruru_Value* v) { return v->owner_class ? v->owner_class->c_name() : v->owner->name.c_str(); }

// Returns false in every case, so that a caller can report and fail in one return statement.
bool cannot_override(Ruru_Env* env, a_Func_Def f, Ruru_Func* parent_func, const char* why_class, const char* why)
{
    const char* name = S_name(f->name);
    std::string here = env->class_def->c_name();
    std::string there = owner_name(parent_func->value_ref);
    EM_error2(f->linepos, "function '%s.%s' resembles '%s.%s' but cannot override...", here.c_str(), name,
              there.c_str(), name);
    EM_error2(f->linepos, "...(reason: '%s.%s' is declared as '%s')", why_class, name, why);
    return false;
}

// Finds the parent's function this one overrides; false after a message.
bool find_override(Ruru_Env* env, a_Func_Def f, Ruru_Func*& overridden)
{
    // True with a null result means that nothing is overridden, and the function may take a slot
    // of its own.
    overridden = nullptr;
    Ruru_Type* parent = env->class_def->parent;
    if (!parent) return true;
    Ruru_Value* found = type_engine_find_value(parent, f->name);
    if (!found) return true;
    if (!isfunc(found->type)) {
        EM_error2(f->linepos, "function name '%s' conflicts with previously defined value...", S_name(f->name));
        EM_error2(f->linepos, "from super class '%s'...", owner_name(found));
        return false;
    }
    // Walks the parent's overloads of this name. One whose arguments do not match is passed over,
    // as it is a different function; the first that matches settles the outcome, either as the
    // override or as an error.
    for (Ruru_Func* pf = found->func_ref; pf; pf = pf->next) {
        if (!type_engine_compat_func(f, pf->def, f->linepos, false)) continue;
        std::string here = env->class_def->c_name();
        // Static on either side rules out an override. This comes before the return type test, so
        // a pair that differs in both is reported as static.
        if (pf->def->static_decl == ae_key_static)
            return cannot_override(env, f, pf, owner_name(pf->value_ref), "static");
        if (f->static_decl == ae_key_static) return cannot_override(env, f, pf, here.c_str(), "static");
        if (!equals(f->ret_type, pf->def->ret_type)) {
            std::string there = owner_name(pf->value_ref);
            EM_error2(f->linepos, "function signatures differ in return type...");
            EM_error2(f->linepos, "function '%s.%s' matches '%s.%s' but cannot override...", here.c_str(),
                      S_name(f->name), there.c_str(), S_name(f->name));
            return false;
        }
        overridden = pf;
        return true;
    }
    // The parent has the name but no overload with these arguments, so this is a further overload
    // and not an override.
    return true;
}

bool distinct_arguments(a_Func_Def f)
{
    // Comparing symbol pointers is enough, because insert_symbol returns the same symbol for equal
    // names. For arguments (a, b, a) the third insert fails and the message names argument 3.
    std::set<S_Symbol> names;
    int count = 1;
    for (a_Arg_List arg = f->arg_list; arg; arg = arg->next, count++) {
        if (names.insert(arg->var_decl->xid).second) continue;
        EM_error2(arg->linepos, "in function '%s':", S_name(f->name));
        EM_error2(arg->linepos, "argument %i '%s' is already defined in this scope", count, S_name(arg->var_decl->xid));
        return false;
    }
    return true;
}

bool check_stmt_list(Ruru_Env* env, a_Stmt_List list)
{
    for (; list; list = list->next) {
        a_Stmt s = list->stmt;
        if (!s) continue;
        // Recorded classes hold declarations only.
        if (s->s_type != ae_stmt_exp || !s->stmt_exp || s->stmt_exp->s_type != ae_exp_decl) {
            EM_error2(s->linepos, "internal error: imported class holds a statement other than a declaration");
            return false;
        }
        // One statement can chain several declarations, and the first that fails ends the whole
        // list.
        for (a_Exp e = s->stmt_exp; e; e = e->next)
            if (!g_import_checks.exp_decl(env, &e->decl)) return false;
    }
    return true;
}

} // namespace

// Needs f->rr_func and its value to exist already. Outside a class only the argument names and the
// stack depth are handled; inside one the function also gets its place in the table.
bool rr_import_check_func_def(Ruru_Env* env, a_Func_Def_* f)
{
    Ruru_Func* func = f->rr_func;
    assert(func != nullptr && func->value_ref != nullptr && "func != NULL && value != NULL");
    if (!distinct_arguments(f)) return false;
    if (env->class_def) {
        Ruru_Func* overridden = nullptr;
        if (!find_override(env, f, overridden)) return false;
        std::vector<Ruru_Func*>& table = env->curr->obj_v_table.funcs;
        if (overridden) {
            // The class's table starts as a copy of its parent's, so the overridden index already
            // exists here. With three inherited functions, overriding the one at index 1 replaces
            // table[1], while a new member function is appended at index 3. A call by index
            // therefore finds the child's version in the child's table.
            assert(overridden->vt_index < table.size() && "vt_index < obj_v_table.funcs.size()");
            func->vt_index = overridden->vt_index;
            table[func->vt_index] = func;
            func->up = overridden;
        } else if (func->is_member) {
            // The index is taken before the push, so it is that of the new entry. Static functions
            // reach neither branch and get no slot.
            func->vt_index = static_cast<t_RRUINT>(table.size());
            table.push_back(func);
        }
    }
    if (func->code) func->code->stack_depth = f->stack_depth;
    return true;
}

// Gives each declared variable its place and returns the declaration's checked type, or null after
// a message.
Ruru_Type* rr_import_check_exp_decl(Ruru_Env* env, a_Exp_Decl_* decl)
{
    for (a_Var_Decl_List list = decl->var_decl_list; list; list = list->next) {
        a_Var_Decl var = list->var_decl;
        // Only names declared directly in the class body are compared with the parent's; those in
        // inner scopes are not.
        if (at_class_top(env) && env->class_def->parent) {
            if (Ruru_Value* found = type_engine_find_value(env->class_def->parent, var->xid)) {
                EM_error2(var->linepos, "'%s' has already been defined in super class '%s'...", S_name(var->xid),
                          owner_name(found));
                return nullptr;
            }
        }
        Ruru_Value* value = var->value;
        assert(value != nullptr && value->type != nullptr && "value != NULL && type != NULL");
        const size_t bytes = rr_kind_bytes(value->type->size);
        if (value->is_member) {
            // The running offset is where this member starts, and it then moves on by the member's
            // size. Starting from 8, a 4-byte member sits at 8 and the next one at 12.
            value->offset = env->curr->offset;
            env->curr->offset += static_cast<t_RRUINT>(bytes);
        } else if (decl->is_static) {
            if (!at_class_top(env)) {
                EM_error2(decl->linepos, "static variables must be declared at class scope...");
                return nullptr;
            }
            value->is_static = true;
            // Static variables are counted in class_data_size, apart from the instance offset, so
            // they add nothing to the size of an object.
            value->offset = env->curr->class_data_size;
            env->curr->class_data_size += static_cast<t_RRUINT>(bytes);
            if (!type_engine_check_primitive(value->type) && !(decl->type && decl->type->ref)) {
                EM_error2(var->linepos, "cannot declare static non-primitive objects (yet)...");
                EM_error2(var->linepos, "...(hint: declare as ref (@) & initialize outside for now)");
                return nullptr;
            }
        }
        value->is_decl_checked = true;
    }
    return decl->ck_type;
}

// Settles the parent first, since the layout and the function table both build on it, then checks
// the body in source order, and fixes the object size last.
bool rr_import_check_class_def(Ruru_Env* env, a_Class_Def_* def)
{
    Ruru_Type* the_class = def->type;
    assert(the_class != nullptr && the_class->info != nullptr && "the_class != NULL");
    Ruru_Type* parent = t_object;
    if (def->ext && def->ext->extend_id) {
        parent = type_engine_find_type(env, def->ext->extend_id);
        if (!parent) {
            EM_error2(def->ext->linepos, "undefined super class '%s' in definition of class '%s'",
                      type_path(def->ext->extend_id), S_name(def->name->xid));
            return false;
        }
        if (type_engine_check_primitive(parent)) {
            EM_error2(def->ext->linepos, "cannot extend primitive type '%s'", parent->c_name());
            EM_error2(def->ext->linepos, "...(note: primitives types are 'int', 'float', 'time', and 'dur')");
            return false;
        }
        // An incomplete parent has no final obj_size yet, and the child's first member offset is
        // taken from it.
        if (!parent->is_complete) {
            EM_error2(def->ext->linepos, "cannot extend incomplete type '%s'", parent->c_name());
            EM_error2(def->ext->linepos, "...(note: the parent's declaration must preceed child's)");
            return false;
        }
    }
    the_class->parent = parent;
    the_class->ugen_info = parent->ugen_info;
    // Members follow the parent's data, and the table is copied by value, so overrides in this
    // class leave the parent's own table as it was.
    the_class->info->offset = parent->obj_size;
    if (parent->info) the_class->info->obj_v_table = parent->info->obj_v_table;

    bool ok = true;
    {
        // The frame lives only for this block; a failed section ends the loop, and the frame is
        // still left before the result is returned.
        Rr_Class_Frame frame(env, the_class);
        for (a_Class_Body body = def->body; body && ok; body = body->next) {
            a_Section s = body->section;
            switch (s->s_type) {
            case ae_section_func:
                // The class counts as complete just while one of its functions is checked. For the
                // other sections it is incomplete again, and it becomes complete for good only
                // after the whole body has passed.
                the_class->is_complete = true;
                ok = g_import_checks.func_def(env, s->func_def);
                the_class->is_complete = false;
                break;
            case ae_section_class: ok = g_import_checks.class_def(env, s->class_def); break;
            case ae_section_stmt:
                // Any non-empty statement section marks the class as having a constructor, even
                // when it holds nothing but declarations.
                if (s->stmt_list) the_class->has_constructor = true;
                ok = check_stmt_list(env, s->stmt_list);
                break;
            }
        }
    }
    if (!ok) return false;
    // By now the offset lies past the last member and includes the parent's part: 8 inherited
    // bytes and one 4-byte member give 12.
    the_class->obj_size = the_class->info->offset;
    the_class->is_complete = true;
    return true;
}
