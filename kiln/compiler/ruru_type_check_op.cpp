// Binary operators: operand lists, I/O, promotions, object operands,
// assignment targets, and the result table.
#include "ruru_errmsg.h"
#include "ruru_type_check.h"
#include "ruru_type_check_op.h"
#include "ruru_type_check_util.h"

namespace {

// These operators compute and then store into the right operand, so type_engine_check_op demands
// that it be mutable. Plain "=>" and "@=>" are absent because their own checks do that.
bool is_assign_arith(ae_Operator op)
{
    return op == ae_op_plus_ruru || op == ae_op_minus_ruru || op == ae_op_times_ruru || op == ae_op_divide_ruru ||
           op == ae_op_percent_ruru;
}

// These store into the right operand as well, but no operand is converted for them: result_row
// takes them on two ints.
bool is_assign_bitwise(ae_Operator op)
{
    return op == ae_op_s_and_ruru || op == ae_op_s_or_ruru || op == ae_op_s_xor_ruru ||
           op == ae_op_shift_right_ruru || op == ae_op_shift_left_ruru;
}

// "+", "-", "*", "/" and the comparisons.
bool is_arith_or_compare(ae_Operator op) { return op >= ae_op_plus && op <= ae_op_ge; }

// A range test, so it depends on the order of the enum: the comparisons must stay together between
// ae_op_eq and ae_op_ge.
bool is_compare(ae_Operator op) { return op >= ae_op_eq && op <= ae_op_ge; }

// ae_op_shift_left is left out because it also appends to arrays; append_rows handles both of its
// meanings.
bool is_logic_or_bitwise(ae_Operator op)
{
    return op == ae_op_and || op == ae_op_or || op == ae_op_s_or || op == ae_op_s_and || op == ae_op_s_xor ||
           op == ae_op_shift_right;
}

// Strings count as objects here, which is why the promotions also ask is_string.
bool is_object(Ruru_Type* t) { return !isprim(t); }
bool is_string(Ruru_Type* t) { return isa(t, t_string); }
bool is_number(Ruru_Type* t) { return isa(t, t_int) || isa(t, t_float); }
bool is_array(Ruru_Type* t) { return t->xid == te_array; }
// Compares the type id and requires depth 0, so an array of int is not taken for an int.
bool id_is(Ruru_Type* t, te_Type id) { return t->xid == id && t->array_depth == 0; }
// The order matters: L must be an a and R a b. Rows that hold both ways round are written out
// twice.
bool both(Ruru_Type* l, Ruru_Type* r, Ruru_Type* a, Ruru_Type* b) { return isa(l, a) && isa(r, b); }

// The operand types as the operator sees them; each conversion marks the
// operand and changes its type here.
struct Operands {
    a_Exp lhs, rhs;
    Ruru_Type *L, *R;
    // The node's own type is left alone; the table and the error texts of type_engine_check_op
    // read L and R, and so see the converted type.
    void left_to(Ruru_Type* t) { lhs->cast_to = L = t; }
    void right_to(Ruru_Type* t) { rhs->cast_to = R = t; }
};

// Widens the plainer of two different numbers: for 1 + 2.5 the left side goes to float. At most
// one row fires, since both sides then have the same type. Complex with polar matches no row and
// stays unconverted.
void promote_numbers(Operands& o)
{
    auto promote = [&o](te_Type from, Ruru_Type* to) {
        if (id_is(o.L, from) && id_is(o.R, to->xid)) o.left_to(to);
        else if (id_is(o.R, from) && id_is(o.L, to->xid)) o.right_to(to);
    };
    promote(te_int, t_complex);
    promote(te_float, t_complex);
    promote(te_int, t_polar);
    promote(te_float, t_polar);
    promote(te_int, t_float);
}

// Only the left side of an operate-and-assign form is ever converted.
void promote_assign_left(ae_Operator op, Operands& o)
{
    // The right side is the storage being written, so its type is fixed. With a float on the left
    // and an int on the right nothing is converted, and the operator finds no row.
    if (op == ae_op_plus_ruru && is_object(o.L) && !is_string(o.L) && is_string(o.R)) o.left_to(t_string);
    if (id_is(o.L, te_int) && id_is(o.R, te_float)) o.left_to(t_float);
    const bool number = id_is(o.L, te_int) || id_is(o.L, te_float);
    if (number && id_is(o.R, te_complex)) o.left_to(t_complex);
    if (number && id_is(o.R, te_polar)) o.left_to(t_polar);
}

// The array's element type decides the conversion: appending 3 to an array of float marks the 3
// for float. A left side that is not an array is left alone, so an int shift passes unchanged.
void promote_append(Operands& o)
{
    if (!is_array(o.L) || !o.L->array_type) return;
    Ruru_Type* element = o.L->array_type;
    if (isa(element, t_float) && isa(o.R, t_int)) o.right_to(t_float);
    else if (isa(element, t_complex) && (isa(o.R, t_float) || isa(o.R, t_int) || isa(o.R, t_polar))) o.right_to(t_complex);
    else if (isa(element, t_polar) && (isa(o.R, t_float) || isa(o.R, t_int) || isa(o.R, t_complex))) o.right_to(t_polar);
}

// Runs before the object test and the result table, which both judge the converted types. Operands
// of equal type need no conversion and leave at once.
void promote(ae_Operator op, Operands& o)
{
    if (equals(o.L, o.R)) return;
    if (op == ae_op_plus) {
        // An object beside a string is turned into a string. A number beside a string is not
        // converted, since string_sum accepts that pair as it stands.
        if (is_string(o.L) && is_object(o.R) && !is_string(o.R)) o.right_to(t_string);
        else if (is_object(o.L) && !is_string(o.L) && is_string(o.R)) o.left_to(t_string);
    }
    if (is_arith_or_compare(op)) promote_numbers(o);
    // "%" has rows of its own because it is not among the operators promote_numbers serves; just
    // int and float are mixed here.
    if (op == ae_op_percent && id_is(o.L, te_int) && id_is(o.R, te_float)) o.left_to(t_float);
    if (op == ae_op_percent && id_is(o.L, te_float) && id_is(o.R, te_int)) o.right_to(t_float);
    if (is_assign_arith(op)) promote_assign_left(op, o);
    // The table knows a duration times a float but not times an int, so in 3 * d the 3 becomes a
    // float and the result is a duration.
    if (op == ae_op_times && id_is(o.L, te_int) && id_is(o.R, te_dur)) o.left_to(t_float);
    // For division the duration must be on the left: d / 2 becomes d / 2.0 and yields a duration,
    // while an int divided by a duration has no row.
    if ((op == ae_op_times || op == ae_op_divide) && id_is(o.L, te_dur) && id_is(o.R, te_int)) o.right_to(t_float);
    if (op == ae_op_shift_left) promote_append(o);
}

// "+" and "+=>" take strings with strings and numbers.
bool string_sum(Ruru_Type* L, Ruru_Type* R)
{
    return (is_string(L) && (is_string(R) || is_number(R))) || (is_number(L) && is_string(R));
}

// Must follow promote: a string plus an object has become two strings by then and passes.
// Operators outside the two lists, such as comparisons and "<<", are not judged here.
bool objects_refused(ae_Operator op, const Operands& o)
{
    const bool arith = op == ae_op_minus || op == ae_op_times || op == ae_op_divide || op == ae_op_percent ||
                       op == ae_op_minus_ruru || op == ae_op_times_ruru || op == ae_op_divide_ruru ||
                       op == ae_op_percent_ruru;
    const bool sum = op == ae_op_plus || op == ae_op_plus_ruru;
    if (!arith && !sum) return false;
    if (!is_object(o.L) && !is_object(o.R)) return false;
    // Strings get through for the sums alone; a string under "-" or "*" is refused.
    return !(sum && string_sum(o.L, o.R));
}

// The rows every arithmetic operator shares: same-kind numbers.
Ruru_Type* same_numbers(Ruru_Type* L, Ruru_Type* R)
{
    Ruru_Type* const kinds[] = {t_int, t_float, t_complex, t_polar};
    // The result has the operands' own kind, so an int divided by an int is typed int. Comparisons
    // use this just as a yes-or-no test.
    for (Ruru_Type* k : kinds)
        if (both(L, R, k, k)) return k;
    return nullptr;
}

Ruru_Type* plus_rows(Ruru_Type* L, Ruru_Type* R)
{
    if (Ruru_Type* t = same_numbers(L, R)) return t;
    if (both(L, R, t_dur, t_dur)) return t_dur;
    // A point in time can be moved by a duration written on either side; adding two times has no
    // row.
    if (both(L, R, t_time, t_dur) || both(L, R, t_dur, t_time)) return t_time;
    if (string_sum(L, R)) return t_string;
    return nullptr;
}

Ruru_Type* append_rows(Ruru_Type* L, Ruru_Type* R)
{
    // Two ints mean a bit shift; past this line "<<" means append.
    if (both(L, R, t_int, t_int)) return t_int;
    if (!is_array(L) || !L->array_type) return nullptr;
    // The result is the array itself, so appends can be chained: a << 1 << 2 appends to a twice.
    if (L->array_depth == 1 && isa(R, L->array_type)) return L;
    // For deeper arrays the right side must have the same base type and exactly one level less: an
    // array of int with depth 2 takes one with depth 1, as 1 + 1 == 2.
    if (is_array(R) && equals(R->array_type, L->array_type) && R->array_depth + 1 == L->array_depth) return L;
    return nullptr;
}

// Looks up the result type for operands that promote has already converted. Null means that no row
// fits, and the caller prints the error.
Ruru_Type* result_row(ae_Operator op, const Operands& o)
{
    Ruru_Type *L = o.L, *R = o.R;
    switch (op) {
    case ae_op_plus:
    case ae_op_plus_ruru: return plus_rows(L, R);
    case ae_op_minus:
        if (Ruru_Type* t = same_numbers(L, R)) return t;
        // The distance between two times is a duration, and a time less a duration is again a
        // time. A duration less a time has no row.
        if (both(L, R, t_time, t_time)) return t_dur;
        if (both(L, R, t_time, t_dur)) return t_time;
        if (both(L, R, t_dur, t_dur)) return t_dur;
        return nullptr;
    case ae_op_times:
    case ae_op_times_ruru:
        if (Ruru_Type* t = same_numbers(L, R)) return t;
        if (both(L, R, t_float, t_dur) || both(L, R, t_dur, t_float)) return t_dur;
        return nullptr;
    case ae_op_divide:
        if (Ruru_Type* t = same_numbers(L, R)) return t;
        // Dividing by a duration gives a plain float, a count of how many times it fits; dividing
        // a duration by a float keeps it a duration.
        if (both(L, R, t_dur, t_dur) || both(L, R, t_time, t_dur)) return t_float;
        if (both(L, R, t_dur, t_float)) return t_dur;
        return nullptr;
    case ae_op_percent:
        if (both(L, R, t_int, t_int)) return t_int;
        if (both(L, R, t_float, t_float)) return t_float;
        if (both(L, R, t_time, t_dur) || both(L, R, t_dur, t_dur)) return t_dur;
        return nullptr;
    case ae_op_minus_ruru:
        if (Ruru_Type* t = same_numbers(L, R)) return t;
        // The operands stand the other way round from "-": the amount is on the left and the
        // target on the right, so a duration taken from a time has the duration as L.
        if (both(L, R, t_dur, t_time)) return t_time;
        if (both(L, R, t_dur, t_dur)) return t_dur;
        return nullptr;
    case ae_op_divide_ruru:
        if (Ruru_Type* t = same_numbers(L, R)) return t;
        if (both(L, R, t_float, t_dur)) return t_dur;
        return nullptr;
    case ae_op_percent_ruru:
        if (both(L, R, t_int, t_int)) return t_int;
        if (both(L, R, t_float, t_float)) return t_float;
        if (both(L, R, t_dur, t_dur)) return t_dur;
        return nullptr;
    case ae_op_shift_left: return append_rows(L, R);
    default: break;
    }
    if (is_compare(op)) {
        // A comparison yields int whatever it compares. For 1 < 2.5 promote has made the 1 a
        // float, so the pair matches as floats and the result is still int.
        if (same_numbers(L, R)) return t_int;
        if (both(L, R, t_time, t_time) || both(L, R, t_dur, t_dur) || both(L, R, t_string, t_string)) return t_int;
        if (is_object(L) && is_object(R)) return t_int;
        return nullptr;
    }
    // No conversion is made for these, so a float on either side leaves them unresolved.
    if (is_logic_or_bitwise(op) || is_assign_bitwise(op)) return both(L, R, t_int, t_int) ? t_int : nullptr;
    return nullptr;
}

bool check_lists(ae_Operator op, a_Exp lhs, a_Exp rhs)
{
    if (lhs->s_type == ae_exp_decl && lhs->decl.num_var_decls > 1) {
        EM_error2(lhs->linepos, "cannot '%s' from/to a multi-variable declaration", op2str(op));
        return false;
    }
    if (rhs->s_type == ae_exp_decl && rhs->decl.num_var_decls > 1) {
        EM_error2(rhs->linepos, "cannot '%s' from/to a multi-variable declaration", op2str(op));
        return false;
    }
    // Several values are allowed on the left of "=>" because they may be the arguments of a call,
    // as in (1, 2) => f. A list on the right is refused for any operator.
    if ((lhs->next && op != ae_op_ruru) || rhs->next) {
        EM_error2(lhs->linepos, "multi-value (%s) operation not supported/implemented...", op2str(op));
        return false;
    }
    return true;
}

} // namespace

