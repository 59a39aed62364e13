// FilterStk, OnePole, OneZero, TwoPole, TwoZero and PoleZero: the
// coefficient members, and impulse responses against scipy's lfilter with
// the coefficients the filters read back.
#include <cmath>

#include "control_steps.h"
#include "python_tools.h"
#include "stk_fixture.h"

namespace {

// The one-pole cases follow b0 = 1 - |pole| and a1 = -pole: a pole of -0.5 gives 0.5 and 0.5, a
// pole of 0.25 gives 0.75 and -0.25. The one-zero filter reads its zero as -b1 / b0, which is why
// a b0 of 0 needs its own answer, 0. With radius 0 the two-pole coefficients are 0 whatever the
// frequency, so the frequency has to be remembered separately for the later radius to use. TwoZero
// setters return 0, so those cases check the stored value with a second, bare read.
const Control_Case k_cases[] = {
    {"new_OnePole_has_pole_0_9", "OnePole", {{"pole", {}, f32(0.9)}, {"b0", {}, f32(0.1)}, {"a1", {}, f32(-0.9)}}},
    {"OnePole_negative_pole", "OnePole", {{"pole", {-0.5}, -0.5}, {"b0", {}, 0.5}, {"a1", {}, 0.5}}},
    {"OnePole_positive_pole", "OnePole", {{"pole", {0.25}, 0.25}, {"b0", {}, 0.75}, {"a1", {}, -0.25}}},
    {"OnePole_coefficients_written", "OnePole", {{"a1", {0.3}, f32(0.3)}, {"b0", {2.0}, 2.0}, {"pole", {}, f32(-0.3)}}},
    {"new_OneZero_averages", "OneZero", {{"b0", {}, 0.5}, {"b1", {}, 0.5}, {"zero", {}, -1.0}}},
    {"OneZero_zero_1", "OneZero", {{"zero", {1.0}, 1.0}, {"b0", {}, 0.5}, {"b1", {}, -0.5}}},
    {"OneZero_negative_zero", "OneZero", {{"zero", {-1.0}, -1.0}, {"b0", {}, 0.5}, {"b1", {}, 0.5}}},
    {"OneZero_zero_reads_0_without_b0", "OneZero", {{"zero", {1.0}, 1.0}, {"b0", {0.0}, 0.0}, {"zero", {}, 0.0}}},
    {"PoleZero_block_zero",
     "PoleZero",
     {{"blockZero", {0.99}, f32(0.99)}, {"b0", {}, 1}, {"b1", {}, -1}, {"a1", {}, f32(-0.99)}, {"blockZero", {}, f32(0.99)}}},
    {"PoleZero_allpass", "PoleZero", {{"allpass", {0.5}, 0.5}, {"b0", {}, 0.5}, {"b1", {}, 1}, {"a1", {}, 0.5}, {"allpass", {}, 0.5}}},
    {"new_PoleZero_passes", "PoleZero", {{"b0", {}, 1}, {"b1", {}, 0}, {"a1", {}, 0}}},
    {"TwoPole_freq_keeps_radius_0",
     "TwoPole",
     {{"freq", {1000}, 1000}, {"a1", {}, 0}, {"a2", {}, 0}, {"radius", {0.99}, f32(0.99)}, {"freq", {}, 1000},
      {"radius", {}, f32(0.99)}, {"a2", {}, f32(f32(0.99) * f32(0.99))}}},
    {"TwoPole_new_reads_440_and_0", "TwoPole", {{"freq", {}, 440}, {"radius", {}, 0}, {"norm", {}, 0}, {"b0", {}, 1}}},
    {"TwoPole_norm_7_reads_1", "TwoPole", {{"norm", {7}, 1}, {"norm", {}, 1}, {"norm", {0}, 0}}},
    {"TwoZero_setters_return_0",
     "TwoZero",
     {{"b0", {0.5}, 0}, {"b1", {0.25}, 0}, {"b2", {0.125}, 0}, {"freq", {1000}, 0}, {"radius", {0.5}, 0},
      {"freq", {}, 1000}, {"radius", {}, 0.5}}},
    {"TwoZero_coefficients_read_back", "TwoZero", {{"b1", {0.25}, 0}, {"b1", {}, 0.25}, {"b0", {}, 1}}},
};

class StkFilterControls : public StkTest, public testing::WithParamInterface<Control_Case> {};

// Each case runs its steps on one object in order. Unlike the envelope controls, this compares
// values only, within a fixed 1e-6, and leaves printed output alone.
TEST_P(StkFilterControls, ReturnWhatIsInForce)
{
    Ruru_Object* obj = make(GetParam().cls);
    for (const Step& s : GetParam().steps) {
        std::vector<Stk_Arg> args(s.args.begin(), s.args.end());
        EXPECT_NEAR(value(obj, s.member, args), s.expect, 1e-6) << s.member;
    }
}

INSTANTIATE_TEST_SUITE_P(Stk, StkFilterControls, testing::ValuesIn(k_cases),
                         [](const testing::TestParamInfo<Control_Case>& info) { return info.param.label; });

class StkFilterResponses : public StkTest {
protected:
    // The filter must not have been ticked before: anything left in its delays would add to the
    // response and spoil the comparison.
    std::vector<float> impulse(Ruru_Object* f, size_t n)
    {
        std::vector<float> out;
        for (size_t i = 0; i < n; i++) out.push_back(tick(f, i == 0 ? 1.0f : 0.0f));
        return out;
    }
    // scipy's impulse response of b over a, and the largest difference from `got`.
    double difference(const std::vector<double>& b, const std::vector<double>& a, const std::vector<float>& got)
    {
        std::ostringstream s;
        // Seventeen significant digits carry a double through text unchanged. The stream's default
        // of six would add an error of its own to a comparison held to 1e-5.
        s.precision(17);
        s << "import sys, numpy as np\nfrom scipy.signal import lfilter\n";
        s << "b=[";
        for (double v : b) s << v << ",";
        s << "]\na=[";
        for (double v : a) s << v << ",";
        // The script takes the recorded samples from the file named by its first argument and
        // makes the input pulse the same length, so the subtraction lines up sample by sample.
        s << "]\ngot=np.loadtxt(sys.argv[1])\nx=np.zeros(len(got)); x[0]=1\n";
        s << "print(np.max(np.abs(lfilter(b,a,x)-got)))\n";
        const std::vector<double> r = run_python(s.str(), got, path("ir.txt"));
        // If the script does not give exactly one number, the result is a huge difference, so a
        // failed run cannot pass for a match.
        return r.size() == 1 ? r[0] : 1e9;
    }
};

TEST_F(StkFilterResponses, ImpulseResponsesMatchLfilter)
{
    struct Setup {
        const char* cls;
        std::vector<std::pair<const char*, double>> controls;
        std::vector<const char*> b, a; // members read back ("1" for a[0])
    };
    const Setup setups[] = {
        {"OnePole", {{"pole", 0.9}}, {"b0"}, {"1", "a1"}},
        {"OnePole", {{"pole", -0.7}}, {"b0"}, {"1", "a1"}},
        {"OneZero", {{"zero", 0.5}}, {"b0", "b1"}, {"1"}},
        {"PoleZero", {{"blockZero", 0.99}}, {"b0", "b1"}, {"1", "a1"}},
        {"PoleZero", {{"allpass", 0.3}}, {"b0", "b1"}, {"1", "a1"}},
        {"TwoPole", {{"freq", 1000}, {"radius", 0.99}}, {"b0"}, {"1", "a1", "a2"}},
        {"TwoPole", {{"freq", 3000}, {"radius", 0.9}, {"norm", 1}}, {"b0"}, {"1", "a1", "a2"}},
        {"TwoZero", {{"freq", 2000}, {"radius", 0.8}}, {"b0", "b1", "b2"}, {"1"}},
    };
    for (const Setup& s : setups) {
        Ruru_Object* f = make(s.cls);
        // Controls are applied in the order listed. That puts norm after the frequency and radius
        // it has to work with.
        for (auto [member, v] : s.controls) call(f, member, {v});
        std::vector<double> b, a;
        // The coefficients come from the filter itself, so this proves that what it reports is
        // what it plays; whether a control gives the right coefficients is left to the table of
        // cases above.
        for (const char* m : s.b) b.push_back(value(f, m));
        for (const char* m : s.a) a.push_back(std::string(m) == "1" ? 1.0 : value(f, m));
        // After 400 samples a pole of radius 0.99 has decayed to about 0.018, so the comparison
        // covers most of the ringing.
        const std::vector<float> got = impulse(f, 400);
        EXPECT_LT(difference(b, a, got), 1e-5) << s.cls << " " << s.controls[0].first;
    }
}

TEST_F(StkFilterResponses, TwoPolePeaksAtItsFrequency)
{
    Ruru_Object* f = make("TwoPole");
    call(f, "freq", {1000});
    call(f, "radius", {0.99});
    const std::string script =
        "import sys, numpy as np\nfrom scipy.signal import freqz\n"
        "b=[" + std::to_string(value(f, "b0")) + "]\na=[1," + std::to_string(value(f, "a1")) + "," +
        std::to_string(value(f, "a2")) + "]\n"
        "w,h=freqz(b,a,worN=16000,fs=16000)\nprint(w[np.argmax(np.abs(h))])\n";
    const std::vector<double> r = run_python(script, {}, path("fz.txt"));
    // Stops the test here, because the next line reads the first element.
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(r[0], 1000.0, 2.0);
}

TEST_F(StkFilterResponses, FilterStkCoefsIsNotImplementedAndPasses)
{
    Ruru_Object* f = make("FilterStk");
    // The call reports on standard error and changes nothing: both samples after it come out as
    // they went in.
    auto [out, err] = captured([&] { text(f, "coefs", {str("1 2 3")}); });
    EXPECT_EQ(err, "FilterStk.coefs :: not implemented\n");
    EXPECT_EQ(tick(f, 0.25f), 0.25f);
    EXPECT_EQ(tick(f, -0.5f), -0.5f);
}

} // namespace
