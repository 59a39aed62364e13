// The arithmetic, comparison, bitwise, operate-and-assign and cast
// instructions against tables computed independently (gen_tables.py).
#include <gtest/gtest.h>

#include <limits>

#include "instr_fixture.h"

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// For an assigning form, a is the variable's old value and b the pushed operand; r is then
// expected both on the stack and in the variable. When error is set, r is not looked at.
struct IntCase {
    const char* instr;
    t_RRINT a, b, r;
    const char* error; // exception name, or null
};
struct IntUnaryCase {
    const char* instr;
    t_RRINT a, r;
};
// pushed and after are separate because the value left on the stack may differ from the one
// stored: before 5, pushed 5, after 6 describes a step that yields the old value.
struct IntStepCase {
    const char* instr;
    t_RRINT before, pushed, after;
};
// b is ignored for Negate_double, which takes one operand.
struct FloatCase {
    const char* instr;
    double a, b, r;
};
struct FloatCompareCase {
    const char* instr;
    double a, b;
    t_RRINT r;
};
// Two doubles with no padding, so InstrRunner::push and top can move it as one raw 16-byte value
// for both the complex and the polar instructions.
struct Pair {
    double first, second;
};
// instr is the plain name. The test appends "_Assign" itself, so a row must not carry that suffix.
struct PairCase {
    const char* instr;
    Pair a, b, r;
    // Largest distance allowed for each component, in representable doubles. Even 0 lets -0 match
    // +0, because ulps_apart maps both to key 0.
    int ulps;
};
// The kinds decide how much of each Pair counts: a word or a float uses first alone. Words travel
// as doubles here, so integers beyond 2^53 in size may not be exact. ulps applies to pair results;
// word and float results must match exactly.
struct CastCase {
    const char* instr;
    unsigned in_kind;
    Pair in;
    unsigned out_kind;
    Pair r;
    int ulps;
};

#include "math_tables.inc"

// The full word an int occupies: sign-extended.
int64_t top_word(InstrRunner& m) { return m.top<int64_t>(); }

// %a prints doubles in hexadecimal, so a failing case can be reproduced exactly, which rounded
// decimals would not allow.
std::string case_text(const char* instr, double a, double b)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s(%a, %a)", instr, a, b);
    return buf;
}

} // namespace

TEST(IntTable, BinaryAndAssignForms)
{
    InstrRunner m;
    LogCapture log;
    for (const IntCase& c : kIntCases) {
        SCOPED_TRACE(std::string(c.instr) + "(" + std::to_string(c.a) + ", " + std::to_string(c.b) + ")");
        // Besides emptying the stack, this clears is_done, which an earlier failing case such as a
        // division error has left set.
        m.reset();
        // The captured text is compared as a whole, so lines from an earlier case would break the
        // match.
        LogCapture::text().clear();
        const bool assign = ends_with(c.instr, "_Assign");
        int64_t variable = 0x5a5a5a5a5a5a5a5a; // proves the store writes the whole word
        // Plain forms take a below b. Assigning forms take b below the address of the variable
        // that holds a.
        if (assign) {
            rr_store_int(&variable, c.a);
            m.push_int(c.b);
            m.push_ptr(&variable);
        } else {
            m.push_int(c.a);
            m.push_int(c.b);
        }
        m.run(c.instr);
        if (c.error) {
            EXPECT_TRUE(m.ended());
            // The id 7 and the name "instr" come from the InstrRunner constructor and PC 0 from
            // reset(), so changing those means changing this text.
            EXPECT_EQ(LogCapture::text(), std::string("[ruru](VM): ") + c.error + " in shred[id=7:instr], PC=[0]\n");
            if (assign) {
                EXPECT_EQ(rr_load_int(&variable), c.a) << "a failed assignment leaves the variable";
            }
            continue;
        }
        EXPECT_FALSE(m.ended());
        // This must be fatal: on a stack that is too short, top() would read below its start.
        ASSERT_EQ(m.depth(), sz_WORD);
        // All 64 bits are compared, so a result that was not sign-extended fails for negative
        // values.
        EXPECT_EQ(top_word(m), int64_t{c.r});
        if (assign) {
            EXPECT_EQ(variable, int64_t{c.r});
        }
    }
}

TEST(IntTable, UnaryInPlace)
{
    InstrRunner m;
    for (const IntUnaryCase& c : kIntUnaryCases) {
        SCOPED_TRACE(std::string(c.instr) + "(" + std::to_string(c.a) + ")");
        m.reset();
        // A marker below the operand, checked afterwards to show that the instruction replaced
        // just the top word.
        m.push_int(99);
        m.push_int(c.a);
        m.run(c.instr);
        ASSERT_EQ(m.depth(), 2 * sz_WORD);
        EXPECT_EQ(top_word(m), int64_t{c.r});
        EXPECT_EQ(rr_load_int(m.shred->reg->stack), 99);
    }
}

