// Values of the Std and Math functions at the points where a formula, a
// rounding rule or a range limit decides the answer.
#include <cmath>
#include <limits>

#include "stdlib_fixture.h"
#include "ruru_array.h"

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// Held in 64 bits with an LL suffix, since 2147483648 does not fit a 32-bit int before the minus
// sign is applied.
constexpr int64_t INT_MIN32 = -2147483648LL;

// One call and its answer: the class, the function, the arguments in order and the value expected
// in the float result.
struct Float_Case {
    const char* cls;
    const char* name;
    std::vector<Lib_Arg> args;
    double expected;
};

// The same for functions whose answer is read from the integer result.
struct Int_Case {
    const char* cls;
    const char* name;
    std::vector<Lib_Arg> args;
    int64_t expected;
};

TEST_F(LibTest, FloatFunctionsGiveTheirDefinedValues)
{
    // Halves round away from zero, so -2.5 gives -3. fmod cuts the quotient: -7 / 3 becomes -2,
    // leaving -1. remainder takes the nearest quotient: 7 / 4 becomes 2, and 7 - 8 is -1. On the
    // level scales 100 stands for 1, so an rms of 0.1 gives 100 - 20 = 80, while a result below 0
    // is raised to 0. Pitch doubles every 12 steps from 440 at 69, which makes 81 equal to 880.
    const Float_Case cases[] = {
        // rounding rules
        {"Math", "round", {F(-2.5)}, -3},
        {"Math", "round", {F(2.5)}, 3},
        {"Math", "trunc", {F(-2.5)}, -2},
        {"Math", "floor", {F(-2.5)}, -3},
        {"Math", "ceil", {F(-2.5)}, -2},
        {"Math", "fmod", {F(-7), F(3)}, -1},
        {"Math", "remainder", {F(7), F(4)}, -1},
        {"Math", "remainder", {F(5), F(4)}, 1},
        // argument order and the less usual ones
        {"Math", "atan2", {F(1), F(0)}, M_PI / 2},
        {"Math", "hypot", {F(3), F(4)}, 5},
        {"Math", "pow", {F(2), F(10)}, 1024},
        {"Math", "log2", {F(8)}, 3},
        {"Math", "log10", {F(1000)}, 3},
        {"Math", "min", {F(2), F(-1)}, -1},
        {"Math", "max", {F(2), F(-1)}, 2},
        {"Math", "min", {F(NaN), F(4)}, 4}, // y unless x < y
        // sign and magnitude
        {"Std", "sgn", {F(-0.0)}, 0},
        {"Std", "sgn", {F(-3)}, -1},
        {"Math", "sgn", {F(0.25)}, 1},
        {"Std", "fabs", {F(-2.5)}, 2.5},
        // pitch and level scales
        {"Std", "mtof", {F(69)}, 440},
        {"Std", "mtof", {F(-1500)}, 0},
        {"Math", "mtof", {F(81)}, 880},
        {"Std", "ftom", {F(440)}, 69},
        {"Std", "ftom", {F(0)}, -1500},
        {"Std", "powtodb", {F(1)}, 100},
        {"Std", "powtodb", {F(-1)}, 0},
        {"Std", "rmstodb", {F(0.000001)}, 0}, // the formula gives -20
        {"Std", "rmstodb", {F(0.1)}, 80},
        {"Std", "dbtorms", {F(100)}, 1},
        {"Std", "dbtorms", {F(80)}, 0.1},
        {"Math", "dbtopow", {F(0)}, 0},
        {"Math", "dbtopow", {F(110)}, 10},
        // parts of pairs
        {"Math", "re", {C(3, -4)}, 3},
        {"Math", "im", {C(3, -4)}, -4},
        {"Math", "mag", {C(2, 0.5)}, 2},
        {"Math", "phase", {C(2, 0.5)}, 0.5},
    };
    for (const Float_Case& c : cases) {
        const double got = call(c.cls, c.name, c.args).v_float;
        // The tolerance absorbs rounding in the logarithms and powers. It cannot tell -0.0 from 0,
        // which is why fabs has a test of its own for that.
        EXPECT_NEAR(got, c.expected, 1e-9) << c.cls << "." << c.name;
    }
}

