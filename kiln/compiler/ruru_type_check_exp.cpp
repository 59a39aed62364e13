// The expression dispatcher, identifiers and the special names.
#include <cassert>

#include "ruru_errmsg.h"
#include "ruru_special_names.h"
#include "ruru_type_check.h"
#include "ruru_type_check_call.h"
#include "ruru_type_check_util.h"
#include "ruru_ugen.h"

namespace {

// The expression being typed as a call's function, the one place where a
// function-typed value is accepted.
a_Exp g_callee = nullptr;
// The element list of the print form being typed: a plain function named
// there prints as its reference with its type's name.
a_Exp g_printed = nullptr;

// A function outside every class named by itself: pushed as a plain
// reference, it carries no object and nothing is called.
bool is_printed_plain_function(a_Exp e)
{
    bool listed = false;
    for (a_Exp p = g_printed; p && !listed; p = p->next) listed = p == e;
    if (!listed || e->s_type != ae_exp_primary || e->primary.s_type != ae_primary_var) return false;
    const Ruru_Value* v = e->primary.value;
    return v && v->func_ref && !v->owner_class && !v->func_ref->is_member;
}

Ruru_Type* check_binary(Ruru_Env* env, a_Exp_Binary_* binary)
{
    // Both sides are typed, so that errors in each are reported. A function
    // on the right of => is called.
    Ruru_Type* left = type_engine_check_exp(env, binary->lhs);
    Ruru_Type* right = binary->op == ae_op_ruru ? rr_check_callee(env, binary->rhs)
                                                : type_engine_check_exp(env, binary->rhs);
    if (!left || !right) return nullptr;
    Ruru_Type* result = nullptr;
    for (a_Exp r = binary->rhs; r; r = r->next) {
        result = type_engine_check_op(env, binary->op, binary->lhs, r, binary);
        if (!result) return nullptr;
    }
    return result;
}

Ruru_Type* check_call(Ruru_Env* env, a_Exp_Func_Call_* call)
{
    Ruru_Type* t = type_engine_check_exp_func_call(env, call->func, call->args, call->rr_func, call->linepos);
    call->ret_type = t;
    return t;
}

Ruru_Type* check_one(Ruru_Env* env, a_Exp e)
{
    switch (e->s_type) {
    case ae_exp_binary: return check_binary(env, &e->binary);
    case ae_exp_unary: return type_engine_check_exp_unary(env, &e->unary);
    case ae_exp_cast: return type_engine_check_exp_cast(env, &e->cast);
    case ae_exp_postfix: return type_engine_check_exp_postfix(env, &e->postfix);
    case ae_exp_dur: return type_engine_check_exp_dur(env, &e->dur);
    case ae_exp_primary: return type_engine_check_exp_primary(env, &e->primary);
    case ae_exp_array: return type_engine_check_exp_array(env, &e->array);
    case ae_exp_func_call: return check_call(env, &e->func_call);
    case ae_exp_dot_member: return type_engine_check_exp_dot_member(env, &e->dot_member);
    case ae_exp_if: return type_engine_check_exp_if(env, &e->exp_if);
    case ae_exp_decl: return type_engine_check_exp_decl(env, &e->decl);
    }
    EM_error2(e->linepos, "internal compiler error - no expression type '%i'...", static_cast<int>(e->s_type));
    return nullptr;
}

// The names that always mean the special objects; null when `sym` is
// none of them. Sets `handled` when it is one (a failure is then final).
Ruru_Type* special_name(Ruru_Env* env, a_Exp_Primary_* p, S_Symbol sym, bool& handled)
{
    const Ruru_Special_Names& names = rr_special_names();
    handled = true;
    a_Exp self = p->self;
    if (sym == names.this_) {
        self->s_meta = ae_meta_value;
        if (!env->class_def) {
            EM_error2(p->linepos, "keyword 'this' can be used only inside class definition...");
            return nullptr;
        }
        if (env->func && !env->func->is_member) {
            EM_error2(p->linepos, "keyword 'this' cannot be used inside static functions...");
            return nullptr;
        }
        return env->class_def;
    }
    Ruru_Type* t = nullptr;
    if (sym == names.now) {
        self->s_meta = ae_meta_var;
        return t_time;
    }
    if (sym == names.me) {
        t = t_shred;
    } else if (sym == names.dac || sym == names.adc) {
        t = sym == names.dac ? g_t_dac : g_t_adc;
        if (!t) {
            // The unit-generator library has not registered the audio roots.
            EM_error2(p->linepos, "undefined variable '%s'...", S_name(sym));
            self->s_meta = ae_meta_value;
            return nullptr;
        }
    } else if (sym == names.blackhole) {
        t = t_ugen;
    } else if (sym == names.null || sym == names.NULL_) {
        t = t_null;
    } else {
        handled = false;
        return nullptr;
    }
    self->s_meta = ae_meta_value;
    return t;
}

Ruru_Type* check_identifier(Ruru_Env* env, a_Exp_Primary_* p)
{
    const char* name = S_name(p->var);
    bool special = false;
    Ruru_Type* t = special_name(env, p, p->var, special);
    if (special) return t;

    Ruru_Value* v = type_engine_find_value(env, p->var, 0);
    bool climbed = false;
    if (!v && env->class_def && env->class_def->parent) {
        v = type_engine_find_value(env->class_def->parent, p->var);
        climbed = v != nullptr;
    }
    if (!v) {
        v = type_engine_find_value(env, p->var, 1, p->linepos);
        climbed = v != nullptr;
    }
    if (!v) {
        if (env->class_def)
            EM_error2(p->linepos, "undefined variable/member '%s' in class/namespace '%s'...", name,
                      env->class_def->name.c_str());
        else
            EM_error2(p->linepos, "undefined variable '%s'...", name);
        return nullptr;
    }
    if (climbed && env->class_def && env->func && env->func->def->static_decl == ae_key_static && v->is_member &&
        !v->is_static) {
        EM_error2(p->linepos, "non-static member '%s' used from static function...", name);
        return nullptr;
    }
    // A class defined inside another has no instance of the enclosing
    // class: only that class's statics are reachable from it.
    if (v->is_member && v->owner_class && env->class_def && !isa(env->class_def, v->owner_class)) {
        EM_error2(p->linepos, "non-static member '%s' of enclosing class '%s' used from nested class '%s'...", name,
                  v->owner_class->c_name(), env->class_def->c_name());
        return nullptr;
    }
    if (!v->is_decl_checked) {
        EM_error2(p->linepos, "variable/member '%s' is used before declaration...", name);
        return nullptr;
    }
    p->value = v;
    // A constant (a built-in value, a class or function name) and `maybe`
    // have no storage a program may write: the emitter produces their
    // values itself, so they are values, never the target of a store.
    if (v->is_const || p->var == rr_special_names().maybe) p->self->s_meta = ae_meta_value;
    return v->type;
}

} // namespace

