// Binary operators, the ruru family, conversions and printing.
#include <cassert>
#include <vector>

#include "ruru_emit_constructs.h"
#include "ruru_errmsg.h"
#include "ruru_frame.h"
#include "ruru_instr_array.h"
#include "ruru_instr_flow.h"
#include "ruru_instr_math.h"
#include "ruru_instr_object.h"
#include "ruru_instr_print.h"
#include "ruru_instr_stack.h"
#include "ruru_instr_string.h"
#include "ruru_instr_time.h"

namespace {

// Turns typed expressions into stack instructions: binary operators, assignments, links,
// conversions and printing. Control enters at emit_engine_emit_exp_binary, which emits both
// operands and then calls emit_engine_emit_op; that sends the link and assignment operators to
// functions of their own and leaves the others to select. The choice rests on operand types, often
// the left one alone, and a null instruction means no match and is reported as an internal error.
// Short-circuit operators never reach emit_engine_emit_op, because their right operand must stay
// skippable. Functions returning bool give false after a failure, and the caller must stop there.
bool is(const Ruru_Type* t, te_Type id) { return t->xid == id; }
bool is_float_or_dur(const Ruru_Type* t) { return is(t, te_float) || is(t, te_dur); }
bool is_floatish(const Ruru_Type* t) { return is(t, te_float) || is(t, te_time) || is(t, te_dur); }
// Uses isa, so types derived from the string type count too, while the number tests above compare
// the exact xid.
bool is_str(const Ruru_Type* t) { return isa(t, t_string); }

// A variable identifier with this text ("now").
bool names(a_Exp exp, const char* text)
{
    // The symbols are compared with ==, so this relies on insert_symbol giving the same symbol for
    // the same text.
    return exp->s_type == ae_exp_primary && exp->primary.s_type == ae_primary_var && exp->s_meta == ae_meta_var &&
           exp->primary.var == insert_symbol(text);
}

bool unhandled(a_Exp lhs, Ruru_Type* left, ae_Operator op, Ruru_Type* right)
{
    // The left name is copied before c_name() is called again for the right type, so the message
    // does not depend on the first pointer outliving the second call.
    std::string l = left->c_name();
    EM_error2(lhs->linepos, "(emit): internal error: unhandled op '%s' %s '%s'", l.c_str(), op2str(op),
              right->c_name());
    return false;
}

// One arithmetic instruction chosen by the left operand's kind of number.
template <class I, class D, class C, class P>
Ruru_Instr* by_number(const Ruru_Type* left, bool dur_counts = true)
{
    // te_time is in none of these tests. A caller that accepts a time on the left must handle it
    // before coming here, or it gets null.
    if (is(left, te_int)) return new I;
    if (is(left, te_float) || (dur_counts && is(left, te_dur))) return new D;
    if (is(left, te_complex)) return new C;
    if (is(left, te_polar)) return new P;
    return nullptr;
}

// A comparison chosen by the left operand: int, then float/time/dur, then strings.
template <class I, class D>
Ruru_Instr* comparison(const Ruru_Type* left, const Ruru_Type* right, ae_Operator op)
{
    if (is(left, te_int)) return new I;
    if (is_floatish(left)) return new D;
    // One instruction class serves the string comparisons, so it has to be told which operator it
    // stands for.
    if (is_str(left) && is_str(right)) return new Ruru_Instr_Op_string(op);
    return nullptr;
}

template <class I, class D>
Ruru_Instr* equality(const Ruru_Type* left, const Ruru_Type* right, ae_Operator op)
{
    // Strings must be tested before objects: a string that also counts as an object would
    // otherwise be compared by reference and not by content.
    if (is_str(left) && is_str(right)) return new Ruru_Instr_Op_string(op);
    if (isa(left, t_object) && isa(right, t_object)) return new I; // reference identity
    if (is(left, te_int)) return new I;
    if (is_floatish(left)) return new D;
    return nullptr;
}

// Picks the addition by both types when times or strings take part, and by the left type alone
// otherwise. Two durs give Add_double through by_number, while two times find no match and give
// null.
Ruru_Instr* plus(const Ruru_Type* l, const Ruru_Type* r)
{
    if ((is(l, te_dur) && is(r, te_time)) || (is(l, te_time) && is(r, te_dur))) return new Ruru_Instr_Add_double;
    if (is_str(l) && is_str(r)) return new Ruru_Instr_Add_string;
    // With a string on one side, the other side may only be an int or a float. Returning null here
    // keeps other pairs from reaching the numeric choice.
    if (is_str(l)) {
        if (isa(r, t_int)) return new Ruru_Instr_Add_string_int;
        if (isa(r, t_float)) return new Ruru_Instr_Add_string_float;
        return nullptr;
    }
    if (is_str(r)) {
        if (isa(l, t_int)) return new Ruru_Instr_Add_int_string;
        if (isa(l, t_float)) return new Ruru_Instr_Add_float_string;
        return nullptr;
    }
    return by_number<Ruru_Instr_Add_int, Ruru_Instr_Add_double, Ruru_Instr_Add_complex, Ruru_Instr_Add_polar>(l);
}

// The left operand is the value added and the right one is the target. This may append an
// instruction itself, so the caller must append the returned one right after it.
Ruru_Instr* plus_assign(const Ruru_Type* l, a_Exp rhs, const Ruru_Type* r, Ruru_Emitter* emit)
{
    if (is(l, te_dur) && is(r, te_time)) {
        // Adding a dur to `now` is not a plain store: the sum of the two is the time to advance
        // to, so Add_double has to run before Time_Advance.
        if (names(rhs, "now")) {
            emit->append(new Ruru_Instr_Add_double);
            return new Ruru_Instr_Time_Advance;
        }
        return new Ruru_Instr_Add_double_Assign;
    }
    if (is(l, te_time) && is(r, te_dur)) return new Ruru_Instr_Add_double_Assign;
    if (is_str(l) && is_str(r)) return new Ruru_Instr_Add_string_Assign;
    if (!is_str(r))
        return by_number<Ruru_Instr_Add_int_Assign, Ruru_Instr_Add_double_Assign, Ruru_Instr_Add_complex_Assign,
                         Ruru_Instr_Add_polar_Assign>(l);
    // The target is a string from here on and the left operand is not, since two strings were
    // matched above.
    if (isa(l, t_int)) return new Ruru_Instr_Add_int_string_Assign;
    if (isa(l, t_float)) return new Ruru_Instr_Add_float_string_Assign;
    return nullptr;
}

// Returns the instruction that finishes the operator, or null when the types fit none. It appends
// nothing itself except through plus_assign, which is why it needs the emitter and the right
// expression.
Ruru_Instr* select(Ruru_Emitter* emit, ae_Operator op, const Ruru_Type* l, const Ruru_Type* r, a_Exp rhs)
{
    switch (op) {
    case ae_op_plus: return plus(l, r);
    case ae_op_minus:
        // A time on the left is settled here for both a dur and a time on the right, because
        // by_number does not know te_time.
        if (is(l, te_time) && (is(r, te_dur) || is(r, te_time))) return new Ruru_Instr_Minus_double;
        return by_number<Ruru_Instr_Minus_int, Ruru_Instr_Minus_double, Ruru_Instr_Minus_complex,
                         Ruru_Instr_Minus_polar>(l);
    case ae_op_times:
        return by_number<Ruru_Instr_Times_int, Ruru_Instr_Times_double, Ruru_Instr_Times_complex,
                         Ruru_Instr_Times_polar>(l);
    case ae_op_divide:
        if (is(l, te_time) && is(r, te_dur)) return new Ruru_Instr_Divide_double;
        return by_number<Ruru_Instr_Divide_int, Ruru_Instr_Divide_double, Ruru_Instr_Divide_complex,
                         Ruru_Instr_Divide_polar>(l);
    case ae_op_eq: return equality<Ruru_Instr_Eq_int, Ruru_Instr_Eq_double>(l, r, op);
    case ae_op_neq: return equality<Ruru_Instr_Neq_int, Ruru_Instr_Neq_double>(l, r, op);
    case ae_op_lt: return comparison<Ruru_Instr_Lt_int, Ruru_Instr_Lt_double>(l, r, op);
    case ae_op_le: return comparison<Ruru_Instr_Le_int, Ruru_Instr_Le_double>(l, r, op);
    case ae_op_gt: return comparison<Ruru_Instr_Gt_int, Ruru_Instr_Gt_double>(l, r, op);
    case ae_op_ge: return comparison<Ruru_Instr_Ge_int, Ruru_Instr_Ge_double>(l, r, op);
    case ae_op_s_or: return is(l, te_int) ? new Ruru_Instr_Binary_Or : nullptr;
    case ae_op_s_and: return is(l, te_int) ? new Ruru_Instr_Binary_And : nullptr;
    case ae_op_s_xor: return is(l, te_int) ? new Ruru_Instr_Binary_Xor : nullptr;
    case ae_op_shift_right: return is(l, te_int) ? new Ruru_Instr_Binary_Shift_Right : nullptr;
    case ae_op_shift_left:
        if (is(l, te_int)) return new Ruru_Instr_Binary_Shift_Left;
        if (is(l, te_array)) {
            // A one-dimensional array appends items of its element type's size. A deeper one
            // appends arrays, which take one word: with array_depth 2 the kind is kind_WORD
            // whatever the innermost element is.
            const t_RRUINT kind = l->array_depth == 1 ? l->array_type->size : kind_WORD;
            return new Ruru_Instr_Array_Append(kind);
        }
        return nullptr;
    case ae_op_percent:
        if ((is(l, te_time) && is(r, te_dur)) || is_float_or_dur(l)) return new Ruru_Instr_Mod_double;
        return is(l, te_int) ? new Ruru_Instr_Mod_int : nullptr;
    case ae_op_plus_ruru: return plus_assign(l, rhs, r, emit);
    case ae_op_minus_ruru:
        if ((is(l, te_dur) && is(r, te_time)) || (is(l, te_time) && is(r, te_time)))
            return new Ruru_Instr_Minus_double_Assign;
        return by_number<Ruru_Instr_Minus_int_Assign, Ruru_Instr_Minus_double_Assign, Ruru_Instr_Minus_complex_Assign,
                         Ruru_Instr_Minus_polar_Assign>(l);
    case ae_op_times_ruru:
        // Passing false leaves a dur on the left without a match, so that pair ends in the
        // unhandled operator error.
        return by_number<Ruru_Instr_Times_int_Assign, Ruru_Instr_Times_double_Assign, Ruru_Instr_Times_complex_Assign,
                         Ruru_Instr_Times_polar_Assign>(l, false);
    case ae_op_divide_ruru:
        if (is(l, te_dur) && is(r, te_time)) return new Ruru_Instr_Divide_double_Assign;
        return by_number<Ruru_Instr_Divide_int_Assign, Ruru_Instr_Divide_double_Assign,
                         Ruru_Instr_Divide_complex_Assign, Ruru_Instr_Divide_polar_Assign>(l, false);
    case ae_op_s_and_ruru: return is(l, te_int) ? new Ruru_Instr_Binary_And_Assign : nullptr;
    case ae_op_s_or_ruru: return is(l, te_int) ? new Ruru_Instr_Binary_Or_Assign : nullptr;
    case ae_op_s_xor_ruru: return is(l, te_int) ? new Ruru_Instr_Binary_Xor_Assign : nullptr;
    case ae_op_shift_right_ruru: return is(l, te_int) ? new Ruru_Instr_Binary_Shift_Right_Assign : nullptr;
    case ae_op_shift_left_ruru: return is(l, te_int) ? new Ruru_Instr_Binary_Shift_Left_Assign : nullptr;
    case ae_op_percent_ruru:
        if ((is(l, te_dur) && is(r, te_time)) || is_float_or_dur(l)) return new Ruru_Instr_Mod_double_Assign;
        return is(l, te_int) ? new Ruru_Instr_Mod_int_Assign : nullptr;
    case ae_op_arrow_left:
        // Input and output are chosen by the right operand, the value written or the variable read
        // into; the left type is not looked at here.
        if (is(r, te_int)) return new Ruru_Instr_IO_out_int;
        if (is(r, te_float)) return new Ruru_Instr_IO_out_float;
        return is_str(r) ? new Ruru_Instr_IO_out_string : nullptr;
    case ae_op_arrow_right:
        if (is(r, te_int)) return new Ruru_Instr_IO_in_int;
        if (is(r, te_float)) return new Ruru_Instr_IO_in_float;
        return is_str(r) ? new Ruru_Instr_IO_in_string : nullptr;
    default: return nullptr;
    }
}

// The object locals that a short circuit's right operand declares, which
// the left value may skip: their slots are cleared once the left operand is
// done, so that the release where their block ends finds null, not what a
// frame of a call on the left (made before the slots were allocated) left
// there. A head's slots are set aside and cleared by the head.
class Skippable_Decls {
public:
    // Must be constructed after the left operand is emitted and before the branch is appended, so
    // that the clearing runs whether or not the right operand is skipped.
    Skippable_Decls(Ruru_Emitter* emit, a_Exp right) : m_emit(emit)
    {
        Ruru_Code* code = emit->code;
        // Without an open scope, or when the right operand declares no object, m_clear stays null
        // and declared() does nothing.
        if (code->owned.empty() || emit->redeclares() || !rr_declares_objects(right)) return;
        m_clear = new Ruru_Instr_Clear_Locals;
        emit->append(m_clear);
        // Locals already in the scope, including those the left operand declared, lie below this
        // index and keep their values.
        m_from = code->owned.back().locals.size();
    }
    // The right operand has been emitted.
    void declared()
    {
        if (!m_clear) return;
        const auto& locals = m_emit->code->owned.back().locals;
        // The instruction already stands in the code ahead of the branch. Its offsets can only be
        // filled in now, because emitting the right operand is what allocated the slots.
        for (size_t i = m_from; i < locals.size(); ++i) m_clear->add(locals[i].local->offset);
    }

private:
    Ruru_Emitter* m_emit;
    // Null when nothing has to be cleared; otherwise the instruction already appended, which
    // declared() completes.
    Ruru_Instr_Clear_Locals* m_clear = nullptr;
    size_t m_from = 0;
};

} // namespace

