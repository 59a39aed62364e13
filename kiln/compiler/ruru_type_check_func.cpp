// The check of a function definition: overriding and the class's function
// table, parameters, body.
#include <cassert>

#include "ruru_errmsg.h"
#include "ruru_scan_walk.h"
#include "ruru_type_check.h"
#include "ruru_type_check_util.h"
#include "ruru_vm.h"

namespace {

// Holds one function definition while it is checked. type_engine_check_func_def fills it, then
// runs inherited_name, code_matches_kind, place_in_table and parameters_and_body in that order,
// stopping at the first that returns false. A step that fails has already printed its error. What
// place_in_table wrote stays in the class's table even if the body is refused later.
struct Func_Check {
    Ruru_Env* env;
    a_Func_Def f;
    Ruru_Func* func;
    // Text of f->name for messages; the lookup in the parent uses f->name itself.
    const char* name;

    bool inherited_name(Ruru_Value*& found);
    bool code_matches_kind();
    bool place_in_table(Ruru_Value* overridden);
    bool parameters_and_body();
};

// The same-named value in the parent class or its ancestors; a value that
// is not a function there cannot be overridden.
bool Func_Check::inherited_name(Ruru_Value*& found)
{
    // Null means there is nothing to override. It stays null outside a class and in a class
    // without a parent.
    found = nullptr;
    if (!env->class_def || !env->class_def->parent) return true;
    found = type_engine_find_value(env->class_def->parent, f->name);
    // A function found here shares the name but perhaps not the signature; place_in_table looks
    // for the matching overload.
    if (!found || isfunc(found->type)) return true;
    EM_error2(f->linepos, "function name '%s' conflicts with previously defined value...", name);
    EM_error2(f->linepos, "from super class '%s'...", rr_owner_name(found).c_str());
    return false;
}

bool Func_Check::code_matches_kind()
{
    // A body is required of an ordinary function and refused for a 'pure' one or for one in an
    // interface.
    const bool is_pure = f->static_decl == ae_key_abstract;
    if (is_pure && !env->class_def) {
        EM_error2(f->linepos, "non-class function cannot be declared as 'pure'...");
        EM_error2(f->linepos, "...at function '%s'", name);
        return false;
    }
    // With s_type 0 the body is the parsed statement in f->code; otherwise it is the pointer in
    // dl_func_ptr.
    const bool has_code = f->s_type == 0 ? f->code != nullptr : f->dl_func_ptr != nullptr;
    const bool in_iface = env->class_def && env->class_def->def && env->class_def->def->iface;
    if (in_iface && has_code) {
        EM_error2(f->linepos, "interface function signatures cannot contain code...");
        EM_error2(f->linepos, "...at function '%s'", name);
        return false;
    }
    if (is_pure && has_code) {
        EM_error2(f->linepos, "'pure' function signatures cannot contain code...");
        EM_error2(f->linepos, "...at function '%s'", name);
        return false;
    }
    if (!has_code && !is_pure && !in_iface) {
        EM_error2(f->linepos, "function declaration must contain code...");
        EM_error2(f->linepos, "(unless in interface, or is declared 'pure')");
        EM_error2(f->linepos, "...at function '%s'", name);
        return false;
    }
    return true;
}

// An override takes the parent function's slot; any other member function
// gets a new slot at the end of the class's table.
bool Func_Check::place_in_table(Ruru_Value* overridden)
{
    Ruru_Obj_VTable& table = env->curr->obj_v_table;
    Ruru_Func* parent_func = nullptr;
    if (overridden) {
        // The functions sharing this name are linked through next; the first whose signature is
        // compatible is taken as the one to override.
        for (Ruru_Func* candidate = overridden->func_ref; candidate; candidate = candidate->next)
            if (type_engine_compat_func(f, candidate->def, f->linepos, false)) {
                parent_func = candidate;
                break;
            }
    }
    // If the parent has the name but no compatible signature, this block is skipped and the
    // function gets a slot of its own, as an overload.
    if (parent_func) {
        const std::string this_class = rr_tname(env->class_def);
        const std::string parent_class = rr_owner_name(parent_func->value_ref);
        const char* reason_class = nullptr;
        const char* reason = nullptr;
        // The parent is tested first, so when both functions are static the message blames the
        // parent's class.
        if (parent_func->def->static_decl == ae_key_static) {
            reason_class = parent_class.c_str();
            reason = "static";
        } else if (f->static_decl == ae_key_static) {
            reason_class = this_class.c_str();
            reason = "static";
        } else if (f->static_decl == ae_key_abstract) {
            reason_class = this_class.c_str();
            reason = "pure";
        }
        if (reason) {
            EM_error2(f->linepos, "function '%s.%s' resembles '%s.%s' but cannot override...", this_class.c_str(),
                      name, parent_class.c_str(), name);
            EM_error2(f->linepos, "...(reason: '%s.%s' is declared as '%s')", reason_class, name, reason);
            return false;
        }
        // The return types must be equal. The match above was on a compatible signature and does
        // not settle this.
        if (!equals(f->ret_type, parent_func->def->ret_type)) {
            EM_error2(f->linepos, "function signatures differ in return type...");
            EM_error2(f->linepos, "function '%s.%s' matches '%s.%s' but cannot override...", this_class.c_str(), name,
                      parent_class.c_str(), name);
            return false;
        }
        // The parent's entries must already be in this class's table, or its index would lie past
        // the end. Overriding the function in slot 3 replaces entry 3 and leaves the table's size
        // alone.
        assert(parent_func->vt_index < table.funcs.size() && "func->vt_index < nspc->obj_v_table.funcs.size()");
        func->vt_index = parent_func->vt_index;
        table.funcs[func->vt_index] = func;
        return true;
    }
    if (func->is_member) {
        // The size is read before the push, so it is the index of the new entry: a table of 5
        // gives vt_index 5 and then holds 6.
        func->vt_index = static_cast<t_RRUINT>(table.funcs.size());
        table.funcs.push_back(func);
    }
    return true;
}

// Expects the caller to have pushed a fresh scope on env->curr->value; the parameters are added to
// it first, so that the body can refer to them.
bool Func_Check::parameters_and_body()
{
    Ruru_Namespace* curr = env->curr;
    int count = 1;
    for (a_Arg_List arg = f->arg_list; arg; arg = arg->next, count++) {
        a_Var_Decl var = arg->var_decl;
        assert(arg->type != nullptr && var->value != nullptr && "arg_list->type && arg_list->var_decl->value");
        // The lookup comes before the add, so the later of two equal names is refused: for (int a,
        // int a) the message names argument 2, as count starts at 1.
        if (curr->value.lookup(var->xid, 0)) {
            EM_error2(arg->linepos, "in function '%s':", name);
            EM_error2(arg->linepos, "argument %i '%s' is already defined in this scope", count, S_name(var->xid));
            return false;
        }
        curr->value.add(var->xid, var->value);
    }
    // A function without a statement body, such as a 'pure' or interface one, passes with its
    // parameters checked. The depth frame lives just as long as the body's check.
    if (f->code) {
        Ruru_Depth_Frame depth(env);
        if (!type_engine_check_stmt_list(env, f->code->stmt_code.stmt_list)) {
            EM_error2(0, "...in function '%s'", name);
            return false;
        }
    }
    if (f->s_type == 1 && func->code) func->code->stack_depth = f->stack_depth;
    return true;
}

} // namespace

// env->func doubles as the guard against nesting: it must be null on entry, and it is set just
// while the parameters and body are checked.
bool type_engine_check_func_def(Ruru_Env* env, a_Func_Def f)
{
    if (env->func) {
        EM_error2(f->linepos, "nested function definitions are not (yet) allowed");
        return false;
    }
    Ruru_Func* func = f->rr_func;
    assert(func != nullptr && func->value_ref != nullptr && "func != NULL && value != NULL");
    Func_Check check{env, f, func, S_name(f->name)};

    Ruru_Value* overridden = nullptr;
    if (!check.inherited_name(overridden)) return false;
    // Points at the head of the parent's chain of same-named functions, which need not be the
    // overload that place_in_table picks.
    if (overridden) func->up = overridden->func_ref;
    if (!check.code_matches_kind() || !check.place_in_table(overridden)) return false;

    env->func = func;
    env->curr->value.push();
    // The result is kept rather than returned at once, so that the scope is popped and env->func
    // cleared after a failure too. Otherwise the next definition would be refused as nested.
    const bool ok = check.parameters_and_body();
    env->curr->value.pop();
    env->func = nullptr;
    return ok;
}
