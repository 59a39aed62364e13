// The call check with a switch for callers whose operands are typed
// already (the ruru operator types both sides before it calls).
#pragma once

#include "ruru_absyn.h"
#include "ruru_env.h"

// As type_engine_check_exp_func_call; with `typed` the callee and the
// arguments are not typed again, so expressions with lasting effects on
// the tree (declarations, string escapes) are checked only once.
Ruru_Type* rr_check_call(Ruru_Env* env, a_Exp callee, a_Exp args, Ruru_Func*& chosen, bool typed);