// Emits a whole binary expression, operands included. The other operators here expect their
// operands to be on the stack already.
bool emit_engine_emit_exp_binary(Ruru_Emitter* emit, a_Exp_Binary_* binary)
{
    assert(binary->self->emit_var == 0 && "binary->self->emit_var == FALSE");
    if (binary->op == ae_op_and || binary->op == ae_op_or) {
        // Short circuit: the pushed constant is the result when the left
        // value decides, else it is dropped and the right value is the result.
        const bool is_and = binary->op == ae_op_and;
        // The operand count before this expression. emit->left() brings the tracked count back to
        // it after the branch and pop, which the tracking does not follow by itself.
        const t_RRUINT pending = emit->code->operand_words;
        // For `0 && x` the stack gets 0, then the left 0; the branch on equality with 0 jumps and
        // leaves the first 0 as the result. For `5 && 7` it does not jump, the constant is popped
        // and 7 is the result, not 1. `5 || x` jumps and leaves 1.
        emit->append(new Ruru_Instr_Reg_Push_Imm(is_and ? 0 : 1));
        emit->left(pending + 1); // held while the left value is computed
        if (!emit_engine_emit_exp(emit, binary->lhs)) return false;
        Skippable_Decls skippable(emit, binary->rhs);
        emit->append(new Ruru_Instr_Reg_Push_Imm(0));
        Ruru_Instr_Branch_Op* to_end;
        if (is_and) to_end = new Ruru_Instr_Branch_Eq_int(0);
        else to_end = new Ruru_Instr_Branch_Neq_int(0);
        emit->append(to_end);
        // Only the path that did not jump gets here, so the constant goes and the right value
        // takes its place. Both paths then meet with one word on the stack.
        emit->append(new Ruru_Instr_Reg_Pop_Word);
        emit->left(pending);
        if (!emit_engine_emit_exp(emit, binary->rhs)) return false;
        skippable.declared();
        // The target is known only once the right operand is emitted, so the branch was created
        // with 0 and is patched here.
        to_end->set(emit->next_index());
        return true;
    }
    const bool left = emit_engine_emit_operands(emit, binary->lhs, binary->rhs);
    // The right operand is emitted even when the left one failed, so errors in both can be
    // reported; the operator itself is emitted only when both succeeded.
    const bool right = emit_engine_emit_exp(emit, binary->rhs);
    return left && right && emit_engine_emit_op(emit, binary->op, binary->lhs, binary->rhs, binary);
}