TEST_F(LibTest, IntFunctionsGiveTheirDefinedValues)
{
    // nextpow2 goes strictly above its argument, so 8 gives 16, while ensurePow2 leaves 8 alone.
    // ensurePow2 answers 0 for 1. The magnitude of the smallest 32-bit int has no positive 32-bit
    // counterpart, so abs returns the argument itself. rand2 with equal bounds has a single
    // possible answer.
    const Int_Case cases[] = {
        {"Std", "abs", {I(-5)}, 5},
        {"Math", "abs", {I(7)}, 7},
        {"Std", "abs", {I(INT_MIN32)}, INT_MIN32}, // the int wraps, as negation does
        {"Math", "nextpow2", {I(0)}, 0},
        {"Math", "nextpow2", {I(5)}, 8},
        {"Math", "nextpow2", {I(8)}, 16},
        {"Math", "ensurePow2", {I(0)}, 0},
        {"Math", "ensurePow2", {I(1)}, 0},
        {"Math", "ensurePow2", {I(2)}, 2},
        {"Math", "ensurePow2", {I(5)}, 8},
        {"Math", "ensurePow2", {I(8)}, 8},
        {"Math", "ensurePow2", {I(513)}, 1024},
        {"Math", "ensurePow2", {I(1024)}, 1024},
        {"Math", "isinf", {F(INF)}, 1},
        {"Math", "isinf", {F(-INF)}, 1},
        {"Math", "isinf", {F(std::numeric_limits<double>::max())}, 0},
        {"Math", "isinf", {F(NaN)}, 0},
        // NaN is reported, not answered with 0 for everything
        {"Math", "isnan", {F(NaN)}, 1},
        {"Math", "isnan", {F(-NaN)}, 1},
        {"Math", "isnan", {F(1.5)}, 0},
        {"Math", "isnan", {F(INF)}, 0},
        {"Std", "rand2", {I(3), I(3)}, 3},
    };
    for (const Int_Case& c : cases) {
        const Ruru_DL_Return r = call(c.cls, c.name, c.args);
        EXPECT_EQ(r.v_int, c.expected) << c.cls << "." << c.name;
    }
}

TEST_F(LibTest, FabsClearsTheSignBitOfNegativeZero)
{
    // -0.0 compares equal to 0, so only the sign bit shows the difference. An implementation that
    // negates values below zero would let -0.0 through unchanged.
    EXPECT_FALSE(std::signbit(call("Math", "fabs", {F(-0.0)}).v_float));
}

TEST_F(LibTest, Rand2CoversItsRangeInEitherOrder)
{
    // The fixed seed makes the draws repeat from run to run, so this test does not fail now and
    // then by chance.
    call("Std", "srand", {I(1234)});
    for (const auto& [lo, hi] : {std::pair<int, int>{1, 5}, {5, 1}}) {
        // Six counters let the value serve as its own index, with index 0 left unused. The two
        // range checks come before the increment because a value outside 1 to 5 could write past
        // the vector. With 2000 draws, an even spread gives each value about 400.
        std::vector<int> seen(6, 0);
        for (int k = 0; k < 2000; k++) {
            const int64_t v = call("Std", "rand2", {I(lo), I(hi)}).v_int;
            ASSERT_GE(v, 1);
            ASSERT_LE(v, 5);
            seen[v]++;
        }
        for (int v = 1; v <= 5; v++) EXPECT_GT(seen[v], 0) << "rand2(" << lo << ", " << hi << ") never gave " << v;
    }
}

