// Arithmetic, comparison, logic and bitwise instructions.
//
// None has an operand: each pops its inputs from the operand stack and
// pushes its result. Notation, bottom to top: `a b -> r` pops b then a;
// `v &x -> r` is the operate-and-assign shape, r = x OP v stored into x and
// pushed; `&x -> r` is an increment or decrement of an int variable.
// `int` wraps modulo 2^32; integer division and remainder end the shred with
// "DivideByZero" for a zero divisor and "IntegerOverflow" for INT_MIN / -1
// (and INT_MIN % -1), instead of letting the processor trap.
#pragma once

#include "ruru_instr.h"

// --- int ---------------------------------------------------------------------
struct Ruru_Instr_Add_int : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
// The right operand is on top, so the order of the two pushes matters: `7 2` gives 5, while `2 7`
// gives -5.
struct Ruru_Instr_Minus_int : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
// Only the low 32 bits of the product survive: 65536 * 65536 is 2^32, which wraps to 0.
struct Ruru_Instr_Times_int : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
// INT_MIN / -1 has no int result, since 2147483648 is one more than the largest int. It needs its
// own check beside the one for zero.
struct Ruru_Instr_Divide_int : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
// The mathematical remainder of INT_MIN % -1 is 0, but the case still ends the shred: a processor
// that derives the remainder from the quotient traps on it just as division does.
struct Ruru_Instr_Mod_int : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
// Takes one input, hence the plain base instead of the binary one. INT_MIN has no positive
// counterpart, so under the wrapping rule it negates to itself.
struct Ruru_Instr_Negate_int : Ruru_Instr { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
// Flipping every bit equals -x - 1 in two's complement, so 5 becomes -6 and no input can overflow.
struct Ruru_Instr_Complement_int : Ruru_Instr { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Not_int : Ruru_Instr { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
// The input is the variable's address, not its value, because the variable itself must change. The
// pre form yields the new value: x = 4 leaves 5 in x and 5 on the stack.
struct Ruru_Instr_PreInc_int : Ruru_Instr { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
// The post form yields the value from before the step: x = 4 leaves 5 in x but 4 on the stack.
// Replacing it by the pre form is only right where the result is discarded.
struct Ruru_Instr_PostInc_int : Ruru_Instr { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
// Stepping below the smallest int wraps: -2147483648 becomes 2147483647.
struct Ruru_Instr_PreDec_int : Ruru_Instr { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_PostDec_int : Ruru_Instr { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
// The address is on top and the value beneath it, so the value has to be pushed first. The result
// stays on the stack, which lets an assignment serve as an operand of a larger expression.
struct Ruru_Instr_Add_int_Assign : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
// The variable is the left operand although it is popped first: x = 7 with v = 2 stores 5. This is
// the reverse of the plain form, where the top entry is the right operand.
struct Ruru_Instr_Minus_int_Assign : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Times_int_Assign : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
// The divisor is the value under the address, and the same two cases end the shred as in the plain
// division.
struct Ruru_Instr_Divide_int_Assign : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Mod_int_Assign : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };

// --- float (also time and dur) ---------------------------------------------------
struct Ruru_Instr_Add_double : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
// Operand order is as for int: `5.0 1.5` gives 3.5.
struct Ruru_Instr_Minus_double : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Times_double : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
// The DivideByZero and IntegerOverflow rules above are stated for integers only, so don't count on
// them for a float divisor.
struct Ruru_Instr_Divide_double : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Mod_double : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Negate_double : Ruru_Instr { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Add_double_Assign : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Minus_double_Assign : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Times_double_Assign : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
// Here too the variable is the dividend: x = 1.0 with v = 4.0 stores 0.25.
struct Ruru_Instr_Divide_double_Assign : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Mod_double_Assign : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };

// --- complex (re, im) --------------------------------------------------------------
struct Ruru_Instr_Add_complex : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Minus_complex : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
// The parts mix, so the product can't be formed part by part: (1,2) * (3,4) is (3 - 8, 4 + 6),
// that is (-5,10).
struct Ruru_Instr_Times_complex : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Divide_complex : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Add_complex_Assign : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Minus_complex_Assign : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
// Both new parts depend on both old parts of x, so neither may be overwritten before the other has
// been worked out.
struct Ruru_Instr_Times_complex_Assign : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Divide_complex_Assign : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };

// --- polar (magnitude, phase in radians) -------------------------------------------
struct Ruru_Instr_Add_polar : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Minus_polar : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
// In polar form a product multiplies the magnitudes and adds the phases: (2, 0.5) * (3, 0.25) is
// (6, 0.75).
struct Ruru_Instr_Times_polar : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Divide_polar : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Add_polar_Assign : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Minus_polar_Assign : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Times_polar_Assign : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Divide_polar_Assign : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };

// --- bitwise (int) -------------------------------------------------------------------
// The plain right shift is logical, the assigning one arithmetic.
struct Ruru_Instr_Binary_And : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
// Works on bits, unlike the logical Or further down: `4 1` gives 5 here and 1 there.
struct Ruru_Instr_Binary_Or : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Binary_Xor : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
// Zeros enter from the left, so a negative value turns positive: -8 shifted by 1 gives 2147483644.
struct Ruru_Instr_Binary_Shift_Right : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Binary_Shift_Left : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Binary_And_Assign : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Binary_Or_Assign : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Binary_Xor_Assign : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
// The sign bit is copied in from the left: -8 shifted by 1 gives -4. Expanding this into the plain
// shift and a store would change the result for negative variables.
struct Ruru_Instr_Binary_Shift_Right_Assign : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Binary_Shift_Left_Assign : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };

// --- comparison and logic (result an int, 1 or 0) ------------------------------------
struct Ruru_Instr_Lt_int : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Gt_int : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Le_int : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Ge_int : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Eq_int : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Neq_int : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
// Takes two floats but leaves an int, so the result has another type than the operands.
struct Ruru_Instr_Lt_double : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Gt_double : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Le_double : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Ge_double : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
// Floats compare by value under the usual rules, where a NaN equals nothing, itself included.
struct Ruru_Instr_Eq_double : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Neq_double : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
// Both operands are already on the stack when this runs, so it can't skip evaluating the right
// one. It tests truth, not bits: `2 1` gives 1 here and 0 with the bitwise And.
struct Ruru_Instr_And : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
struct Ruru_Instr_Or : Ruru_Instr_Binary_Op { void execute(Ruru_VM*, Ruru_VM_Shred*) override; };
