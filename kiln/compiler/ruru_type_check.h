// Pass 3 of the compiler: the type check of one parsed source unit, after
// the scan passes have made its types, values and functions.
//
// Every check returns a success flag or the resulting type, null after it
// has reported the reason through EM_error2; a caller that receives null
// returns null without a message of its own. The checks leave on the tree
// the marks the emitter reads:
//   a_Exp::type, a_Exp::cast_to (an implicit conversion of that node's
//   value), a_Exp::emit_var (produce the address, not the value),
//   a_Exp_Primary_::value (the value an identifier names),
//   a_Exp_Func_Call_::rr_func / ret_type and a_Exp_Binary_::rr_func (the
//   overload chosen; the callee identifier or member name is rewritten to
//   that overload's own name), a_Exp_Dot_Member_::t_base,
//   a_Exp_Cast_::is_downcast, the "@" flag of a declaration's type,
//   Ruru_Value::offset / is_static of members and statics (physical bytes),
//   Ruru_Func::vt_index and the class's obj_v_table, Ruru_Type::obj_size,
//   parent, ugen_info and has_constructor, Ruru_Namespace::class_data_size.
//
// Address marks (emit_var) go on the operand of "++"/"--", the right side
// of "=>" assignments, "@=>", the operate-and-assign forms and of "->"
// (the stream reads into it). A conditional expression marked as an
// address has both branches marked too, so each yields its own address.
// "now" is never marked except as the bare right side of "=>" or "@=>"
// with a time, where the emitter advances time instead of storing; every
// other assigning form into "now" is refused here.
#pragma once

#include <string>

#include "ruru_absyn.h"
#include "ruru_env.h"

// --- programs, statements, functions, classes -------------------------------------

bool type_engine_check_context(Ruru_Env* env, Ruru_Context* context, te_HowMuch how_much = te_do_all);
bool type_engine_check_stmt(Ruru_Env* env, a_Stmt stmt);
bool type_engine_check_stmt_list(Ruru_Env* env, a_Stmt_List list);
bool type_engine_check_while(Ruru_Env* env, a_Stmt_While_* stmt);
bool type_engine_check_until(Ruru_Env* env, a_Stmt_Until_* stmt);
bool type_engine_check_for(Ruru_Env* env, a_Stmt_For_* stmt);
bool type_engine_check_loop(Ruru_Env* env, a_Stmt_Loop_* stmt);
bool type_engine_check_return(Ruru_Env* env, a_Stmt_Return_* stmt);
bool type_engine_check_func_def(Ruru_Env* env, a_Func_Def f);
bool type_engine_check_class_def(Ruru_Env* env, a_Class_Def def);

// --- expressions -------------------------------------------------------------------

// Types every node of the chain; the result is the first node's type.
Ruru_Type* type_engine_check_exp(Ruru_Env* env, a_Exp exp);
// The same for a list whose every value is popped by its statement (an
// expression statement, a for loop's step): only there may a print form
// stand with several values.
Ruru_Type* type_engine_check_popped_exp(Ruru_Env* env, a_Exp exp);
Ruru_Type* type_engine_check_exp_primary(Ruru_Env* env, a_Exp_Primary_* exp);
Ruru_Type* type_engine_check_exp_complex_lit(Ruru_Env* env, a_Exp_Primary_* exp);
Ruru_Type* type_engine_check_exp_polar_lit(Ruru_Env* env, a_Exp_Primary_* exp);
Ruru_Type* type_engine_check_exp_array_lit(Ruru_Env* env, a_Exp_Primary_* exp);
Ruru_Type* type_engine_check_exp_unary(Ruru_Env* env, a_Exp_Unary_* unary);
Ruru_Type* type_engine_check_exp_postfix(Ruru_Env* env, a_Exp_Postfix_* postfix);
Ruru_Type* type_engine_check_exp_dur(Ruru_Env* env, a_Exp_Dur_* dur);
Ruru_Type* type_engine_check_exp_cast(Ruru_Env* env, a_Exp_Cast_* cast);
Ruru_Type* type_engine_check_exp_if(Ruru_Env* env, a_Exp_If_* exp_if);

Ruru_Type* type_engine_check_exp_decl(Ruru_Env* env, a_Exp_Decl_* decl);
Ruru_Type* type_engine_check_exp_dot_member(Ruru_Env* env, a_Exp_Dot_Member_* member);
// "Type.member" for messages; "[error]" when the base does not type.
std::string type_engine_print_exp_dot_member(Ruru_Env* env, a_Exp_Dot_Member_* member);
Ruru_Type* type_engine_check_exp_array(Ruru_Env* env, a_Exp_Array_* array);
// Types the callee and the arguments, chooses the overload (exact first,
// then with int-to-float conversions), stores it in `chosen` and returns
// its return type.
Ruru_Type* type_engine_check_exp_func_call(Ruru_Env* env, a_Exp callee, a_Exp args, Ruru_Func*& chosen, int line);

// --- operators and casts --------------------------------------------------------------

Ruru_Type* type_engine_check_op(Ruru_Env* env, ae_Operator op, a_Exp lhs, a_Exp rhs, a_Exp_Binary_* binary);
Ruru_Type* type_engine_check_op_ruru(Ruru_Env* env, a_Exp lhs, a_Exp rhs, a_Exp_Binary_* binary);
Ruru_Type* type_engine_check_op_at_ruru(Ruru_Env* env, a_Exp lhs, a_Exp rhs);
Ruru_Type* type_engine_check_op_upruru(Ruru_Env* env, a_Exp lhs, a_Exp rhs);
Ruru_Type* type_engine_check_op_unruru(Ruru_Env* env, a_Exp lhs, a_Exp rhs);
bool type_engine_check_cast_valid(Ruru_Env* env, Ruru_Type* to, Ruru_Type* from);
