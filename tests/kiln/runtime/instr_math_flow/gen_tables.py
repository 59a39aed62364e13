#!/usr/bin/env python3
"""Expected results of the arithmetic, comparison, bitwise and cast
instructions, computed independently of the engine with exact Python
integers (reduced to 32-bit two's complement) and IEEE doubles.

Regenerate after changing the cases:
    python3 tests/kiln/runtime/instr_math_flow/gen_tables.py > tests/kiln/runtime/instr_math_flow/math_tables.inc
"""

import math

INT_MIN = -(2 ** 31)
INT_MAX = 2 ** 31 - 1


def wrap(x):
    """Reduce an exact integer to a signed 32-bit value."""
    return ((x + 2 ** 31) % 2 ** 32) - 2 ** 31


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


def trunc_mod(a, b):
    return a - trunc_div(a, b) * b


def shift_count(b):
    return b % 256  # the low 8 bits of the count


def shl(a, b):
    n = shift_count(b)
    return 0 if n >= 32 else wrap(a << n)


def shr_logical(a, b):
    n = shift_count(b)
    return 0 if n >= 32 else wrap((a % 2 ** 32) >> n)


def shr_arith(a, b):
    n = shift_count(b)
    return (-1 if a < 0 else 0) if n >= 32 else a >> n  # Python's >> floors: arithmetic


def division(op):
    def f(a, b):
        if b == 0:
            return None, "DivideByZero"
        if a == INT_MIN and b == -1:
            return None, "IntegerOverflow"
        return op(a, b), None
    return f


def plain(op):
    return lambda a, b: (wrap(op(a, b)), None)


INT_BINARY = {
    "Add_int": plain(lambda a, b: a + b),
    "Minus_int": plain(lambda a, b: a - b),
    "Times_int": plain(lambda a, b: a * b),
    "Divide_int": division(trunc_div),
    "Mod_int": division(trunc_mod),
    "Binary_And": plain(lambda a, b: a & b),
    "Binary_Or": plain(lambda a, b: a | b),
    "Binary_Xor": plain(lambda a, b: a ^ b),
    "Binary_Shift_Left": plain(shl),
    "Binary_Shift_Right": plain(shr_logical),
    "Lt_int": plain(lambda a, b: int(a < b)),
    "Gt_int": plain(lambda a, b: int(a > b)),
    "Le_int": plain(lambda a, b: int(a <= b)),
    "Ge_int": plain(lambda a, b: int(a >= b)),
    "Eq_int": plain(lambda a, b: int(a == b)),
    "Neq_int": plain(lambda a, b: int(a != b)),
    "And": plain(lambda a, b: int(a != 0 and b != 0)),
    "Or": plain(lambda a, b: int(a != 0 or b != 0)),
}

# Operate-and-assign: the variable x is the left operand, the value v the
# right; the same operations, except that the assigning right shift is
# arithmetic where the plain one is logical.
INT_ASSIGN = {name + "_Assign": INT_BINARY[name] for name in (
    "Add_int", "Minus_int", "Times_int", "Divide_int", "Mod_int",
    "Binary_And", "Binary_Or", "Binary_Xor", "Binary_Shift_Left")}
INT_ASSIGN["Binary_Shift_Right_Assign"] = plain(shr_arith)

INT_VALUES = [0, 1, -1, 2, -2, 7, -7, -8, 46341, 0x55555555, INT_MAX, INT_MIN]
SHIFT_COUNTS = [0, 1, 4, 31, 32, 33, 63, 255, 256, 257, -1, -32, INT_MIN]
SHIFTS = {"Binary_Shift_Left", "Binary_Shift_Right", "Binary_Shift_Left_Assign", "Binary_Shift_Right_Assign"}

INT_UNARY = {
    "Negate_int": lambda a: wrap(-a),
    "Complement_int": lambda a: wrap(~a),
    "Not_int": lambda a: int(a == 0),
}

# (instruction, value pushed, value left in the variable)
INT_STEP = {
    "PreInc_int": lambda x: (wrap(x + 1), wrap(x + 1)),
    "PostInc_int": lambda x: (x, wrap(x + 1)),
    "PreDec_int": lambda x: (wrap(x - 1), wrap(x - 1)),
    "PostDec_int": lambda x: (x, wrap(x - 1)),
}

FLOAT_VALUES = [0.0, -0.0, 1.5, -7.5, 2.0, 0.1, 1e308, 5e-324, math.inf, -math.inf, math.nan]


def fmod(a, b):
    # C fmod: NaN for b = 0 or infinite a; a unchanged for infinite b.
    if math.isnan(a) or math.isnan(b) or b == 0 or math.isinf(a):
        return math.nan
    if math.isinf(b):
        return a
    return math.fmod(a, b)


