// The scan passes that run over a unit's syntax tree before the checker:
// pass 0 discovers the classes the unit defines, pass 1 resolves the types
// that declarations and signatures name, pass 2 creates the values of
// declared variables and the functions with their overloads. Each returns
// true on success and stops at the first error, which it has reported.
#pragma once

#include "ruru_env.h"

struct a_Program_;
struct a_Class_Def_;
struct a_Func_Def_;
struct a_Stmt_;
struct a_Exp_;
struct a_Exp_Decl_;

bool type_engine_scan0_prog(Ruru_Env* env, a_Program_* prog, te_HowMuch how_much);
bool type_engine_scan1_prog(Ruru_Env* env, a_Program_* prog, te_HowMuch how_much);
bool type_engine_scan2_prog(Ruru_Env* env, a_Program_* prog, te_HowMuch how_much);

bool type_engine_scan0_class_def(Ruru_Env* env, a_Class_Def_* class_def);

bool type_engine_scan1_class_def(Ruru_Env* env, a_Class_Def_* class_def);
bool type_engine_scan1_func_def(Ruru_Env* env, a_Func_Def_* func_def);
bool type_engine_scan1_stmt(Ruru_Env* env, a_Stmt_* stmt);
bool type_engine_scan1_exp(Ruru_Env* env, a_Exp_* exp);
bool type_engine_scan1_exp_decl(Ruru_Env* env, a_Exp_Decl_* decl);

bool type_engine_scan2_class_def(Ruru_Env* env, a_Class_Def_* class_def);
bool type_engine_scan2_func_def(Ruru_Env* env, a_Func_Def_* func_def);
bool type_engine_scan2_stmt(Ruru_Env* env, a_Stmt_* stmt);
bool type_engine_scan2_exp(Ruru_Env* env, a_Exp_* exp);
bool type_engine_scan2_exp_decl(Ruru_Env* env, a_Exp_Decl_* decl);

// The type of a function value: a "[function]" under the function type,
// one word wide, naming func.
Ruru_Type* rr_new_function_type(Ruru_Context* ctx, Ruru_Func* func);

// Enters a new function under its full name, and under its plain name when
// it is the first of its name in the scope; a later overload joins the
// chain of the first. Called only once the function is complete: a scan
// that fails earlier frees it, and it must not stay in the chain.
void rr_enter_function(Ruru_Env* env, a_Func_Def_* f, Ruru_Func* func, Ruru_Value* overload);