// Expects the left operand to have been pushed before the right. `binary` is used only by the `=>`
// path, for the resolved function, result type and line.
bool emit_engine_emit_op(Ruru_Emitter* emit, ae_Operator op, a_Exp lhs, a_Exp rhs, a_Exp_Binary_* binary)
{
    Ruru_Type* left = rr_effective_type(lhs);
    Ruru_Type* right = rr_effective_type(rhs);
    switch (op) {
    case ae_op_ruru: return emit_engine_emit_op_ruru(emit, lhs, rhs, binary);
    case ae_op_at_ruru:
    case ae_op_unruru:
    case ae_op_upruru:
        // These three work on one expression per side, so a comma list on either is ruled out.
        assert(!lhs->next && !rhs->next && "lhs->next == NULL && rhs->next == NULL");
        if (op == ae_op_at_ruru) return emit_engine_emit_op_at_ruru(emit, lhs, rhs);
        if (op == ae_op_unruru) return emit_engine_emit_op_unruru(emit, lhs, rhs);
        return emit_engine_emit_op_upruru(emit, lhs, rhs);
    default: break;
    }
    Ruru_Instr* instr = select(emit, op, left, right, rhs);
    if (!instr) return unhandled(lhs, left, op, right);
    emit->append(instr);
    return true;
}

