// BLT, Blit, BlitSaw and BlitSquare: periods and harmonics terms, and the
// spectra numpy finds in their output.
#include <cmath>

#include "python_tools.h"
#include "stk_fixture.h"
#include "ugen_stk_blit.h"

// Checks the band-limited oscillators from two sides. The member tests set frequency, harmonics
// and phase through the program-visible functions, then read the period p, the term count m and
// the phase phi from the native object behind this offset. The spectrum tests run an oscillator at
// 16 kHz and pass its samples to numpy, which returns harmonic amplitudes to compare with the
// expected shape.
extern t_RRUINT BLT_offset_data;

namespace {

class StkBlit : public StkTest {
protected:
    // The object's data block holds a pointer to the native oscillator at this offset, whichever
    // class made it. Fields that only a subclass has, such as c2 of BlitSaw, need a further cast
    // to the right type.
    rr_stk::BLT* osc(Ruru_Object* o) { return static_cast<rr_stk::BLT*>(rr_load_ptr(o->data + BLT_offset_data)); }

    // Amplitudes of harmonics 1..40 of `hz` (numpy FFT over whole periods).
    std::vector<double> harmonics(const std::vector<float>& x, double hz)
    {
        // Prints 41 numbers: the amplitudes of 40 harmonics, with 0.0 for those at 8000 Hz or
        // above, then the largest amplitude apart from DC. Each harmonic is read from the nearest
        // bin, so the input should hold whole periods: 16000 samples give bins 1 Hz apart, and 400
        // Hz falls exactly on one.
        const std::string script =
            "import sys, numpy as np\n"
            "x=np.loadtxt(sys.argv[1]); n=len(x)\n"
            "s=np.abs(np.fft.rfft(x))/n*2\n"
            "f=np.fft.rfftfreq(n, 1/16000)\n"
            "for k in range(1,41):\n"
            "    i=np.argmin(np.abs(f-k*" + std::to_string(hz) + "))\n"
            "    print(s[i] if k*" + std::to_string(hz) + "<8000 else 0.0)\n"
            "print(np.max(s[1:]))\n";
        return run_python(script, x, path("blit.txt"));
    }
};

struct Period_Case {
    const char* cls;
    double p;
    unsigned m;
};

TEST_F(StkBlit, NewOscillatorsStartAt220WithEveryHarmonicThatFits)
{
    // At 220 Hz a period is 72.7 samples and 36 harmonics fit below 8000 Hz, giving m = 2 * 36 + 1
    // = 73. BlitSquare works with half the period, 36.4 samples, where 18 fit, and its m is even:
    // 2 * 18 = 36.
    const Period_Case cases[] = {{"Blit", 16000.0 / 220, 73}, {"BlitSaw", 16000.0 / 220, 73}, {"BlitSquare", 16000.0 / 440, 36}};
    for (const Period_Case& c : cases) {
        Ruru_Object* o = make(c.cls);
        EXPECT_NEAR(osc(o)->p, c.p, 1e-3) << c.cls;
        EXPECT_EQ(osc(o)->m, c.m) << c.cls;
    }
    EXPECT_EQ(tick(make("Blit")), 1.0f) << "the first sample at phase 0";
    Ruru_Object* saw = make("BlitSaw");
    EXPECT_NEAR(osc(saw)->a, 73 / (16000.0 / 220), 1e-5);
    EXPECT_NEAR(static_cast<rr_stk::BlitSaw*>(osc(saw))->c2, 220 / 16000.0, 1e-6);
}

TEST_F(StkBlit, HarmonicsAndFrequencyMembers)
{
    Ruru_Object* b = make("Blit");
    // The sign is dropped, so -3 asks for three harmonics and m becomes 2 * 3 + 1 = 7.
    EXPECT_EQ(value(b, "harmonics", {-3}), 3);
    EXPECT_EQ(value(b, "harmonics"), 3);
    EXPECT_EQ(osc(b)->m, 7u);
    // Zero asks for as many harmonics as the frequency allows, which brings back 73.
    EXPECT_EQ(value(b, "harmonics", {0}), 0);
    EXPECT_EQ(osc(b)->m, 73u);
    Ruru_Object* sq = make("BlitSquare");
    value(sq, "harmonics", {-3});
    EXPECT_EQ(osc(sq)->m, 6u);
    // Back to automatic before the frequency changes, so that m follows it: half a period is 18.18
    // samples, 9 harmonics fit, and m = 18.
    value(sq, "harmonics", {0});
    EXPECT_EQ(value(sq, "freq", {440}), 440);
    EXPECT_NEAR(osc(sq)->p, 16000.0 / 880, 1e-4);
    EXPECT_EQ(osc(sq)->m, 18u);
    EXPECT_EQ(value(sq, "phase", {0.5}), 0.5);
    // Programs give the phase as a fraction of a cycle, while phi spans pi per cycle, so 0.5 is
    // stored as pi / 2.
    EXPECT_NEAR(osc(sq)->phi, M_PI / 2, 1e-6);
    EXPECT_EQ(value(sq, "phase"), 0.5);
}

TEST_F(StkBlit, UnusableFrequenciesLeaveTheOscillator)
{
    for (const char* cls : {"Blit", "BlitSaw", "BlitSquare"}) {
        Ruru_Object* o = make(cls);
        const float p = osc(o)->p;
        for (double hz : {0.0, -100.0, std::nan("")}) {
            auto [out, err] = captured([&] { call(o, "freq", {hz}); });
            EXPECT_NE(err.find("setFrequency parameter is less than or equal to zero!"), std::string::npos);
            EXPECT_EQ(osc(o)->p, p);
        }
        for (float v : run(o, 100)) EXPECT_TRUE(std::isfinite(v)) << cls;
        // A tiny positive frequency is not refused, yet its period is 1.6e34 samples, far beyond
        // any integer count of harmonics; the output must still be finite.
        call(o, "freq", {1e-30});
        for (float v : run(o, 100)) EXPECT_TRUE(std::isfinite(v)) << cls;
    }
}

TEST_F(StkBlit, BareBLTSaysItIsVirtual)
{
    Ruru_Object* b = make("BLT");
    auto [out, err] = captured([&] { run(b, 2); });
    EXPECT_EQ(err, "BLT is virtual!\nBLT is virtual!\n");
    EXPECT_EQ(value(b, "freq", {100}), 0.0);
}

// 440 Hz at 16 kHz: 18 harmonics fit below 8000 Hz.
TEST_F(StkBlit, BlitHasEqualHarmonicsUpToItsLimit)
{
    Ruru_Object* b = make("Blit");
    call(b, "freq", {400}); // a whole number of periods in 16000 samples
    const std::vector<double> h = harmonics(run(b, 16000), 400);
    ASSERT_EQ(h.size(), 41u);
    for (int k = 1; k <= 19; k++) EXPECT_NEAR(h[k - 1], h[0], h[0] * 0.02) << k;
    EXPECT_LT(h[19], h[0] * 0.02) << "harmonic 20 is at the Nyquist limit";

    Ruru_Object* b440 = make("Blit");
    call(b440, "freq", {440});
    const std::vector<double> g = harmonics(run(b440, 16000), 440);
    for (int k = 1; k <= 18; k++) EXPECT_NEAR(g[k - 1], g[0], g[0] * 0.1) << k;
}

TEST_F(StkBlit, BlitSquareHasOnlyOddHarmonics)
{
    Ruru_Object* s = make("BlitSquare");
    call(s, "freq", {400});
    std::vector<float> x = run(s, 20000);
    // Drops the start-up transient. The 16000 samples left are 400 whole periods of 40 samples, as
    // the spectrum needs.
    x.erase(x.begin(), x.begin() + 4000);
    const std::vector<double> h = harmonics(x, 400);
    ASSERT_EQ(h.size(), 41u);
    for (int k = 1; k <= 19; k += 2) EXPECT_GT(h[k - 1], h[0] / (k * 2.0)) << k;
    for (int k = 2; k <= 18; k += 2) EXPECT_LT(h[k - 1], h[0] * 0.02) << k;
}

// The running sum of equal harmonics: harmonic k scaled by 1 / (2 sin(pi k f / fs)),
// about 1/k for the lower ones.
TEST_F(StkBlit, BlitSawFallsAsTheSumOfItsImpulses)
{
    Ruru_Object* s = make("BlitSaw");
    call(s, "freq", {400});
    std::vector<float> x = run(s, 20000);
    x.erase(x.begin(), x.begin() + 4000);
    const std::vector<double> h = harmonics(x, 400);
    ASSERT_EQ(h.size(), 41u);
    // Undoes the gain of the running sum at harmonic k. It is 0.157 for k = 1 and 1.975 for k =
    // 18, so harmonic 18 should be about 12.6 times weaker than the first, and the products should
    // agree.
    auto scale = [](int k) { return 2 * std::sin(M_PI * k * 400 / 16000.0); };
    for (int k = 1; k <= 18; k++) EXPECT_NEAR(h[k - 1] * scale(k), h[0] * scale(1), h[0] * scale(1) * 0.03) << k;
}

} // namespace
