// The assignment-target rule the operator checks share.
#pragma once

#include "ruru_absyn.h"
#include "ruru_type.h"

// Marks the right operand of an assigning operator as an address, or
// refuses (with the operator's "cannot assign" message) a target that the
// emitter would write through a non-address: "now" inside a conditional
// expression, or "now" under any assigning form but "=>", "@=>" and "+=>"
// ("now" is always produced as the current time, never as an address).
bool rr_check_assign_target(ae_Operator op, a_Exp lhs, a_Exp rhs, Ruru_Type* L, Ruru_Type* R);