// The meaning of `=>` depends on the types, tested in this order: unit generator link, time
// advance, event wait, function call, and last a plain assignment.
bool emit_engine_emit_op_ruru(Ruru_Emitter* emit, a_Exp lhs, a_Exp rhs, a_Exp_Binary_* binary)
{
    Ruru_Type* left = rr_effective_type(lhs);
    Ruru_Type* right = rr_effective_type(rhs);
    if (isa(left, t_ugen) && isa(right, t_ugen)) {
        emit->append(new Ruru_Instr_UGen_Link(0));
        return true;
    }
    if (isa(left, t_dur) && isa(right, t_time) && rhs->s_meta == ae_meta_var) {
        emit->append(new Ruru_Instr_Add_double);
        emit->append(new Ruru_Instr_Time_Advance);
        return true;
    }
    if (isa(left, t_event) && isa(right, t_time) && names(rhs, "now")) {
        // The right operand was pushed last, so the two words of `now` lie on top and must go
        // before Event_Wait can reach the event.
        emit->append(new Ruru_Instr_Reg_Pop_Word2);
        emit->append(new Ruru_Instr_Event_Wait);
        return true;
    }
    if (isa(right, t_function)) {
        // The function to call must have been resolved into rr_func before emission; nothing here
        // chooses an overload.
        assert(binary->rr_func != nullptr && "binary->rr_func != NULL");
        return emit_engine_emit_exp_func_call(emit, binary->rr_func, binary->self->type, binary->linepos,
                                              !binary->rr_func->is_member || !rr_steady_object(rhs));
    }
    // Only primitives and strings share the code of `@=>`. Other objects reach the error below, so
    // assigning a reference takes the explicit operator.
    if (isa(left, right) && (type_engine_check_primitive(left) || is_str(left)))
        return emit_engine_emit_op_at_ruru(emit, lhs, rhs);
    std::string l = left->c_name();
    EM_error2(lhs->linepos, "(emit): internal error: unhandled '=>' on types '%s' and '%s'...", l.c_str(),
              right->c_name());
    return false;
}