def ieee_div(a, b):
    if b == 0:
        if math.isnan(a) or a == 0:
            return math.nan
        negative = (math.copysign(1, a) < 0) != (math.copysign(1, b) < 0)
        return -math.inf if negative else math.inf
    return a / b


def ieee(op):
    def f(a, b):
        try:
            return op(a, b)
        except (OverflowError, ValueError):
            return math.nan
    return f


FLOAT_BINARY = {
    "Add_double": ieee(lambda a, b: a + b),
    "Minus_double": ieee(lambda a, b: a - b),
    "Times_double": ieee(lambda a, b: a * b),
    "Divide_double": ieee_div,
    "Mod_double": fmod,
}
FLOAT_BINARY.update({name + "_Assign": op for name, op in list(FLOAT_BINARY.items())})

FLOAT_COMPARE = {
    "Lt_double": lambda a, b: a < b,
    "Gt_double": lambda a, b: a > b,
    "Le_double": lambda a, b: a <= b,
    "Ge_double": lambda a, b: a >= b,
    "Eq_double": lambda a, b: a == b,
    "Neq_double": lambda a, b: a != b,  # Python's != is true with a NaN, as IEEE says
}

# --- complex and polar ----------------------------------------------------------


def c_add(a, b): return (a[0] + b[0], a[1] + b[1])
def c_sub(a, b): return (a[0] - b[0], a[1] - b[1])
def c_mul(a, b): return (a[0] * b[0] - a[1] * b[1], a[0] * b[1] + a[1] * b[0])


def c_div(a, b):
    den = b[0] * b[0] + b[1] * b[1]
    d = math.inf if den == 0 else 1.0 / den
    return (ieee(lambda p, q: p * q)(a[0] * b[0] + a[1] * b[1], d),
            ieee(lambda p, q: p * q)(a[1] * b[0] - a[0] * b[1], d))


def p_sum(a, b, sign):
    x = a[0] * math.cos(a[1]) + sign * (b[0] * math.cos(b[1]))
    y = a[0] * math.sin(a[1]) + sign * (b[0] * math.sin(b[1]))
    return (math.hypot(x, y), math.atan2(y, x))


def p_mul(a, b): return (a[0] * b[0], a[1] + b[1])
def p_div(a, b): return (a[0] / b[0], a[1] - b[1])


# (operation, ulps allowed): sums of polar values go through hypot, whose
# rounding may differ by an ulp between libraries; everything else is exact.
PAIR_OPS = {
    "Add_complex": (c_add, 0), "Minus_complex": (c_sub, 0),
    "Times_complex": (c_mul, 0), "Divide_complex": (c_div, 0),
    "Add_polar": (lambda a, b: p_sum(a, b, 1.0), 2), "Minus_polar": (lambda a, b: p_sum(a, b, -1.0), 2),
    "Times_polar": (p_mul, 0), "Divide_polar": (p_div, 0),
}

COMPLEX_VALUES = [(1.0, 2.0), (3.0, -4.0), (-1.5, 0.25), (0.001, 7.0), (0.0, 0.0)]
POLAR_VALUES = [(1.0, 0.0), (1.0, math.pi), (2.0, 3.0), (4.0, 5.0), (0.5, -2.5), (3.0, math.pi / 2)]

# --- casts ----------------------------------------------------------------------


def to_int(f):
    if math.isnan(f):
        return 0
    if f <= INT_MIN:
        return INT_MIN
    if f >= INT_MAX:
        return INT_MAX
    return int(f)  # truncates toward zero


CAST_DOUBLES = [2.9, -2.9, 0.0, -0.0, 0.5, -0.5, 2147483647.0, 2147483647.9, 2147483648.0, -2147483648.0,
                -2147483648.9, -2147483649.0, 1e300, -1e300, math.inf, -math.inf, math.nan, 123456789.75]
CAST_INTS = [0, 1, -3, 7, INT_MAX, INT_MIN]
CAST_PAIRS = [(0.0, 0.0), (-1.0, 0.0), (3.0, 4.0), (-2.0, -2.0), (1e-3, -5.0), (1e200, 1e200)]


def polar_of(c):
    return (math.hypot(c[0], c[1]), math.atan2(c[1], c[0]))


def complex_of(p):
    return (p[0] * math.cos(p[1]), p[0] * math.sin(p[1]))


# --- output ---------------------------------------------------------------------


def lit_int(v):
    return "(-2147483647 - 1)" if v == INT_MIN else str(v)


def lit_double(v):
    if math.isnan(v):
        return "NaN"
    if math.isinf(v):
        return "Inf" if v > 0 else "-Inf"
    return v.hex()


def lit_str(s):
    return "nullptr" if s is None else '"%s"' % s