namespace {

// The expression list whose every value its statement pops (an expression
// statement, a for loop's step), while it is checked.
a_Exp g_popped = nullptr;

// A print form of several values leaves all of them on the stack while its
// type is its first value's: only a statement that pops them all may hold
// it; as an operand, the operator would take the last value for the first.
bool several_values_popped(a_Exp_Primary_* p)
{
    if (!p->exp || !p->exp->next) return true;
    for (a_Exp e = g_popped; e; e = e->next)
        if (e->s_type == ae_exp_primary && &e->primary == p) return true;
    return false;
}

// A print form that its statement pops: its value (its first element's) is
// never used, whatever its type.
bool is_popped_print(a_Exp e)
{
    if (e->s_type != ae_exp_primary || e->primary.s_type != ae_primary_print) return false;
    for (a_Exp p = g_popped; p; p = p->next)
        if (p == e) return true;
    return false;
}

// Types `exp` with `mark` naming it meanwhile (nested checks restore it).
Ruru_Type* check_marked(a_Exp& mark, Ruru_Env* env, a_Exp exp)
{
    a_Exp outer = mark;
    mark = exp;
    Ruru_Type* t = type_engine_check_exp(env, exp);
    mark = outer;
    return t;
}

} // namespace

Ruru_Type* type_engine_check_popped_exp(Ruru_Env* env, a_Exp exp) { return check_marked(g_popped, env, exp); }

Ruru_Type* type_engine_check_exp(Ruru_Env* env, a_Exp exp)
{
    exp->group_size = 0;
    for (a_Exp e = exp; e; e = e->next) {
        e->type = nullptr;
        exp->group_size++;
        e->type = check_one(env, e);
        if (!e->type) return nullptr;
        if (e != g_callee && e->type->xid == te_function && !is_printed_plain_function(e) && !is_popped_print(e)) {
            EM_error2(e->linepos, "cannot use a function as a value (only calls are supported)...");
            e->type = nullptr;
            return nullptr;
        }
    }
    return exp->type;
}

Ruru_Type* rr_check_callee(Ruru_Env* env, a_Exp callee) { return check_marked(g_callee, env, callee); }

Ruru_Type* type_engine_check_exp_primary(Ruru_Env* env, a_Exp_Primary_* p)
{
    switch (p->s_type) {
    case ae_primary_var: return check_identifier(env, p);
    case ae_primary_num: return t_int;
    case ae_primary_float: return t_float;
    case ae_primary_nil: return t_void;
    case ae_primary_str: return escape_str(p->str, p->linepos) ? t_string : nullptr;
    case ae_primary_array: return type_engine_check_exp_array_lit(env, p);
    case ae_primary_complex: return type_engine_check_exp_complex_lit(env, p);
    case ae_primary_polar: return type_engine_check_exp_polar_lit(env, p);
    case ae_primary_print:
        // Any element, not only the first: the scan passes never enter a
        // declaration inside the print form.
        for (a_Exp e = p->exp; e; e = e->next)
            if (e->s_type == ae_exp_decl) {
                EM_error2(p->linepos, "cannot use <<< >>> on variable declarations...");
                return nullptr;
            }
        if (!several_values_popped(p)) {
            EM_error2(p->linepos, "cannot use <<< >>> of several values as a value...");
            return nullptr;
        }
        return p->exp ? check_marked(g_printed, env, p->exp) : t_void;
    }
    EM_error2(p->linepos, "internal error - unrecognized primary type '%i'...", static_cast<int>(p->s_type));
    return nullptr;
}
