// Prefix operators with "new" and "spork ~", postfix operators, durations,
// casts and the conditional expression.
#include "ruru_errmsg.h"
#include "ruru_type_check.h"
#include "ruru_type_check_util.h"

namespace {

// Type-checks the prefix, postfix, duration, cast and conditional expressions of the syntax tree.
// Each checker runs type_engine_check_exp on its operands, tests the types it gets back and
// returns the type of the whole expression, or null when the check fails. The unary checker hands
// 'new' to check_new, which resolves a type name instead of an operand. Along the way the checkers
// leave marks on the tree: emit_var on operands that are written, is_downcast on casts and s_meta
// on conditionals.
bool is_number(Ruru_Type* t) { return isa(t, t_int) || isa(t, t_float); }

Ruru_Type* check_new(Ruru_Env* env, a_Exp_Unary_* unary)
{
    const int line = unary->linepos;
    Ruru_Type* t = type_engine_find_type(env, unary->type->xid);
    if (!t) {
        EM_error2(line, "... in 'new' expression ...");
        return nullptr;
    }
    if (a_Array_Sub sub = unary->array) {
        if (!verify_array(sub)) return nullptr;
        if (!sub->exp_list) {
            EM_error2(line, "cannot use empty [] with 'new'...");
            return nullptr;
        }
        if (!type_engine_check_exp(env, sub->exp_list)) return nullptr;
        for (a_Exp size = sub->exp_list; size; size = size->next)
            if (!isa(size->type, t_int)) {
                EM_error2(size->linepos, "incompatible array subscript type '%s'...", size->type->name.c_str());
                return nullptr;
            }
        // From here t is the array type and no longer the element type, so 'new int[4]' gets past
        // the primitive test below while a plain 'new int' is refused there.
        t = new_array_type(env, t_array, sub->depth, t, env->curr);
    }
    if (isa(t, t_int) || isa(t, t_float) || isa(t, t_dur) || isa(t, t_time)) {
        EM_error2(line, "cannot instantiate/(new) primitive type '%s'...", t->c_name());
        EM_error2(line, "...(primitive types: 'int', 'float', 'time', 'dur')");
        return nullptr;
    }
    // With an array the '@' is accepted, since the object made is then the array and not a single
    // reference.
    if (unary->type->ref && !unary->array) {
        EM_error2(line, "cannot instantiate/(new) single object references (@)...");
        return nullptr;
    }
    return t;
}

} // namespace

Ruru_Type* type_engine_check_exp_unary(Ruru_Env* env, a_Exp_Unary_* unary)
{
    Ruru_Type* t = nullptr;
    // 'new' names a type and may come without an operand, so t can still be null in the switch;
    // rr_tname prints such a type as '[null]' in the closing message.
    if (unary->exp) {
        t = type_engine_check_exp(env, unary->exp);
        if (!t) return nullptr;
    }
    switch (unary->op) {
    case ae_op_minus:
        if (is_number(t)) return t;
        break;
    case ae_op_tilda:
    case ae_op_exclamation:
        if (isa(t, t_int)) return t;
        break;
    case ae_op_plusplus:
    case ae_op_minusminus:
        if (!unary->exp || unary->exp->s_meta != ae_meta_var) {
            EM_error2(unary->linepos, "prefix unary operator '%s' cannot be used on non-mutable data-types...",
                      op2str(unary->op));
            return nullptr;
        }
        // The operator writes its result back, so the operand has to be produced as an address and
        // not as a plain value.
        rr_mark_emit_var(unary->exp);
        if (is_number(t)) return t;
        break;
    // The call itself was checked above, yet its return type is dropped: the expression has type
    // t_shred whatever the function returns.
    case ae_op_spork:
        if (unary->exp && unary->exp->s_type == ae_exp_func_call) return t_shred;
        EM_error2(unary->linepos, "only function calls can be sporked...");
        return nullptr;
    case ae_op_new: return check_new(env, unary);
    default: break;
    }
    EM_error2(unary->linepos, "no suitable resolution for prefix unary operator '%s' on type '%s...", op2str(unary->op),
              rr_tname(t).c_str());
    return nullptr;
}

