// The transform routines on the worked cases: windows, real FFT packing and
// round trips, DCT sums and the shared DCT bases.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "util_xforms.h"

namespace {

using Floats = std::vector<float>;

// The vector starts at -7, a value none of the expected windows contains, so a cell the routine
// leaves unwritten shows up in the comparison.
Floats window_of(void (*make)(float*, unsigned long), unsigned long n)
{
    Floats w(n, -7.0f);
    make(w.data(), n);
    return w;
}

// The size check returns from this helper before the loop could index past the shorter vector. The
// calling test still goes on.
void expect_near(const Floats& got, const Floats& want, float tolerance, const char* what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); i++) EXPECT_NEAR(got[i], want[i], tolerance) << what << " at " << i;
}

// Takes a copy because rfft works in place. Its length argument counts complex pairs, so eight
// samples are passed as 4.
Floats forward(Floats x)
{
    rfft(x.data(), static_cast<long>(x.size() / 2), 1);
    return x;
}

TEST(XformRoutines, WindowsAtFourAndFive)
{
    struct Case {
        const char* name;
        void (*make)(float*, unsigned long);
        unsigned long n;
        Floats want;
    };
    // The raised windows divide by n, not n - 1, so at length 4 the peak sits at index 2 and the
    // last value is not the first one again. Bartlett at 5 rises as 2i / 5 to 0.8 at index 2, then
    // falls as 2(5 - i) / 5, which gives 0.8 again at index 3.
    const Case cases[] = {
        {"hanning 4", hanning, 4, {0, 0.5f, 1, 0.5f}},
        {"hamming 4", hamming, 4, {0.08f, 0.54f, 1, 0.54f}},
        {"blackman 4", blackman, 4, {0, 0.34f, 1, 0.34f}},
        {"bartlett 4", bartlett, 4, {0, 0.5f, 1, 0.5f}},
        {"bartlett 5", bartlett, 5, {0, 0.4f, 0.8f, 0.8f, 0.4f}},
        {"hanning 1", hanning, 1, {0}},
    };
    for (const Case& c : cases) expect_near(window_of(c.make, c.n), c.want, 1e-6f, c.name);
}

TEST(XformRoutines, WindowOfLengthZeroWritesNothing)
{
    for (auto make : {hanning, hamming, blackman, bartlett}) {
        float sentinel = 3.0f;
        make(&sentinel, 0);
        EXPECT_EQ(sentinel, 3.0f);
    }
    Floats data{2, 3};
    // The null window is allowed only because the length is 0: nothing may be read from it.
    apply_window(data.data(), nullptr, 0);
    EXPECT_EQ(data, (Floats{2, 3}));
}