bool rr_check_assign_target(ae_Operator op, a_Exp lhs, a_Exp rhs, Ruru_Type* L, Ruru_Type* R)
{
    const char* reason = nullptr;
    // The conditional case comes first and holds for each operator; the next test lets three forms
    // through when the target is "now" itself.
    if (rr_now_in_conditional(rhs))
        reason = "...(reason: --- 'now' cannot be assigned through a conditional expression)";
    else if (rr_is_now(rhs) && op != ae_op_ruru && op != ae_op_at_ruru && op != ae_op_plus_ruru)
        reason = "...(reason: --- 'now' can only be advanced with '=>' or '+=>')";
    if (!reason) {
        // The operand is marked only once the target is accepted, so a refused one is left
        // unmarked.
        rr_mark_emit_var(rhs);
        return true;
    }
    if (op == ae_op_ruru)
        EM_error2(lhs->linepos, "cannot ruru/assign '=>' on types '%s' => '%s'...", rr_tname(L).c_str(),
                  rr_tname(R).c_str());
    else
        EM_error2(lhs->linepos, "cannot assign '%s' on types '%s' %s '%s'...", op2str(op), rr_tname(L).c_str(),
                  op2str(op), rr_tname(R).c_str());
    EM_error2(lhs->linepos, "%s", reason);
    return false;
}