bool emit_engine_emit_op_at_ruru(Ruru_Emitter* emit, a_Exp lhs, a_Exp rhs)
{
    Ruru_Type* left = rr_effective_type(lhs);
    Ruru_Type* right = rr_effective_type(rhs);
    // The left type must be the right type or derive from it. Nothing is converted here, so any
    // conversion has to have been emitted already.
    if (!isa(left, right)) {
        std::string l = left->c_name();
        EM_error2(lhs->linepos, "(emit): internal error: unhandled '@=>' on types '%s' and '%s'...", l.c_str(),
                  right->c_name());
        return false;
    }
    // Objects other than strings are finished here, before the variable test below, which
    // therefore applies only to primitives and strings.
    if (!type_engine_check_primitive(left) && !is_str(left)) {
        emit->append(new Ruru_Instr_Assign_Object);
        return true;
    }
    if (rhs->s_meta != ae_meta_var) {
        EM_error2(lhs->linepos, "(emit): internal error: assignment to non-variable...");
        return false;
    }
    if (names(rhs, "now")) {
        // The old value of `now` is not needed: its two words are dropped so that Time_Advance
        // finds the new time on top.
        emit->append(new Ruru_Instr_Reg_Pop_Word2);
        emit->append(new Ruru_Instr_Time_Advance);
        return true;
    }
    if (is_str(left)) {
        emit->append(new Ruru_Instr_Assign_String);
        return true;
    }
    // Only the size matters for copying a primitive, so types of equal size share an instruction.
    // Any other size is reported as an error.
    switch (right->size) {
    case kind_WORD: emit->append(new Ruru_Instr_Assign_Primitive); return true;
    case kind_FLOAT: emit->append(new Ruru_Instr_Assign_Primitive2); return true;
    case kind_PAIR: emit->append(new Ruru_Instr_Assign_Primitive4); return true;
    }
    EM_error2(rhs->linepos, "(emit): internal error: assignment to type of size %i...", static_cast<int>(right->size));
    return false;
}

