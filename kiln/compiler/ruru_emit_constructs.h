// The emitter's per-construct operations, shared between its source files.
// Each returns true on success; a failure has been reported already.
#pragma once

#include "ruru_absyn.h"
#include "ruru_emit.h"

struct Ruru_Value;

// --- statements (ruru_emit_stmt.cpp) ---
bool emit_engine_emit_while(Ruru_Emitter* emit, a_Stmt_While_* stmt);
bool emit_engine_emit_do_while(Ruru_Emitter* emit, a_Stmt_While_* stmt);
bool emit_engine_emit_until(Ruru_Emitter* emit, a_Stmt_Until_* stmt);
bool emit_engine_emit_do_until(Ruru_Emitter* emit, a_Stmt_Until_* stmt);
bool emit_engine_emit_for(Ruru_Emitter* emit, a_Stmt_For_* stmt);
bool emit_engine_emit_loop(Ruru_Emitter* emit, a_Stmt_Loop_* stmt);
bool emit_engine_emit_if(Ruru_Emitter* emit, a_Stmt_If_* stmt);
bool emit_engine_emit_return(Ruru_Emitter* emit, a_Stmt_Return_* stmt);

// --- expressions (ruru_emit_exp.cpp) ---
bool emit_engine_emit_exp(Ruru_Emitter* emit, a_Exp exp);
// The operands `list` of an operation whose further operands `then` (a
// list, or null) run before it: each reference that they, or the later
// ones of `list`, may drop is held for the statement (ruru_emit_hold.cpp).
bool emit_engine_emit_operands(Ruru_Emitter* emit, a_Exp list, a_Exp then);
// Whether the value of `exp` needs that hold while `later` and `then` run.
bool rr_needs_hold(a_Exp exp, a_Exp later, a_Exp then);
bool emit_engine_emit_exp_primary(Ruru_Emitter* emit, a_Exp_Primary_* primary);
bool emit_engine_emit_symbol(Ruru_Emitter* emit, S_Symbol symbol, Ruru_Value* value, bool emit_addr, int line);
bool emit_engine_emit_exp_decl(Ruru_Emitter* emit, a_Exp_Decl_* decl);
bool emit_engine_emit_exp_dot_member(Ruru_Emitter* emit, a_Exp_Dot_Member_* member);
bool emit_engine_emit_exp_array(Ruru_Emitter* emit, a_Exp_Array_* array);
bool emit_engine_emit_array_lit(Ruru_Emitter* emit, a_Array_Sub array);

// --- calls, instantiation and the remaining expression kinds (ruru_emit_call.cpp) ---
bool emit_engine_emit_exp_func_call(Ruru_Emitter* emit, a_Exp_Func_Call_* call, bool spork);
// The call itself, its arguments and function already emitted; `holds_this`
// whether a call of compiled code on an object holds it (ruru_instr_flow.h).
bool emit_engine_emit_exp_func_call(Ruru_Emitter* emit, Ruru_Func* func, Ruru_Type* type, int line,
                                    bool holds_this);
bool emit_engine_emit_spork(Ruru_Emitter* emit, a_Exp_Func_Call_* call);
bool emit_engine_emit_exp_dur(Ruru_Emitter* emit, a_Exp_Dur_* dur);
bool emit_engine_emit_exp_if(Ruru_Emitter* emit, a_Exp_If_* exp_if);
bool emit_engine_emit_exp_unary(Ruru_Emitter* emit, a_Exp_Unary_* unary);
bool emit_engine_emit_exp_postfix(Ruru_Emitter* emit, a_Exp_Postfix_* postfix);
bool emit_engine_instantiate_object(Ruru_Emitter* emit, Ruru_Type* type, a_Array_Sub array, bool is_ref);
bool emit_engine_pre_constructor(Ruru_Emitter* emit, Ruru_Type* type);
bool emit_engine_pre_constructor_array(Ruru_Emitter* emit, Ruru_Type* type);

// --- operators and casts (ruru_emit_op.cpp) ---
bool emit_engine_emit_exp_binary(Ruru_Emitter* emit, a_Exp_Binary_* binary);
bool emit_engine_emit_op(Ruru_Emitter* emit, ae_Operator op, a_Exp lhs, a_Exp rhs, a_Exp_Binary_* binary);
bool emit_engine_emit_op_ruru(Ruru_Emitter* emit, a_Exp lhs, a_Exp rhs, a_Exp_Binary_* binary);
bool emit_engine_emit_op_at_ruru(Ruru_Emitter* emit, a_Exp lhs, a_Exp rhs);
bool emit_engine_emit_op_unruru(Ruru_Emitter* emit, a_Exp lhs, a_Exp rhs);
bool emit_engine_emit_op_upruru(Ruru_Emitter* emit, a_Exp lhs, a_Exp rhs);
bool emit_engine_emit_cast(Ruru_Emitter* emit, Ruru_Type* to, Ruru_Type* from);
bool emit_engine_emit_print(Ruru_Emitter* emit, a_Exp list);

// --- helpers ---
// The type an operand is used as: its `cast_to`, else its own type.
inline Ruru_Type* rr_effective_type(a_Exp exp) { return exp->cast_to ? exp->cast_to : exp->type; }
// Physical bytes of a value of the type.
inline t_RRUINT rr_type_bytes(const Ruru_Type* type)
{
    return static_cast<t_RRUINT>(rr_kind_bytes(type->size));
}
// An address or reference as an immediate operand.
template <class T>
inline t_RRWORD rr_imm(T* ptr)
{
    return static_cast<t_RRWORD>(reinterpret_cast<uintptr_t>(ptr));
}
// The expression is `this`, or a variable of the running frame (a local or
// an argument): what it names stays while the frame waits for a call it
// makes, since nothing but the frame's own code can store into it.
bool rr_names_this(a_Exp exp);
bool rr_names_frame_variable(a_Exp exp);
// The object the member function `func` (a call's function expression)
// runs on has such a holder.
bool rr_steady_object(a_Exp func);
// Words an expression leaves on the operand stack, as a statement's clean-up
// counts them (a declaration one per variable, a print its printed values);
// false after a report for a size the stack cannot hold. `what` picks the
// message: 0 the statement's, 1 a for loop step's.
bool rr_words_left(a_Exp exp, t_RRUINT& words, int what);
// Whether the expression list declares an object local.
bool rr_declares_objects(a_Exp list);
// Emits a condition (a comma list leaves only its last value) and gives the
// type the test is chosen by; null after a failure. It ends no temporary:
// those it makes belong to the statement it stands in (a loop's or an if's
// ends them before its test).
Ruru_Type* rr_emit_condition(Ruru_Emitter* emit, a_Exp cond);
