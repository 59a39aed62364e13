// The call check with a switch for callers whose operands are typed
// already (the ruru operator types both sides before it calls).
#pragma once

#include "ruru_absyn.h"
#include "ruru_env.h"

// As type_engine_check_exp_func_call; with `typed` the callee and the
// arguments are not typed again, so expressions with lasting effects on
// the tree (declarations, string escapes) are checked only once.
Ruru_Type* rr_check_call(Ruru_Env* env, a_Exp callee, a_Exp args, Ruru_Func*& chosen, bool typed);

// Types `callee` as the function of a call. A function is a value only to
// be called: anywhere else the checker refuses it (a member function's
// value leaves its object on the stack for the call, and a function is not
// an object to be stored, compared or cast).
Ruru_Type* rr_check_callee(Ruru_Env* env, a_Exp callee);