bool emit_engine_emit_op_unruru(Ruru_Emitter* emit, a_Exp lhs, a_Exp rhs)
{
    Ruru_Type* left = rr_effective_type(lhs);
    Ruru_Type* right = rr_effective_type(rhs);
    if (isa(left, t_ugen) && isa(right, t_ugen)) {
        emit->append(new Ruru_Instr_UGen_UnLink);
        return true;
    }
    std::string l = left->c_name();
    EM_error2(lhs->linepos, "(emit): internal error: unhandled '=<' on types '%s' and '%s'", l.c_str(), right->c_name());
    return false;
}

// Uses the same link instruction as `=>` between unit generators, with 1 instead of 0 to tell the
// two kinds of link apart.
bool emit_engine_emit_op_upruru(Ruru_Emitter* emit, a_Exp lhs, a_Exp rhs)
{
    Ruru_Type* left = rr_effective_type(lhs);
    Ruru_Type* right = rr_effective_type(rhs);
    if (isa(left, t_uana) && isa(right, t_uana)) {
        emit->append(new Ruru_Instr_UGen_Link(1));
        return true;
    }
    std::string l = left->c_name();
    EM_error2(lhs->linepos, "(emit): internal error: unhandled '=^' on types '%s' and '%s'", l.c_str(), right->c_name());
    return false;
}

// Converts the value on top of the stack, which must already have been emitted with type `from`.
bool emit_engine_emit_cast(Ruru_Emitter* emit, Ruru_Type* to, Ruru_Type* from)
{
    // Equal types need no instruction, and returning now keeps them away from the tests below.
    if (equals(to, from)) return true;
    const te_Type t = to->xid;
    const te_Type f = from->xid;
    Ruru_Instr* instr = nullptr;
    if (t == te_int && f == te_float) instr = new Ruru_Instr_Cast_double2int;
    else if (t == te_float && f == te_int) instr = new Ruru_Instr_Cast_int2double;
    else if (t == te_complex && f == te_int) instr = new Ruru_Instr_Cast_int2complex;
    else if (t == te_polar && f == te_int) instr = new Ruru_Instr_Cast_int2polar;
    else if (t == te_complex && f == te_float) instr = new Ruru_Instr_Cast_double2complex;
    else if (t == te_polar && f == te_float) instr = new Ruru_Instr_Cast_double2polar;
    else if (t == te_polar && f == te_complex) instr = new Ruru_Instr_Cast_complex2polar;
    else if (t == te_complex && f == te_polar) instr = new Ruru_Instr_Cast_polar2complex;
    else if (equals(to, t_string) && isa(from, t_object) && !is_str(from)) instr = new Ruru_Instr_Cast_object2string;
    if (instr) {
        emit->append(instr);
        return true;
    }
    // Related types, in either direction, need no change to the value, so success is returned with
    // nothing appended. This comes after the conversions, so that an object cast to string still
    // gets its instruction.
    if (isa(from, to) || isa(to, from)) return true;
    std::string name = from->c_name();
    // No expression is passed in, so there is no source line to report and 0 stands in its place.
    EM_error2(0, "(emit): internal error: cannot cast type '%s' to '%s'", name.c_str(), to->c_name());
    return false;
}

// Printing leaves the values on the stack: the statement code later pops each expression of the
// list in turn.
bool emit_engine_emit_print(Ruru_Emitter* emit, a_Exp list)
{
    if (!emit_engine_emit_operands(emit, list, nullptr)) return false;
    std::vector<Ruru_Type*> types;
    // The types go in list order, matching the order in which the operands were emitted, as the
    // instruction needs them to read the values.
    for (a_Exp e = list; e; e = e->next) types.push_back(e->type);
    emit->append(new Ruru_Instr_Gack(types));
    return true;
}
