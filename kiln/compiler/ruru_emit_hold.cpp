// Holding what an expression has taken. An operand that is a reference (an
// object, array or string) stays on the operand stack, uncounted, while the
// operands after it run; when one of them may drop the reference's last
// holder (a call, a wait, an assignment, a constructor), the reference is
// made a temporary of the statement right after it is pushed, so that it
// stays counted until the instruction that uses it is done and its
// statement ends (or its shred, which releases every temporary).
#include "ruru_emit_constructs.h"
#include "ruru_instr_stack.h"
#include "ruru_special_names.h"

namespace {

bool is_ruru_family(ae_Operator op)
{
    return op == ae_op_ruru || op == ae_op_at_ruru || op == ae_op_unruru || op == ae_op_upruru ||
           op == ae_op_arrow_left || op == ae_op_arrow_right || (op >= ae_op_plus_ruru && op <= ae_op_percent_ruru);
}

enum class Drops { any_holder, frame_variables };

bool may_drop(a_Exp list, Drops what);

// A declaration that makes objects, whose constructors run (as the
// emitter's declarations decide); a reference declared is null.
bool makes_objects(const a_Exp_Decl_& decl)
{
    const bool is_ref = decl.type && decl.type->ref;
    for (a_Var_Decl_List list = decl.var_decl_list; list; list = list->next) {
        const a_Var_Decl var = list->var_decl;
        if (!isobj(var->value->type)) continue;
        if (var->array ? var->array->exp_list != nullptr : !is_ref) return true;
    }
    return false;
}

// The array sizes of a declaration's variables run before it stores.
bool sizes_may_drop(const a_Exp_Decl_& decl, Drops what)
{
    for (a_Var_Decl_List list = decl.var_decl_list; list; list = list->next) {
        const a_Var_Decl var = list->var_decl;
        if (var->array && may_drop(var->array->exp_list, what)) return true;
    }
    return false;
}

// One expression (not its `next`) may drop a holder: any holder (it calls,
// waits, stores or constructs), or only a variable of the running frame
// (it stores into one; nothing else reaches them).
bool may_drop_one(a_Exp exp, Drops what)
{
    const bool any = what == Drops::any_holder;
    switch (exp->s_type) {
    case ae_exp_binary:
        return is_ruru_family(exp->binary.op) || may_drop(exp->binary.lhs, what) || may_drop(exp->binary.rhs, what);
    case ae_exp_unary:
        if (any && (exp->unary.op == ae_op_spork || exp->unary.op == ae_op_new)) return true;
        return may_drop(exp->unary.exp, what) || (exp->unary.array && may_drop(exp->unary.array->exp_list, what));
    case ae_exp_cast: return may_drop(exp->cast.exp, what);
    case ae_exp_postfix: return may_drop(exp->postfix.exp, what);
    case ae_exp_dur: return may_drop(exp->dur.base, what) || may_drop(exp->dur.unit, what);
    case ae_exp_primary:
        switch (exp->primary.s_type) {
        case ae_primary_print: return may_drop(exp->primary.exp, what);
        case ae_primary_array: return may_drop(exp->primary.array->exp_list, what);
        case ae_primary_complex: return may_drop(exp->primary.complex->re, what);
        case ae_primary_polar: return may_drop(exp->primary.polar->mod, what);
        default: return false;
        }
    case ae_exp_array: return may_drop(exp->array.base, what) || may_drop(exp->array.indices->exp_list, what);
    case ae_exp_func_call: return any || may_drop(exp->func_call.func, what) || may_drop(exp->func_call.args, what);
    case ae_exp_dot_member: return may_drop(exp->dot_member.base, what);
    case ae_exp_if:
        return may_drop(exp->exp_if.cond, what) || may_drop(exp->exp_if.if_exp, what) ||
               may_drop(exp->exp_if.else_exp, what);
    case ae_exp_decl: return (any && makes_objects(exp->decl)) || sizes_may_drop(exp->decl, what);
    }
    return true;
}

bool may_drop(a_Exp list, Drops what)
{
    for (a_Exp e = list; e; e = e->next)
        if (may_drop_one(e, what)) return true;
    return false;
}

bool names_special(a_Exp exp)
{
    if (exp->s_type != ae_exp_primary || exp->primary.s_type != ae_primary_var) return false;
    const Ruru_Special_Names& n = rr_special_names();
    const S_Symbol s = exp->primary.var;
    return s == n.this_ || s == n.me || s == n.null || s == n.NULL_ || s == n.dac || s == n.adc ||
           s == n.bunghole || s == n.blackhole;
}

// A value the running statement already holds: made for it (a new object,
// a declared one, an array literal; the result of compiled code, which its
// return made a temporary), a literal the code holds, or a special name
// (`this`, held by its frame's call; the shred; the audio roots).
bool held_already(a_Exp exp)
{
    switch (exp->s_type) {
    case ae_exp_unary: return exp->unary.op == ae_op_new;
    case ae_exp_decl: return true;
    case ae_exp_cast: return held_already(exp->cast.exp);
    case ae_exp_func_call:
        return exp->func_call.rr_func && !(exp->func_call.rr_func->def && exp->func_call.rr_func->def->s_type == 1);
    case ae_exp_primary:
        return exp->primary.s_type == ae_primary_str || exp->primary.s_type == ae_primary_array || names_special(exp);
    default: return false;
    }
}

} // namespace

bool rr_needs_hold(a_Exp exp, a_Exp later, a_Exp then)
{
    if (exp->emit_var || !isa(rr_effective_type(exp), t_object) || held_already(exp)) return false;
    const Drops what = rr_names_frame_variable(exp) ? Drops::frame_variables : Drops::any_holder;
    return may_drop(later, what) || may_drop(then, what);
}

bool emit_engine_emit_operands(Ruru_Emitter* emit, a_Exp list, a_Exp then)
{
    for (a_Exp exp = list; exp; exp = exp->next) {
        a_Exp next = exp->next;
        exp->next = nullptr; // emitted alone: a chain's values stay while the next ones are emitted
        const bool ok = emit_engine_emit_exp(emit, exp);
        exp->next = next;
        if (!ok) return false;
        if (rr_needs_hold(exp, next, then)) emit->append(new Ruru_Instr_Keep_Temp);
    }
    return true;
}