TEST(IntTable, IncrementAndDecrement)
{
    InstrRunner m;
    for (const IntStepCase& c : kIntStepCases) {
        SCOPED_TRACE(std::string(c.instr) + "(" + std::to_string(c.before) + ")");
        m.reset();
        int64_t variable = 0;
        rr_store_int(&variable, c.before);
        // The address is the sole operand. It is replaced by the pushed value, so the depth stays
        // at one word.
        m.push_ptr(&variable);
        m.run(c.instr);
        ASSERT_EQ(m.depth(), sz_WORD);
        EXPECT_EQ(top_word(m), int64_t{c.pushed});
        EXPECT_EQ(variable, int64_t{c.after});
    }
}

TEST(FloatTable, BinaryAssignAndNegate)
{
    InstrRunner m;
    for (const FloatCase& c : kFloatCases) {
        SCOPED_TRACE(case_text(c.instr, c.a, c.b));
        m.reset();
        // Set for every form but passed to the instruction only by the assigning ones.
        double variable = c.a;
        if (std::string(c.instr) == "Negate_double") {
            m.push_float(c.a);
        } else if (ends_with(c.instr, "_Assign")) {
            m.push_float(c.b);
            m.push_ptr(&variable);
        } else {
            m.push_float(c.a);
            m.push_float(c.b);
        }
        m.run(c.instr);
        ASSERT_EQ(m.depth(), rr_kind_bytes(kind_FLOAT));
        // Compared by bits, so -0 and +0 differ here, while any NaN matches any other NaN.
        EXPECT_TRUE(same_double(m.top<double>(), c.r)) << "got " << m.top<double>() << " want " << c.r;
        if (ends_with(c.instr, "_Assign")) {
            EXPECT_TRUE(same_double(variable, c.r));
        }
    }
}

TEST(FloatTable, Comparisons)
{
    InstrRunner m;
    for (const FloatCompareCase& c : kFloatCompareCases) {
        SCOPED_TRACE(case_text(c.instr, c.a, c.b));
        m.reset();
        m.push_float(c.a);
        m.push_float(c.b);
        m.run(c.instr);
        ASSERT_EQ(m.depth(), sz_WORD);
        EXPECT_EQ(top_word(m), int64_t{c.r});
    }
}

TEST(PairTable, ComplexAndPolarBinaryAndAssignForms)
{
    InstrRunner m;
    for (const PairCase& c : kPairCases) {
        // Each row runs twice, as the plain and as the assigning form, with the same expected
        // result and tolerance.
        for (bool assign : {false, true}) {
            const std::string name = std::string(c.instr) + (assign ? "_Assign" : "");
            SCOPED_TRACE(name + case_text("", c.a.first, c.a.second) + case_text("", c.b.first, c.b.second));
            m.reset();
            Pair variable = c.a;
            if (assign) {
                m.push(c.b);
                m.push_ptr(&variable);
            } else {
                m.push(c.a);
                m.push(c.b);
            }
            m.run(name);
            ASSERT_EQ(m.depth(), rr_kind_bytes(kind_PAIR));
            const Pair got = m.top<Pair>();
            EXPECT_LE(ulps_apart(got.first, c.r.first), uint64_t(c.ulps)) << got.first << " vs " << c.r.first;
            EXPECT_LE(ulps_apart(got.second, c.r.second), uint64_t(c.ulps)) << got.second << " vs " << c.r.second;
            if (assign) {
                // The variable must equal the pushed result bit for bit; the tolerance covers only
                // the difference from the table.
                EXPECT_TRUE(same_double(variable.first, got.first));
                EXPECT_TRUE(same_double(variable.second, got.second));
            }
        }
    }
}

TEST(CastTable, EveryNumericConversion)
{
    InstrRunner m;
    for (const CastCase& c : kCastCases) {
        SCOPED_TRACE(case_text(c.instr, c.in.first, c.in.second));
        m.reset();
        m.push_int(-1); // the value below the cast stays untouched
        if (c.in_kind == kind_WORD) m.push_int(static_cast<t_RRINT>(c.in.first));
        else if (c.in_kind == kind_FLOAT) m.push_float(c.in.first);
        else m.push(c.in);
        m.run(c.instr);
        // The input is gone and the output stands above the marker: a cast from int to complex
        // leaves 8 + 16 = 24 bytes.
        ASSERT_EQ(m.depth(), sz_WORD + rr_kind_bytes(c.out_kind));
        EXPECT_EQ(rr_load_int(m.shred->reg->stack), -1);
        if (c.out_kind == kind_WORD) {
            EXPECT_EQ(top_word(m), static_cast<int64_t>(c.r.first));
        } else if (c.out_kind == kind_FLOAT) {
            EXPECT_TRUE(same_double(m.top<double>(), c.r.first));
        } else {
            const Pair got = m.top<Pair>();
            EXPECT_LE(ulps_apart(got.first, c.r.first), uint64_t(c.ulps)) << got.first << " vs " << c.r.first;
            EXPECT_LE(ulps_apart(got.second, c.r.second), uint64_t(c.ulps)) << got.second << " vs " << c.r.second;
        }
    }
}