// Picks the result type of a binary operator, or returns null after an error is printed. Stream
// I/O is settled first, then come conversions, the refusal of objects and the test of the
// assignment target. The "=>" family then goes to its own functions, and the rest is read from
// result_row.
Ruru_Type* type_engine_check_op(Ruru_Env* env, ae_Operator op, a_Exp lhs, a_Exp rhs, a_Exp_Binary_* binary)
{
    if (!check_lists(op, lhs, rhs)) return nullptr;
    Operands o{lhs, rhs, lhs->type, rhs->type};

    // Handled before promote so that the operand keeps its type. The result is the stream, which
    // lets one statement move several values: out <- a <- b. An operand that is neither number nor
    // string falls through to the general error.
    if ((op == ae_op_arrow_left || op == ae_op_arrow_right) && isa(o.L, t_io)) {
        if (op == ae_op_arrow_right && rhs->s_meta != ae_meta_var) {
            EM_error2(rhs->linepos, "cannot perform I/O assignment via '->' to non-mutable value");
            return nullptr;
        }
        if (is_number(o.R) || is_string(o.R)) {
            // "->" reads from the stream into the right operand's storage.
            if (op == ae_op_arrow_right) rr_mark_emit_var(rhs);
            return o.L;
        }
    }

    promote(op, o);

    if (objects_refused(op, o)) {
        EM_error2(lhs->linepos, "cannot perform '%s' on object references...", op2str(op));
        return nullptr;
    }

    if (is_assign_arith(op) || is_assign_bitwise(op)) {
        // Mutability is tested before rr_check_assign_target, since that call marks the operand as
        // an address when it succeeds.
        if (rhs->s_meta != ae_meta_var) {
            EM_error2(lhs->linepos, "cannot assign '%s' on types '%s' %s '%s'...", op2str(op), rr_tname(o.L).c_str(),
                      op2str(op), rr_tname(o.R).c_str());
            EM_error2(lhs->linepos, "...(reason: --- right-side operand is not mutable)");
            return nullptr;
        }
        if (!rr_check_assign_target(op, lhs, rhs, o.L, o.R)) return nullptr;
    }

    switch (op) {
    // These functions read lhs->type and rhs->type afresh and make any conversions of their own,
    // so o is not passed on.
    case ae_op_ruru: return type_engine_check_op_ruru(env, lhs, rhs, binary);
    case ae_op_at_ruru: return type_engine_check_op_at_ruru(env, lhs, rhs);
    case ae_op_unruru: return type_engine_check_op_unruru(env, lhs, rhs);
    case ae_op_upruru: return type_engine_check_op_upruru(env, lhs, rhs);
    default: break;
    }
    if (Ruru_Type* t = result_row(op, o)) return t;
    EM_error2(lhs->linepos, "cannot resolve operator '%s' on types '%s' and '%s'", op2str(op), rr_tname(o.L).c_str(),
              rr_tname(o.R).c_str());
    return nullptr;
}