def main():
    out = []
    w = out.append
    w("// Generated by tests/kiln/runtime/instr_math_flow/gen_tables.py; do not edit.")
    w("// Regenerate: python3 tests/kiln/runtime/instr_math_flow/gen_tables.py > tests/kiln/runtime/instr_math_flow/math_tables.inc")
    w("")

    w("// instruction, a (or x), b (or v), result, exception")
    w("static const IntCase kIntCases[] = {")
    for table in (INT_BINARY, INT_ASSIGN):
        for name, op in table.items():
            rights = SHIFT_COUNTS if name in SHIFTS else INT_VALUES
            for a in INT_VALUES:
                for b in rights:
                    r, err = op(a, b)
                    w('    {"%s", %s, %s, %s, %s},' % (name, lit_int(a), lit_int(b), lit_int(r or 0), lit_str(err)))
    w("};")
    w("")

    w("// instruction, a, result")
    w("static const IntUnaryCase kIntUnaryCases[] = {")
    for name, op in INT_UNARY.items():
        for a in INT_VALUES:
            w('    {"%s", %s, %s},' % (name, lit_int(a), lit_int(op(a))))
    w("};")
    w("")

    w("// instruction, variable before, value pushed, variable after")
    w("static const IntStepCase kIntStepCases[] = {")
    for name, op in INT_STEP.items():
        for x in INT_VALUES:
            pushed, stored = op(x)
            w('    {"%s", %s, %s, %s},' % (name, lit_int(x), lit_int(pushed), lit_int(stored)))
    w("};")
    w("")

    w("// instruction, a (or x), b (or v), result")
    w("static const FloatCase kFloatCases[] = {")
    for name, op in FLOAT_BINARY.items():
        for a in FLOAT_VALUES:
            for b in FLOAT_VALUES:
                w('    {"%s", %s, %s, %s},' % (name, lit_double(a), lit_double(b), lit_double(op(a, b))))
    for a in FLOAT_VALUES:
        w('    {"Negate_double", %s, 0.0, %s},' % (lit_double(a), lit_double(-a)))
    w("};")
    w("")

    w("// instruction, a, b, int result")
    w("static const FloatCompareCase kFloatCompareCases[] = {")
    for name, op in FLOAT_COMPARE.items():
        for a in FLOAT_VALUES:
            for b in FLOAT_VALUES:
                w('    {"%s", %s, %s, %d},' % (name, lit_double(a), lit_double(b), int(op(a, b))))
    w("};")
    w("")

    w("// instruction (binary and _Assign forms), a, b, result, ulps allowed")
    w("static const PairCase kPairCases[] = {")
    for name, (op, ulps) in PAIR_OPS.items():
        values = COMPLEX_VALUES if name.endswith("complex") else POLAR_VALUES
        for a in values:
            for b in values:
                r = op(a, b)
                w('    {"%s", {%s, %s}, {%s, %s}, {%s, %s}, %d},' % (
                    name, *map(lit_double, a), *map(lit_double, b), *map(lit_double, r), ulps))
    w("};")
    w("")

    w("// instruction, input kind, input, result kind, result, ulps allowed (kind 4 is an int)")
    w("static const CastCase kCastCases[] = {")
    for f in CAST_DOUBLES:
        w('    {"Cast_double2int", 8, {%s, 0}, 4, {%s, 0}, 0},' % (lit_double(f), lit_int(to_int(f))))
        w('    {"Cast_double2complex", 8, {%s, 0}, 16, {%s, 0.0}, 0},' % (lit_double(f), lit_double(f)))
        w('    {"Cast_double2polar", 8, {%s, 0}, 16, {%s, 0.0}, 0},' % (lit_double(f), lit_double(f)))
    for i in CAST_INTS:
        w('    {"Cast_int2double", 4, {%s, 0}, 8, {%s, 0}, 0},' % (lit_int(i), lit_double(float(i))))
        w('    {"Cast_int2complex", 4, {%s, 0}, 16, {%s, 0.0}, 0},' % (lit_int(i), lit_double(float(i))))
        w('    {"Cast_int2polar", 4, {%s, 0}, 16, {%s, 0.0}, 0},' % (lit_int(i), lit_double(float(i))))
    for c in CAST_PAIRS:
        w('    {"Cast_complex2polar", 16, {%s, %s}, 16, {%s, %s}, 2},' % (
            *map(lit_double, c), *map(lit_double, polar_of(c))))
        w('    {"Cast_polar2complex", 16, {%s, %s}, 16, {%s, %s}, 0},' % (
            *map(lit_double, c), *map(lit_double, complex_of(c))))
    w("};")
    print("\n".join(out))


if __name__ == "__main__":
    main()