Ruru_Type* type_engine_check_exp_postfix(Ruru_Env* env, a_Exp_Postfix_* postfix)
{
    Ruru_Type* t = type_engine_check_exp(env, postfix->exp);
    if (!t) return nullptr;
    if (postfix->op != ae_op_plusplus && postfix->op != ae_op_minusminus) {
        EM_error2(postfix->linepos, "internal compiler error: unrecognized postfix '%i'", static_cast<int>(postfix->op));
        return nullptr;
    }
    if (postfix->exp->s_meta != ae_meta_var) {
        EM_error2(postfix->exp->linepos, "postfix operator '%s' cannot be used on non-mutable data-type...",
                  op2str(postfix->op));
        return nullptr;
    }
    rr_mark_emit_var(postfix->exp);
    if (is_number(t)) return t;
    EM_error2(postfix->linepos, "no suitable resolutation for postfix operator '%s' on type '%s'...",
              op2str(postfix->op), rr_tname(t).c_str());
    return nullptr;
}

// Both parts are checked before either result is tested, so faults in the base and in the unit
// show up in one pass. A base of 2 with the unit 'second' passes as int and dur, and the result
// takes the unit's type.
Ruru_Type* type_engine_check_exp_dur(Ruru_Env* env, a_Exp_Dur_* dur)
{
    Ruru_Type* base = type_engine_check_exp(env, dur->base);
    Ruru_Type* unit = type_engine_check_exp(env, dur->unit);
    if (!base || !unit) return nullptr;
    if (!is_number(base)) {
        EM_error2(dur->base->linepos, "invalid type '%s' in prefix of dur expression...\n    (must be of type 'int' or 'float')",
                  rr_tname(base).c_str());
        return nullptr;
    }
    if (!isa(unit, t_dur)) {
        EM_error2(dur->unit->linepos, "invalid type '%s' in postfix of dur expression...\n    (must be of type 'dur')",
                  rr_tname(unit).c_str());
        return nullptr;
    }
    return unit;
}

// The operand is checked before the target name is looked up, and type_engine_check_cast_valid
// decides whether the pair is allowed. For a class B that extends A, casting an A to B sets
// is_downcast to 1, while casting a B to A leaves it 0; a cast to the null type is kept out of the
// downcasts.
Ruru_Type* type_engine_check_exp_cast(Ruru_Env* env, a_Exp_Cast_* cast)
{
    Ruru_Type* from = type_engine_check_exp(env, cast->exp);
    if (!from) return nullptr;
    Ruru_Type* to = type_engine_find_type(env, cast->type->xid);
    if (!to) {
        EM_error2(cast->linepos, "... in cast expression ...");
        return nullptr;
    }
    if (!type_engine_check_cast_valid(env, to, from)) {
        EM_error2(cast->linepos, "invalid cast to '%s' from '%s'...", S_name(cast->type->xid->xid), rr_tname(from).c_str());
        return nullptr;
    }
    // Down the class tree the object's own class decides, at run time.
    cast->is_downcast = !isa(from, to) && isa(to, from) && !equals(to, t_null) ? 1 : 0;
    return to;
}

Ruru_Type* type_engine_check_exp_if(Ruru_Env* env, a_Exp_If_* exp_if)
{
    Ruru_Type* cond = type_engine_check_exp(env, exp_if->cond);
    Ruru_Type* first = type_engine_check_exp(env, exp_if->if_exp);
    Ruru_Type* second = type_engine_check_exp(env, exp_if->else_exp);
    if (!cond || !first || !second) return nullptr;
    // A condition that is not an int fails without a message of its own.
    if (!isa(cond, t_int)) return nullptr;
    // The types must be equal: there is no promotion here, so an int branch beside a float branch
    // is an error.
    if (!equals(first, second)) {
        EM_error2(exp_if->linepos, "incompatible types '%s' and '%s' in if expression...", rr_tname(first).c_str(),
                  rr_tname(second).c_str());
        return nullptr;
    }
    // The parser took a bare name in a branch for storage; only now is it
    // known whether each names a constant, which has none to write to.
    const bool both_vars = exp_if->if_exp->s_meta == ae_meta_var && exp_if->else_exp->s_meta == ae_meta_var;
    // The prefix and postfix checkers read this mark from their operand. With two variables a and
    // b, '++' on the conditional is allowed; with a and the literal 1 it becomes a value and '++'
    // is refused.
    exp_if->self->s_meta = both_vars ? ae_meta_var : ae_meta_value;
    return first;
}