// Assigns a reference or value without the object restriction of "=>". The right side must be
// mutable, and the left type must be the right type or derive from it.
Ruru_Type* type_engine_check_op_at_ruru(Ruru_Env*, a_Exp lhs, a_Exp rhs)
{
    Ruru_Type *L = lhs->type, *R = rhs->type;
    if (rhs->s_meta != ae_meta_var) {
        EM_error2(lhs->linepos, "cannot assign '@=>' on types '%s' @=> '%s'...", rr_tname(L).c_str(),
                  rr_tname(R).c_str());
        EM_error2(lhs->linepos, "...(reason: --- right-side operand is not mutable)");
        return nullptr;
    }
    // A declaration as the target, as in x @=> Foo y, is marked as a reference here, ahead of the
    // type tests.
    if (rhs->s_type == ae_exp_decl && rhs->decl.type) rhs->decl.type->ref = 1;
    // The one conversion made here; L changes along with cast_to, so the isa test below compares
    // float with float.
    if (equals(L, t_int) && equals(R, t_float)) lhs->cast_to = L = t_float;
    if (!isa(L, R)) {
        EM_error2(lhs->linepos, "cannot assign '@=>' on types '%s' @=> '%s'...", rr_tname(L).c_str(),
                  rr_tname(R).c_str());
        EM_error2(lhs->linepos, "...(reason: --- incompatible types for assignment)");
        return nullptr;
    }
    if (!rr_check_assign_target(ae_op_at_ruru, lhs, rhs, L, R)) return nullptr;
    // The target's type is the result, so a chain such as a @=> b @=> c goes on from b.
    return R;
}