// A span wider than an int: computed in 32 bits it wrapped and the values
// fell outside the range.
TEST_F(LibTest, Rand2StaysInsideARangeWiderThanAnInt)
{
    call("Std", "srand", {I(99)});
    // The span is 4000000000, above the largest 32-bit int. Wrapped to 32 bits it would become
    // -294967296.
    const int64_t lo = -2000000000, hi = 2000000000;
    bool below_zero = false, above_zero = false;
    for (int k = 0; k < 1000; k++) {
        const int64_t v = call("Math", "rand2", {I(lo), I(hi)}).v_int;
        ASSERT_GE(v, lo);
        ASSERT_LE(v, hi);
        below_zero |= v < 0;
        above_zero |= v > 0;
    }
    // Staying in range is not enough: a span that is too narrow could also pass the checks above,
    // so values on both sides of zero are required.
    EXPECT_TRUE(below_zero && above_zero);
}

TEST_F(LibTest, RandomFloatsStayInTheirRangesAndSeedsRepeat)
{
    call("Std", "srand", {I(7)});
    const int64_t first = call("Std", "rand").v_int;
    // Seeding again through Std and drawing through Math must repeat the first number, which shows
    // that both classes draw from one generator.
    call("Std", "srand", {I(7)});
    EXPECT_EQ(call("Math", "rand").v_int, first);

    for (int k = 0; k < 500; k++) {
        const double f = call("Std", "randf").v_float;
        ASSERT_GE(f, -1.0);
        ASSERT_LE(f, 1.0);
        const double g = call("Math", "rand2f", {F(2), F(4)}).v_float;
        ASSERT_GE(g, 2.0);
        ASSERT_LE(g, 4.0);
    }
}

// A natively made pair array of n elements (index k holds (k + 1, k)), held
// by the test.
Ruru_Array16* pairs(long n)
{
    auto* a = new Ruru_Array16(n);
    // Takes a reference for the test, which the release at the end of the test gives back.
    a->add_ref();
    a->set_size(n);
    for (long k = 0; k < n; k++) a->set(k, t_RRCOMPLEX{k + 1.0, static_cast<double>(k)});
    return a;
}

TEST_F(LibTest, RtopAndPtorConvertTheCommonLengthAndCutTheTarget)
{
    Ruru_Array16* three = pairs(3);
    Ruru_Array16* five = pairs(5);
    EXPECT_EQ(call("Math", "rtop", {P(three), P(five)}).v_int, 3);
    EXPECT_EQ(five->size(), 3) << "the longer target is cut to what was converted";
    t_RRCOMPLEX p{};
    // Index 1 holds the pair (2, 1), so its magnitude is the square root of 5 and its phase the
    // angle of that point.
    five->get(1, &p);
    EXPECT_DOUBLE_EQ(p.re, std::hypot(2.0, 1.0));
    EXPECT_DOUBLE_EQ(p.im, std::atan2(1.0, 2.0));

    // Now the source is the longer one: three elements are converted and the target keeps its
    // length.
    Ruru_Array16* long_from = pairs(5);
    Ruru_Array16* short_to = pairs(3);
    EXPECT_EQ(call("Math", "ptor", {P(long_from), P(short_to)}).v_int, 3);
    EXPECT_EQ(short_to->size(), 3);
    short_to->get(2, &p); // magnitude 3, phase 2
    EXPECT_DOUBLE_EQ(p.re, 3 * std::cos(2.0));
    EXPECT_DOUBLE_EQ(p.im, 3 * std::sin(2.0));

    LogLevel level(RR_LOG_WARNING);
    // A null on either side converts nothing and answers 0. The array that was given keeps its
    // three elements instead of being cut to length 0.
    EXPECT_EQ(call("Math", "rtop", {P(nullptr), P(three)}).v_int, 0);
    EXPECT_EQ(call("Math", "ptor", {P(three), P(nullptr)}).v_int, 0);
    EXPECT_THAT(LogCapture::text(), testing::HasSubstr("Math.rtop( ... ) was given one or more NULL arrays..."));
    EXPECT_THAT(LogCapture::text(), testing::HasSubstr("Math.ptor( ... ) was given one or more NULL arrays..."));
    EXPECT_EQ(three->size(), 3);

    // One release for each call to pairs. The checks above are of the kind that continues after a
    // failure, so this line is reached even when one of them fails.
    for (Ruru_Array16* a : {three, five, long_from, short_to}) a->release();
}

} // namespace
