// Function calls and the choice among overloads.
#include <vector>

#include "ruru_errmsg.h"
#include "ruru_type_check.h"
#include "ruru_type_check_call.h"
#include "ruru_type_check_util.h"

namespace {

// Whether the arguments fit the candidate's parameters one to one. With
// `convert`, an int argument also fits a float parameter and is marked for
// conversion; a candidate that does not fit leaves no marks behind.
bool fits(Ruru_Func* candidate, a_Exp args, bool convert)
{
    std::vector<a_Exp> marked;
    a_Arg_List param = candidate->def ? candidate->def->arg_list : nullptr;
    a_Exp arg = args;
    bool ok = true;
    for (; arg && param && ok; arg = arg->next, param = param->next) {
        if (isa(arg->type, param->type)) continue;
        if (convert && equals(arg->type, t_int) && equals(param->type, t_float)) {
            arg->cast_to = t_float;
            marked.push_back(arg);
            continue;
        }
        ok = false;
    }
    if (ok && !arg && !param) return true;
    for (a_Exp e : marked) e->cast_to = nullptr;
    return false;
}

// The same-named functions of the parent class that the chain's first
// function overrides or hides.
Ruru_Func* parent_chain(Ruru_Func* first)
{
    if (first->up) return first->up;
    Ruru_Value* v = first->value_ref;
    if (!v || !v->owner_class || !v->owner_class->parent || !first->def) return nullptr;
    Ruru_Value* inherited = type_engine_find_value(v->owner_class->parent, first->def->name);
    return inherited && isfunc(inherited->type) ? inherited->func_ref : nullptr;
}

Ruru_Func* choose(Ruru_Func* head, a_Exp args, bool convert)
{
    for (Ruru_Func* first = head; first; first = parent_chain(first))
        for (Ruru_Func* candidate = first; candidate; candidate = candidate->next)
            if (fits(candidate, args, convert)) return candidate;
    return nullptr;
}

void report_mismatch(Ruru_Env* env, a_Exp callee)
{
    const int line = callee->linepos;
    if (callee->s_type == ae_exp_primary && callee->primary.s_type == ae_primary_var) {
        EM_error2(line, "argument type(s) do not match:");
        EM_error2(line, "... for function '%s(...)' ...", S_name(callee->primary.var));
    } else if (callee->s_type == ae_exp_dot_member) {
        const std::string text = type_engine_print_exp_dot_member(env, &callee->dot_member);
        EM_error2(line, "arguments type(s) do not match:");
        EM_error2(line, "... for function '%s(...)' ...", text.c_str());
    } else {
        EM_error2(line, "argument type(s) do not match for function ...");
    }
    EM_error2(line, "...(please check the argument types)");
}

// Makes the callee name exactly the chosen overload.
bool rename_callee(Ruru_Env* env, a_Exp callee, Ruru_Func* chosen)
{
    S_Symbol own_name = insert_symbol(chosen->name.c_str());
    if (callee->s_type == ae_exp_dot_member) {
        callee->dot_member.xid = own_name;
        return true;
    }
    if (callee->s_type != ae_exp_primary || callee->primary.s_type != ae_primary_var) {
        // Only names and members resolve to one function at compile time;
        // a function chosen at run time (a conditional of functions) has
        // no overload to name.
        EM_error2(callee->linepos, "cannot call a function chosen at run time...");
        return false;
    }
    Ruru_Type* before = callee->type;
    callee->primary.var = own_name;
    Ruru_Type* after = rr_check_callee(env, callee);
    if (!after) return false;
    if (!equals(after, before)) {
        EM_error2(callee->linepos, "internal error: function type different on second check...");
        return false;
    }
    return true;
}

} // namespace

Ruru_Type* rr_check_call(Ruru_Env* env, a_Exp callee, a_Exp args, Ruru_Func*& chosen, bool typed)
{
    Ruru_Type* callee_type = typed ? callee->type : rr_check_callee(env, callee);
    if (!callee_type) return nullptr;
    // Null is-a the function type but names no function.
    Ruru_Func* head = isa(callee_type, t_function) ? callee_type->func : nullptr;
    if (!head) {
        EM_error2(callee->linepos, "function call using a non-function value");
        return nullptr;
    }
    if (args && !typed && !type_engine_check_exp(env, args)) return nullptr;
    // The empty "()" counts as no arguments.
    if (args && equals(args->type, t_void)) args = nullptr;

    Ruru_Func* found = choose(head, args, false);
    if (!found) found = choose(head, args, true);
    if (!found) {
        report_mismatch(env, callee);
        return nullptr;
    }
    if (!rename_callee(env, callee, found)) return nullptr;
    chosen = found;
    return found->def->ret_type;
}

// Every message of a call is reported at the callee's line.
Ruru_Type* type_engine_check_exp_func_call(Ruru_Env* env, a_Exp callee, a_Exp args, Ruru_Func*& chosen, int)
{
    return rr_check_call(env, callee, args, chosen, false);
}
