// The ruru operator "=>": call, unit-generator link, time advance, event
// wait or assignment, decided in that order.
#include "ruru_dl.h"
#include "ruru_errmsg.h"
#include "ruru_type_check.h"
#include "ruru_type_check_call.h"
#include "ruru_type_check_op.h"
#include "ruru_type_check_util.h"

namespace {

// A type without ugen_info counts as having no outputs, so link_ugens reports it instead of
// reading through a null pointer.
t_RRUINT outputs(Ruru_Type* t) { return t->ugen_info ? t->ugen_info->num_outs : 0; }
t_RRUINT inputs(Ruru_Type* t) { return t->ugen_info ? t->ugen_info->num_ins : 0; }

// Sound flows from left to right, so the left type needs an output and the right one an input.
// Returning the right type lets a => b => c link b to c next.
Ruru_Type* link_ugens(a_Exp lhs, a_Exp rhs)
{
    Ruru_Type *L = lhs->type, *R = rhs->type;
    if (outputs(L) == 0) {
        EM_error2(lhs->linepos, "ugen's of type '%s' have no output - cannot => to another ugen...", rr_tname(L).c_str());
        return nullptr;
    }
    if (inputs(R) == 0) {
        EM_error2(rhs->linepos, "ugen's of type '%s' have no input - cannot => from another ugen...", rr_tname(R).c_str());
        return nullptr;
    }
    return R;
}

void report_unresolved(a_Exp lhs, Ruru_Type* L, Ruru_Type* R)
{
    EM_error2(lhs->linepos, "cannot resolve operator '=>' on types '%s' and '%s'...", rr_tname(L).c_str(),
              rr_tname(R).c_str());
}

} // namespace

Ruru_Type* type_engine_check_op_ruru(Ruru_Env* env, a_Exp lhs, a_Exp rhs, a_Exp_Binary_* binary)
{
    Ruru_Type *L = lhs->type, *R = rhs->type;

    // Null is-a every object type, the function type too, but names no
    // function to call.
    if (isa(R, t_function) && !equals(R, t_null)) {
        // Without a binary node there is nowhere to record the function chosen, so it goes to a
        // local that is dropped.
        Ruru_Func* unused = nullptr;
        Ruru_Func*& chosen = binary ? binary->rr_func : unused;
        // The left side is passed as the argument list, which is why the test for several values
        // comes only after this branch.
        return rr_check_call(env, rhs, lhs, chosen, true);
    }
    if (lhs->next || rhs->next) {
        EM_error2(lhs->linepos, "multi-value (=>) operation not supported/implemented...");
        return nullptr;
    }
    if (isa(L, t_ugen) && isa(R, t_ugen)) return link_ugens(lhs, rhs);
    // Must come before the isa test, which a duration or an event would fail against a time.
    // Another time variable as target does not match here and goes on to the assignment rules.
    if ((isa(L, t_dur) || isa(L, t_event)) && isa(R, t_time) && rr_is_now(rhs)) return R;

    // An int widens to the target's kind: in 3 => float x the 3 is marked for float, and L changes
    // with it so that the isa test passes.
    if (L->xid == te_int && R->xid == te_float) lhs->cast_to = L = t_float;
    if (L->xid == te_int && R->xid == te_complex) lhs->cast_to = L = t_complex;
    if (L->xid == te_int && R->xid == te_polar) lhs->cast_to = L = t_polar;

    if (!isa(L, R)) {
        report_unresolved(lhs, L, R);
        return nullptr;
    }
    // Strings are the one kind of object that "=>" assigns; others are refused even when the types
    // fit.
    if (!isprim(L) && !isa(L, t_string)) {
        report_unresolved(lhs, L, R);
        EM_error2(lhs->linepos, "...(note: use '@=>' for object reference assignment)");
        return nullptr;
    }
    if (isa(L, t_string) && rhs->s_type == ae_exp_decl && rhs->decl.type) rhs->decl.type->ref = 1;
    // Comes after the type tests, so 1 => 2 passes on types and is refused here because 2 is not a
    // variable.
    if (rhs->s_meta != ae_meta_var) {
        EM_error2(lhs->linepos, "cannot ruru/assign '=>' on types '%s' => '%s'...", rr_tname(L).c_str(),
                  rr_tname(R).c_str());
        EM_error2(lhs->linepos, "...(reason: right-side operand is not mutable)");
        return nullptr;
    }
    // Left until last because it marks the target as an address, which should happen only when
    // nothing else can refuse the assignment.
    if (!rr_check_assign_target(ae_op_ruru, lhs, rhs, L, R)) return nullptr;
    return R;
}