TEST(XformRoutines, RealFftPackingOfEightSamples)
{
    const double two_pi = 6.283185307179586;
    Floats cosine(8), sine(8);
    for (int n = 0; n < 8; n++) {
        cosine[n] = static_cast<float>(std::cos(two_pi * n / 8));
        sine[n] = static_cast<float>(std::sin(two_pi * n / 8));
    }
    struct Case {
        const char* name;
        Floats in, want;
    };
    // Slot 0 holds the constant part and slot 1 the half-rate part, which is where the alternating
    // input lands. Pairs of re and im for bins 1 to 3 follow. A full cosine shows 0.5, as the
    // other half belongs to the mirrored bin that is not stored.
    const Case cases[] = {
        {"impulse", {1, 0, 0, 0, 0, 0, 0, 0}, {0.125f, 0.125f, 0.125f, 0, 0.125f, 0, 0.125f, 0}},
        {"ones", {1, 1, 1, 1, 1, 1, 1, 1}, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"alternating", {1, -1, 1, -1, 1, -1, 1, -1}, {0, 1, 0, 0, 0, 0, 0, 0}},
        {"cosine at bin 1", cosine, {0, 0, 0.5f, 0, 0, 0, 0, 0}},
        // The positive exponent: a sine shows +0.5 in the imaginary part.
        {"sine at bin 1", sine, {0, 0, 0, 0.5f, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) expect_near(forward(c.in), c.want, 1e-6f, c.name);
}

TEST(XformRoutines, RealFftOfTwoSamples)
{
    // Forward gives (3 + 1) / 2 = 2 and (3 - 1) / 2 = 1. The inverse only adds and subtracts, 2 +
    // 1 and 2 - 1. These values are exact in float, so plain equality works.
    Floats x{3, 1};
    rfft(x.data(), 1, 1);
    EXPECT_EQ(x, (Floats{2, 1}));
    rfft(x.data(), 1, 0);
    EXPECT_EQ(x, (Floats{3, 1}));
}

TEST(XformRoutines, RealFftRoundTripForEveryPowerOfTwo)
{
    for (long n = 2; n <= 4096; n *= 2) {
        Floats x(static_cast<size_t>(n));
        // The squared index makes the frequency change along the signal, so the round trip
        // exercises many bins and not just one.
        for (long i = 0; i < n; i++) x[i] = static_cast<float>(std::sin(0.37 * i * i + 1.0) * 0.8);
        Floats y = forward(x);
        rfft(y.data(), n / 2, 0);
        expect_near(y, x, 2e-5f, "round trip");
    }
}

TEST(XformRoutines, ComplexFftForwardThenInverse)
{
    Floats z{1, 2, -3, 0.5f, 0.25f, -1, 4, 0};
    Floats x = z;
    rfft(Floats(2).data(), 1, 1); // sets the routines' constants
    cfft(x.data(), 4, 1);
    // Point 0 is the sum of the points over 2 NC.
    EXPECT_NEAR(x[0], (1 - 3 + 0.25f + 4) / 8, 1e-6f);
    // The imaginary parts sum to 1.5, and 1.5 / 8 is 0.1875. The divisor is twice the four points,
    // yet the inverse below restores the input without further scaling.
    EXPECT_NEAR(x[1], (2 + 0.5f - 1 + 0) / 8, 1e-6f);
    cfft(x.data(), 4, 0);
    expect_near(x, z, 1e-6f, "cfft round trip");
}

TEST(XformRoutines, DctOfConstantAndRoundTrip)
{
    for (unsigned long n : {1ul, 2ul, 5ul, 16ul, 300ul}) {
        const auto dct = dct_matrix_of_size(n, false);
        const auto idct = dct_matrix_of_size(n, true);
        ASSERT_TRUE(dct && idct);
        Floats constant(n, 0.75f), coefficients(n);
        the_dct_now(constant.data(), dct->rows, n, coefficients.data(), n);
        // The forward sum is not scaled, so a constant 0.75 at n = 16 gives 12, and the tolerance
        // grows with n as well. The division by n happens in the inverse.
        EXPECT_NEAR(coefficients[0], 0.75f * n, 1e-4f * n);
        for (unsigned long k = 1; k < n; k++) EXPECT_NEAR(coefficients[k], 0, 1e-4f) << n << " " << k;

        Floats x(n), back(n);
        for (unsigned long i = 0; i < n; i++) x[i] = static_cast<float>(std::cos(1.3 * i * i) - 0.2);
        the_dct_now(x.data(), dct->rows, n, coefficients.data(), n);
        the_inverse_dct_now(coefficients.data(), idct->rows, n, back.data(), n);
        expect_near(back, x, 1e-4f, "IDCT(DCT(x))");
    }
}

// The bases come from a table of 4N cosines; each cell must still be the
// cosine of its own angle.
TEST(XformRoutines, DctBasesMatchTheirDefinition)
{
    // In units of 2 pi / 4N the angle of a cell is k(2i + 1), taken modulo 148 here. For k = i =
    // 36 that is 2628, which wraps to 112, so large cells test the wrap. The inverse basis has
    // samples as rows and coefficients as columns.
    const unsigned long n = 37;
    const auto dct = dct_matrix_of_size(n, false);
    const auto idct = dct_matrix_of_size(n, true);
    const double pi = 3.141592653589793;
    for (unsigned long k = 0; k < n; k++)
        for (unsigned long i = 0; i < n; i++) {
            EXPECT_NEAR(dct->rows[k][i], std::cos(pi / n * k * (i + 0.5)), 1e-6) << k << " " << i;
            EXPECT_NEAR(idct->rows[i][k], std::cos((i + 0.5) * (k * pi / n)), 1e-6) << i << " " << k;
        }
}

TEST(XformRoutines, DctBasesAreSharedWhileInUse)
{
    // Both handles stay alive to the end, so the addresses compared below cannot be equal just
    // because freed memory was used again.
    const auto a = dct_matrix_of_size(64, false);
    const auto b = dct_matrix_of_size(64, false);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(a.get(), dct_matrix_of_size(64, true).get());
    EXPECT_NE(a.get(), dct_matrix_of_size(32, false).get());
}

} // namespace
