// A compact printout of a syntax tree, for developers and tests.
//
// Sections print one per line; statements and expressions print as
// prefix forms, for example "x => y;" as "(=> x y)". With `lines` every
// record also shows the line it was stamped with, as "@3".
#pragma once

#include <string>

#include "ruru_absyn.h"

std::string absyn_dump(a_Program program, bool lines = false);
std::string absyn_dump_exp(a_Exp exp, bool lines = false);
