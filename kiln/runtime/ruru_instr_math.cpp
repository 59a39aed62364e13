// The arithmetic, comparison, logic and bitwise instructions for int,
// float, complex and polar values.
#include "ruru_instr_math.h"

#include <cmath>

#include "ruru_int32.h"
#include "ruru_vm.h"

// Every instruction here works in place on the operand stack: it moves the
// top back over its inputs, writes the result where the first input lay and
// moves the top forward by the result's width.

namespace {

// An int fills one word, a float takes its own size and a complex or polar value a pair. The
// execute methods below hand a small operation to one of the shared templates, which do all the
// stack moves, so an operation never touches the stack itself. Only int division and remainder can
// raise an exception here, through division_ok.
constexpr size_t W = sz_WORD;
// This is evaluated at compile time, so rr_kind_bytes has to stay constexpr.
constexpr size_t PAIR = rr_kind_bytes(kind_PAIR);

// The pointer is returned by reference: a change the templates make to it moves the shred's real
// top.
inline t_RRBYTE*& top(Ruru_VM_Shred* shred) { return shred->reg->sp; }

// a b -> op(a, b): operands of type T, a result of type R; each value takes
// exactly its own size on the stack.
template <class T, class R, class Op>
inline void binary(Ruru_VM_Shred* shred, Op op)
{
    t_RRBYTE*& sp = top(shred);
    // With two doubles the top drops 16 bytes, a is read at offset 0 and b at 8. A comparison then
    // leaves one 8-byte Int and the top ends 8 above the start; a complex sum drops 32 and ends at
    // 16.
    sp -= 2 * sizeof(T);
    // Both inputs are loaded before the store, because the result overwrites the bytes of the
    // first.
    const R r = op(rr_load<T>(sp), rr_load<T>(sp + sizeof(T)));
    rr_store(sp, r);
    sp += sizeof(R);
}

// v &x -> r with r = op(x, v) stored into x and pushed.
template <class T, class Op>
inline void assign(Ruru_VM_Shred* shred, Op op)
{
    t_RRBYTE*& sp = top(shred);
    // The address lies above the value, so it comes off first, and it is always one word whatever
    // T is.
    sp -= W;
    void* x = rr_load_ptr(sp);
    sp -= sizeof(T);
    // The variable is the left operand and the pushed value the right one. With x = 10 and v = 3,
    // subtraction gives 7, which goes into x and into the slot where v lay.
    const T r = op(rr_load<T>(x), rr_load<T>(sp));
    rr_store(x, r);
    rr_store(sp, r);
    sp += sizeof(T);
}

// An int is a sign-extended word; these move it as a whole word so that the
// word read back by others agrees with the int's value.
struct Int {
    int64_t word;
    // Reading drops the upper half of the word and keeps the int's own bits.
    operator t_RRINT() const { return static_cast<t_RRINT>(word); }
    // Widening a signed value extends its sign, so -1 sets all 64 bits of the word. The
    // constructor is implicit so that an int result converts where an Int is expected.
    Int(t_RRINT v = 0) : word(v) {}
};
// The templates step the stack by sizeof(T), so an Int of another size would put every later
// operand out of place.
static_assert(sizeof(Int) == W);

template <class Op>
inline void int_binary(Ruru_VM_Shred* shred, Op op)
{
    // The operation sees plain ints, and wrapping its result in Int again restores the
    // sign-extended word.
    binary<Int, Int>(shred, [op](Int a, Int b) { return Int(op(t_RRINT(a), t_RRINT(b))); });
}

template <class Op>
inline void int_assign(Ruru_VM_Shred* shred, Op op)
{
    // The variable is read and written as a whole word too, so its storage must be W bytes wide.
    assign<Int>(shred, [op](Int x, Int v) { return Int(op(t_RRINT(x), t_RRINT(v))); });
}

// Division and remainder: a zero divisor and INT_MIN / -1 end the shred
// instead of trapping the process. The popped operands stay popped.
bool division_ok(Ruru_VM_Shred* shred, t_RRINT a, t_RRINT b)
{
    if (rr_int_division_defined(a, b)) return true;
    // Once zero is ruled out, the remaining undefined case is INT_MIN / -1, whose quotient 2^31
    // does not fit in an int. Remainder shares this check, as C++ leaves it undefined for the same
    // pair.
    rr_throw(shred, b == 0 ? "DivideByZero" : "IntegerOverflow");
    return false;
}

template <class Op>
inline void int_divide(Ruru_VM_Shred* shred, Op op)
{
    t_RRBYTE*& sp = top(shred);
    // The divisor was pushed last, so it is popped first.
    const t_RRINT b = rr_pop_int(sp);
    const t_RRINT a = rr_pop_int(sp);
    // On failure nothing is pushed, which leaves the stack two words lower than before the
    // instruction.
    if (!division_ok(shred, a, b)) return;
    rr_push_int(sp, op(a, b));
}

template <class Op>
inline void int_divide_assign(Ruru_VM_Shred* shred, Op op)
{
    t_RRBYTE*& sp = top(shred);
    void* x = rr_pop_ptr(sp);
    const t_RRINT v = rr_pop_int(sp);
    const t_RRINT old = rr_load_int(x);
    // The check comes before the store, so a refused division leaves the variable at its old
    // value. The general assign template has no place for such an early exit.
    if (!division_ok(shred, old, v)) return;
    const t_RRINT r = op(old, v);
    rr_store_int(x, r);
    rr_push_int(sp, r);
}

// a -> op(a), in place.
template <class T, class Op>
inline void unary(Ruru_VM_Shred* shred, Op op)
{
    // The result has the same size as the operand, so the top itself does not move.
    t_RRBYTE* p = top(shred) - sizeof(T);
    rr_store(p, op(rr_load<T>(p)));
}

// &x -> r: x changes by `step`; r is the new value (pre) or the old one (post).
inline void int_step(Ruru_VM_Shred* shred, t_RRINT step, bool push_new)
{
    t_RRBYTE*& sp = top(shred);
    void* x = rr_pop_ptr(sp);
    const t_RRINT old = rr_load_int(x);
    const t_RRINT now = rr_int_add(old, step);
    rr_store_int(x, now);
    // The variable is updated in both forms; only the pushed value differs. With x = 5 and step 1,
    // x becomes 6, and the pre form pushes 6 while the post form pushes 5.
    rr_push_int(sp, push_new ? now : old);
}

// Comparisons return an Int rather than a bool so that they fill a whole stack word with 1 or 0.
inline Int truth(bool b) { return Int(b ? 1 : 0); }

// --- complex and polar formulas -----------------------------------------------------

t_RRCOMPLEX c_add(t_RRCOMPLEX a, t_RRCOMPLEX b) { return {a.re + b.re, a.im + b.im}; }
t_RRCOMPLEX c_sub(t_RRCOMPLEX a, t_RRCOMPLEX b) { return {a.re - b.re, a.im - b.im}; }
// The operands are copies, so the imaginary part still uses the old real part when the result goes
// back into a variable. For example, (1+2i)(3+4i) gives 3-8 = -5 and 4+6 = 10.
t_RRCOMPLEX c_mul(t_RRCOMPLEX a, t_RRCOMPLEX b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
t_RRCOMPLEX c_div(t_RRCOMPLEX a, t_RRCOMPLEX b)
{
    // This is one over the squared magnitude of b, computed once for both parts. A zero b raises
    // nothing: d becomes infinite, and for a finite a both parts come out as NaN.
    const double d = 1.0 / (b.re * b.re + b.im * b.im);
    // The numerator is a times the conjugate of b. For (1+2i)/(1+1i), d is 0.5, the real part
    // (1+2)*0.5 = 1.5 and the imaginary part (2-1)*0.5 = 0.5.
    return {(a.re * b.re + a.im * b.im) * d, (a.im * b.re - a.re * b.im) * d};
}

// Sums and differences go through the cartesian form and keep its rounding.
t_RRPOLAR p_sum(t_RRPOLAR a, t_RRPOLAR b, double sign)
{
    // A sign of -1 turns the sum into a difference, so both operations share these formulas.
    const double x = a.modulus * std::cos(a.phase) + sign * (b.modulus * std::cos(b.phase));
    const double y = a.modulus * std::sin(a.phase) + sign * (b.modulus * std::sin(b.phase));
    // The modulus is never negative and the phase lands between -pi and pi, even if the inputs'
    // phases lay outside that range. Subtracting a finite value from itself gives modulus 0 and
    // phase 0.
    return {std::hypot(x, y), std::atan2(y, x)};
}
t_RRPOLAR p_add(t_RRPOLAR a, t_RRPOLAR b) { return p_sum(a, b, 1.0); }
t_RRPOLAR p_sub(t_RRPOLAR a, t_RRPOLAR b) { return p_sum(a, b, -1.0); }
// Products and quotients keep the plain sum or difference of the phases.
t_RRPOLAR p_mul(t_RRPOLAR a, t_RRPOLAR b) { return {a.modulus * b.modulus, a.phase + b.phase}; }
// The phase is not wrapped: phases 0.5 and 2.0 give -1.5. A zero divisor modulus gives an infinite
// or NaN modulus and does not end the shred.
t_RRPOLAR p_div(t_RRPOLAR a, t_RRPOLAR b) { return {a.modulus / b.modulus, a.phase - b.phase}; }

// The templates move by the struct sizes, while other code moves by the kind's byte count, so the
// two have to agree.
static_assert(sizeof(t_RRCOMPLEX) == PAIR && sizeof(t_RRPOLAR) == PAIR);

} // namespace

using VM = Ruru_VM;
using Shred = Ruru_VM_Shred;

// --- int -------------------------------------------------------------------------------
void Ruru_Instr_Add_int::execute(VM*, Shred* s) { int_binary(s, rr_int_add); }
// The value pushed first is the left operand: 7 then 3 gives 4.
void Ruru_Instr_Minus_int::execute(VM*, Shred* s) { int_binary(s, rr_int_sub); }
void Ruru_Instr_Times_int::execute(VM*, Shred* s) { int_binary(s, rr_int_mul); }
// C++ division truncates toward zero, so -7 / 2 gives -3.
void Ruru_Instr_Divide_int::execute(VM*, Shred* s) { int_divide(s, [](t_RRINT a, t_RRINT b) { return a / b; }); }
// The remainder takes the sign of the dividend: -7 % 2 gives -1.
void Ruru_Instr_Mod_int::execute(VM*, Shred* s) { int_divide(s, [](t_RRINT a, t_RRINT b) { return a % b; }); }
void Ruru_Instr_Negate_int::execute(VM*, Shred* s) { unary<Int>(s, [](Int a) { return Int(rr_int_neg(a)); }); }
void Ruru_Instr_Complement_int::execute(VM*, Shred* s) { unary<Int>(s, [](Int a) { return Int(~t_RRINT(a)); }); }
// Any nonzero value becomes 0 and zero becomes 1, unlike the bitwise complement above.
void Ruru_Instr_Not_int::execute(VM*, Shred* s) { unary<Int>(s, [](Int a) { return truth(t_RRINT(a) == 0); }); }
void Ruru_Instr_PreInc_int::execute(VM*, Shred* s) { int_step(s, 1, true); }
void Ruru_Instr_PostInc_int::execute(VM*, Shred* s) { int_step(s, 1, false); }
void Ruru_Instr_PreDec_int::execute(VM*, Shred* s) { int_step(s, -1, true); }
void Ruru_Instr_PostDec_int::execute(VM*, Shred* s) { int_step(s, -1, false); }
void Ruru_Instr_Add_int_Assign::execute(VM*, Shred* s) { int_assign(s, rr_int_add); }
void Ruru_Instr_Minus_int_Assign::execute(VM*, Shred* s) { int_assign(s, rr_int_sub); }
void Ruru_Instr_Times_int_Assign::execute(VM*, Shred* s) { int_assign(s, rr_int_mul); }
// The variable is the dividend: x = 17 with a pushed 5 leaves 3 in x and on the stack.
void Ruru_Instr_Divide_int_Assign::execute(VM*, Shred* s) { int_divide_assign(s, [](t_RRINT a, t_RRINT b) { return a / b; }); }
void Ruru_Instr_Mod_int_Assign::execute(VM*, Shred* s) { int_divide_assign(s, [](t_RRINT a, t_RRINT b) { return a % b; }); }

// --- float -----------------------------------------------------------------------------
void Ruru_Instr_Add_double::execute(VM*, Shred* s) { binary<double, double>(s, [](double a, double b) { return a + b; }); }
void Ruru_Instr_Minus_double::execute(VM*, Shred* s) { binary<double, double>(s, [](double a, double b) { return a - b; }); }
void Ruru_Instr_Times_double::execute(VM*, Shred* s) { binary<double, double>(s, [](double a, double b) { return a * b; }); }
// Unlike the int form, a zero divisor follows IEEE rules and gives an infinity or NaN, and the
// shred goes on.
void Ruru_Instr_Divide_double::execute(VM*, Shred* s) { binary<double, double>(s, [](double a, double b) { return a / b; }); }
// fmod keeps the sign of the dividend, so -7.5 by 2 gives -1.5; a zero divisor gives NaN.
void Ruru_Instr_Mod_double::execute(VM*, Shred* s) { binary<double, double>(s, [](double a, double b) { return std::fmod(a, b); }); }
void Ruru_Instr_Negate_double::execute(VM*, Shred* s) { unary<double>(s, [](double a) { return -a; }); }
void Ruru_Instr_Add_double_Assign::execute(VM*, Shred* s) { assign<double>(s, [](double x, double v) { return x + v; }); }
void Ruru_Instr_Minus_double_Assign::execute(VM*, Shred* s) { assign<double>(s, [](double x, double v) { return x - v; }); }
void Ruru_Instr_Times_double_Assign::execute(VM*, Shred* s) { assign<double>(s, [](double x, double v) { return x * v; }); }
void Ruru_Instr_Divide_double_Assign::execute(VM*, Shred* s) { assign<double>(s, [](double x, double v) { return x / v; }); }
void Ruru_Instr_Mod_double_Assign::execute(VM*, Shred* s) { assign<double>(s, [](double x, double v) { return std::fmod(x, v); }); }

// --- complex ---------------------------------------------------------------------------
void Ruru_Instr_Add_complex::execute(VM*, Shred* s) { binary<t_RRCOMPLEX, t_RRCOMPLEX>(s, c_add); }
void Ruru_Instr_Minus_complex::execute(VM*, Shred* s) { binary<t_RRCOMPLEX, t_RRCOMPLEX>(s, c_sub); }
void Ruru_Instr_Times_complex::execute(VM*, Shred* s) { binary<t_RRCOMPLEX, t_RRCOMPLEX>(s, c_mul); }
void Ruru_Instr_Divide_complex::execute(VM*, Shred* s) { binary<t_RRCOMPLEX, t_RRCOMPLEX>(s, c_div); }
void Ruru_Instr_Add_complex_Assign::execute(VM*, Shred* s) { assign<t_RRCOMPLEX>(s, c_add); }
void Ruru_Instr_Minus_complex_Assign::execute(VM*, Shred* s) { assign<t_RRCOMPLEX>(s, c_sub); }
void Ruru_Instr_Times_complex_Assign::execute(VM*, Shred* s) { assign<t_RRCOMPLEX>(s, c_mul); }
void Ruru_Instr_Divide_complex_Assign::execute(VM*, Shred* s) { assign<t_RRCOMPLEX>(s, c_div); }

// --- polar -----------------------------------------------------------------------------
void Ruru_Instr_Add_polar::execute(VM*, Shred* s) { binary<t_RRPOLAR, t_RRPOLAR>(s, p_add); }
void Ruru_Instr_Minus_polar::execute(VM*, Shred* s) { binary<t_RRPOLAR, t_RRPOLAR>(s, p_sub); }
void Ruru_Instr_Times_polar::execute(VM*, Shred* s) { binary<t_RRPOLAR, t_RRPOLAR>(s, p_mul); }
void Ruru_Instr_Divide_polar::execute(VM*, Shred* s) { binary<t_RRPOLAR, t_RRPOLAR>(s, p_div); }
void Ruru_Instr_Add_polar_Assign::execute(VM*, Shred* s) { assign<t_RRPOLAR>(s, p_add); }
void Ruru_Instr_Minus_polar_Assign::execute(VM*, Shred* s) { assign<t_RRPOLAR>(s, p_sub); }
void Ruru_Instr_Times_polar_Assign::execute(VM*, Shred* s) { assign<t_RRPOLAR>(s, p_mul); }
void Ruru_Instr_Divide_polar_Assign::execute(VM*, Shred* s) { assign<t_RRPOLAR>(s, p_div); }

// --- bitwise ---------------------------------------------------------------------------
void Ruru_Instr_Binary_And::execute(VM*, Shred* s) { int_binary(s, [](t_RRINT a, t_RRINT b) { return a & b; }); }
void Ruru_Instr_Binary_Or::execute(VM*, Shred* s) { int_binary(s, [](t_RRINT a, t_RRINT b) { return a | b; }); }
// The bits are combined as ints and widened again afterwards, so the result is a properly
// sign-extended word.
void Ruru_Instr_Binary_Xor::execute(VM*, Shred* s) { int_binary(s, [](t_RRINT a, t_RRINT b) { return a ^ b; }); }
void Ruru_Instr_Binary_Shift_Right::execute(VM*, Shred* s) { int_binary(s, rr_int_shr_logical); }
void Ruru_Instr_Binary_Shift_Left::execute(VM*, Shred* s) { int_binary(s, rr_int_shl); }
void Ruru_Instr_Binary_And_Assign::execute(VM*, Shred* s) { int_assign(s, [](t_RRINT x, t_RRINT v) { return x & v; }); }
void Ruru_Instr_Binary_Or_Assign::execute(VM*, Shred* s) { int_assign(s, [](t_RRINT x, t_RRINT v) { return x | v; }); }
void Ruru_Instr_Binary_Xor_Assign::execute(VM*, Shred* s) { int_assign(s, [](t_RRINT x, t_RRINT v) { return x ^ v; }); }
void Ruru_Instr_Binary_Shift_Right_Assign::execute(VM*, Shred* s) { int_assign(s, rr_int_shr_arith); }
void Ruru_Instr_Binary_Shift_Left_Assign::execute(VM*, Shred* s) { int_assign(s, rr_int_shl); }

// --- comparison and logic --------------------------------------------------------------
void Ruru_Instr_Lt_int::execute(VM*, Shred* s) { binary<Int, Int>(s, [](Int a, Int b) { return truth(t_RRINT(a) < t_RRINT(b)); }); }
void Ruru_Instr_Gt_int::execute(VM*, Shred* s) { binary<Int, Int>(s, [](Int a, Int b) { return truth(t_RRINT(a) > t_RRINT(b)); }); }
void Ruru_Instr_Le_int::execute(VM*, Shred* s) { binary<Int, Int>(s, [](Int a, Int b) { return truth(t_RRINT(a) <= t_RRINT(b)); }); }
void Ruru_Instr_Ge_int::execute(VM*, Shred* s) { binary<Int, Int>(s, [](Int a, Int b) { return truth(t_RRINT(a) >= t_RRINT(b)); }); }
void Ruru_Instr_Eq_int::execute(VM*, Shred* s) { binary<Int, Int>(s, [](Int a, Int b) { return truth(t_RRINT(a) == t_RRINT(b)); }); }
void Ruru_Instr_Neq_int::execute(VM*, Shred* s) { binary<Int, Int>(s, [](Int a, Int b) { return truth(t_RRINT(a) != t_RRINT(b)); }); }
// Two doubles go in and one Int word comes out. A NaN on either side makes this and the other
// ordered comparisons give 0, so Le is not simply the opposite of Gt.
void Ruru_Instr_Lt_double::execute(VM*, Shred* s) { binary<double, Int>(s, [](double a, double b) { return truth(a < b); }); }
void Ruru_Instr_Gt_double::execute(VM*, Shred* s) { binary<double, Int>(s, [](double a, double b) { return truth(a > b); }); }
void Ruru_Instr_Le_double::execute(VM*, Shred* s) { binary<double, Int>(s, [](double a, double b) { return truth(a <= b); }); }
void Ruru_Instr_Ge_double::execute(VM*, Shred* s) { binary<double, Int>(s, [](double a, double b) { return truth(a >= b); }); }
// Equality is exact, with no tolerance: 0.1 + 0.2 does not equal 0.3. NaN equals nothing, itself
// included, while 0.0 equals -0.0.
void Ruru_Instr_Eq_double::execute(VM*, Shred* s) { binary<double, Int>(s, [](double a, double b) { return truth(a == b); }); }
void Ruru_Instr_Neq_double::execute(VM*, Shred* s) { binary<double, Int>(s, [](double a, double b) { return truth(a != b); }); }
// Both operands are already on the stack, so nothing is short-circuited here. The test is for
// nonzero values, not shared bits: 2 and 4 give 1, where the bitwise form gives 0.
void Ruru_Instr_And::execute(VM*, Shred* s) { binary<Int, Int>(s, [](Int a, Int b) { return truth(t_RRINT(a) != 0 && t_RRINT(b) != 0); }); }
// The result is normalised to 1 or 0: 2 or 4 gives 1, where the bitwise form gives 6.
void Ruru_Instr_Or::execute(VM*, Shred* s) { binary<Int, Int>(s, [](Int a, Int b) { return truth(t_RRINT(a) != 0 || t_RRINT(b) != 0); }); }