// Both sides must be analysis generators. The right one is the result, so a longer chain continues
// from it.
Ruru_Type* type_engine_check_op_upruru(Ruru_Env*, a_Exp lhs, a_Exp rhs)
{
    if (isa(lhs->type, t_uana) && isa(rhs->type, t_uana)) return rhs->type;
    EM_error2(lhs->linepos, "no suitable resolution for binary operator '=^'...");
    EM_error2(lhs->linepos, "...on types '%s' and '%s'", rr_tname(lhs->type).c_str(), rr_tname(rhs->type).c_str());
    return nullptr;
}

// Unlinking asks just that both sides are unit generators; unlike linking, it does not look at
// their inputs and outputs.
Ruru_Type* type_engine_check_op_unruru(Ruru_Env*, a_Exp lhs, a_Exp rhs)
{
    if (isa(lhs->type, t_ugen) && isa(rhs->type, t_ugen)) return rhs->type;
    EM_error2(lhs->linepos, "no suitable resolution for binary operator '=<'...");
    EM_error2(lhs->linepos, "...on types '%s' and '%s'", rr_tname(lhs->type).c_str(), rr_tname(rhs->type).c_str());
    return nullptr;
}

bool type_engine_check_cast_valid(Ruru_Env*, Ruru_Type* to, Ruru_Type* from)
{
    // Passes in both directions, so an object may be cast to a parent type or down to a derived
    // one.
    if (isa(from, to) || isa(to, from)) return true;
    const bool from_int = isa(from, t_int), from_float = isa(from, t_float);
    if (isa(to, t_float) && from_int) return true;
    // Float to int is accepted as a cast, though the operator checks do not make that conversion
    // on their own.
    if (isa(to, t_int) && from_float) return true;
    if (isa(to, t_complex) && (from_int || from_float || isa(from, t_polar))) return true;
    if (isa(to, t_polar) && (from_int || from_float || isa(from, t_complex))) return true;
    // Reached by unrelated types and by narrowing from complex or polar to a plain number, which
    // is refused.
    return false;
}
