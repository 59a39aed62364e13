// A compact printout of a syntax tree, for developers and tests.
//
// Sections print one per line; statements and expressions print as
// prefix forms, for example "x => y;" as "(=> x y)". With `lines` every
// record also shows the line it was stamped with, as "@3". With `marks`
// every typed expression shows what the checker left on it: ":type",
// "~conversion" (cast_to), "&" (emit_var), "->overload" on a "=>" call and
// "!down" on a cast down the class tree; calls show the callee under the
// overload's own name.
#pragma once

#include <string>

#include "ruru_absyn.h"

std::string absyn_dump(a_Program program, bool lines = false, bool marks = false);
std::string absyn_dump_exp(a_Exp exp, bool lines = false, bool marks = false);
