// Setters and getters of the filters: each setter returns the value in
// force after it, each getter the stored value; the coefficients a
// control recomputes, and only those.
#include <cmath>

#include "control_steps.h"
#include "filter_fixture.h"

namespace {

// Runs short sequences of control calls on filter objects and compares every result exactly. The
// parameterised test makes one object per table row and applies the steps in order, so a later
// step sees what earlier ones stored. The two tests after it look past the return values into the
// native state, comparing a0, b1 and b2 of objects brought to one setting by different calls.
constexpr double k_two_pi = 6.283185307179586;

// A pole pair of radius r has a2 = r * r, here 0.9801, rounded to 4 bytes because the getter is
// compared exactly with the stored float.
const double a2_099 = f32(0.99 * 0.99);
// a1 = -2 r cos(angle). The angle is a double before the division, so 1000 / 16000 is no integer
// division: it is pi / 8, and a1 about -1.8293. The 16000 must match the rate set in the fixture.
const double a1_099_1000 = f32(-2 * 0.99 * std::cos(k_two_pi * 1000 / 16000));
// About 0.5 - 0.5 * 0.9801 = 0.00995, worked in float because a double calculation could round to
// another last bit and fail the exact comparison.
const double b0_norm_099 = static_cast<float>(0.5f - 0.5f * static_cast<float>(a2_099));

// A step without arguments reads, one argument sets, and two go to set, whose void result value()
// gives as 0. In the last row zrad 0.5, with zfreq still 0, makes b1 = -2 * 0.5 * cos 0 = -1 but
// leaves a1 at 0.3 until prad 0.5 replaces it. The table must stay below the constants it copies,
// since they are initialised in order of definition.
const Control_Case k_cases[] = {
    {"new_BPF_reads_zero", "BPF", {{"freq", {}, 0}, {"Q", {}, 0}}},
    {"new_BRF_reads_zero", "BRF", {{"freq", {}, 0}, {"Q", {}, 0}}},
    {"new_LPF_has_Q_1", "LPF", {{"freq", {}, 0}, {"Q", {}, 1}, {"next", {}, 0}}},
    {"new_HPF_has_Q_1", "HPF", {{"freq", {}, 0}, {"Q", {}, 1}}},
    {"new_ResonZ_is_at_220_Q_1", "ResonZ", {{"freq", {}, 220}, {"Q", {}, 1}}},
    {"BPF_stores_its_arguments_unchanged",
     "BPF",
     {{"freq", {1000.5}, 1000.5}, {"Q", {-5}, -5}, {"Q", {}, -5}, {"freq", {}, 1000.5}}},
    {"BRF_stores_its_arguments_unchanged", "BRF", {{"Q", {2500}, 2500}, {"freq", {0}, 0}, {"Q", {}, 2500}}},
    {"ResonZ_stores_its_arguments_unchanged", "ResonZ", {{"Q", {0.25}, 0.25}, {"freq", {}, 220}}},
    {"set_stores_both", "BPF", {{"set", {440, 3}, 0}, {"freq", {}, 440}, {"Q", {}, 3}}},
    {"LPF_limits_Q_to_1000",
     "LPF",
     {{"Q", {2000}, 1000}, {"Q", {}, 1000}, {"Q", {2}, 2}, {"Q", {-5}, 1000}, {"Q", {1000}, 1000}}},
    {"HPF_limits_Q_to_1000", "HPF", {{"Q", {1e6}, 1000}, {"freq", {300}, 300}, {"Q", {}, 1000}}},
    {"LPF_set_limits_Q", "LPF", {{"set", {800, -1}, 0}, {"Q", {}, 1000}, {"freq", {}, 800}}},
    {"LPF_next_is_stored_as_a_4_byte_float", "LPF", {{"next", {0.1}, f32(0.1)}, {"next", {}, f32(0.1)}}},
    {"FilterBasic_members_change_nothing",
     "FilterBasic",
     {{"freq", {100}, 0}, {"Q", {3}, 0}, {"set", {100, 3}, 0}, {"freq", {}, 0}, {"Q", {}, 0}}},
    {"Teabox_keeps_FilterBasic_members", "Teabox", {{"freq", {100}, 0}, {"Q", {}, 0}}},

    {"new_BiQuad_passes_its_input",
     "BiQuad",
     {{"b0", {}, 1},
      {"b1", {}, 0},
      {"b2", {}, 0},
      {"a0", {}, 1},
      {"a1", {}, 0},
      {"a2", {}, 0},
      {"pregain", {}, 1},
      {"pfreq", {}, 0},
      {"prad", {}, 0},
      {"zfreq", {}, 0},
      {"zrad", {}, 0},
      {"norm", {}, 0}}},
    {"coefficients_come_back_at_4_byte_precision",
     "BiQuad",
     {{"b1", {0.1}, 0.10000000149011612}, {"b1", {}, 0.10000000149011612}, {"a2", {1e-50}, 0}}},
    {"pregain_and_a0_are_one_value",
     "BiQuad",
     {{"pregain", {0.5}, 0.5}, {"a0", {}, 0.5}, {"a0", {0.25}, 0.25}, {"pregain", {}, 0.25}}},
    {"placement_values_are_kept_in_full",
     "BiQuad",
     {{"pfreq", {440.1}, 440.1}, {"prad", {0.1}, 0.1}, {"zfreq", {1.1}, 1.1}, {"zrad", {0.3}, 0.3},
      {"pfreq", {}, 440.1}, {"prad", {}, 0.1}, {"zfreq", {}, 1.1}, {"zrad", {}, 0.3}}},
    {"poles_set_a1_a2_and_leave_b_while_norm_is_off",
     "BiQuad",
     {{"prad", {0.99}, 0.99},
      {"pfreq", {1000}, 1000},
      {"a2", {}, a2_099},
      {"a1", {}, a1_099_1000},
      {"b0", {}, 1},
      {"b1", {}, 0},
      {"b2", {}, 0}}},
    {"norm_places_the_poles_and_normalises",
     "BiQuad",
     {{"prad", {0.99}, 0.99}, {"norm", {1}, 1}, {"norm", {}, 1}, {"b0", {}, b0_norm_099}, {"b1", {}, -1},
      {"b2", {}, -b0_norm_099}, {"a2", {}, a2_099}}},
    {"norm_returns_its_argument", "BiQuad", {{"norm", {5}, 5}, {"norm", {}, 5}, {"norm", {0}, 0}}},
    {"eqzs_puts_zeros_at_DC_and_Nyquist", "BiQuad", {{"eqzs", {7}, 7}, {"b0", {}, 1}, {"b1", {}, 0}, {"b2", {}, -1}}},
    {"eqzs_0_changes_nothing",
     "BiQuad",
     {{"b0", {0.3}, f32(0.3)}, {"b2", {0.2}, f32(0.2)}, {"eqzs", {0}, 0}, {"b0", {}, f32(0.3)}, {"b2", {}, f32(0.2)}}},
    {"a_zero_radius_1_at_DC_is_a_double_zero",
     "BiQuad",
     {{"zrad", {1}, 1}, {"zfreq", {0}, 0}, {"b1", {}, -2}, {"b2", {}, 1}, {"b0", {}, 1}}},
    {"direct_coefficients_last_until_the_next_placement",
     "BiQuad",
     {{"a1", {0.3}, f32(0.3)},
      {"b1", {0.4}, f32(0.4)},
      {"zrad", {0.5}, 0.5},
      {"a1", {}, f32(0.3)},
      {"b1", {}, -1},
      {"prad", {0.5}, 0.5},
      {"a1", {}, -1},
      {"a2", {}, 0.25}}},
};

class Controls : public FilterTest, public ::testing::WithParamInterface<Control_Case> {};

TEST_P(Controls, SetterReturnsAndGetterReadsTheValueInForce)
{
    const Control_Case& c = GetParam();
    Ruru_Object* obj = make(c.cls);
    ASSERT_NE(obj, nullptr);
    int i = 0;
    for (const Step& step : c.steps) {
        ++i;
        double got = 0;
        // value() takes an initializer_list, whose length is fixed where the braces are written,
        // so each argument count needs its own call. The default branch passes exactly two.
        switch (step.args.size()) {
        case 0: got = value(obj, step.member); break;
        case 1: got = value(obj, step.member, {step.args[0]}); break;
        default: got = value(obj, step.member, {step.args[0], step.args[1]}); break;
        }
        // EXPECT rather than ASSERT lets the remaining steps run; after one failure, later ones
        // may fail only because they build on the same object.
        EXPECT_EQ(got, step.expect) << "step " << i << ": " << step.member;
    }
}

// The label becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Members, Controls, ::testing::ValuesIn(k_cases),
                         [](const ::testing::TestParamInfo<Control_Case>& info) { return info.param.label; });

// freq and Q each recompute with the other's stored value, so any order of
// controls that ends at the same setting gives the same coefficients.
TEST_F(FilterTest, ControlOrderDoesNotMatter)
{
    for (const char* cls : {"BPF", "BRF", "LPF", "HPF", "ResonZ"}) {
        Ruru_Object* by_set = make(cls);
        Ruru_Object* freq_first = make(cls);
        Ruru_Object* q_first = make(cls);
        call(by_set, "set", {3000, 4});
        call(freq_first, "freq", {3000});
        // Until this call the object holds 3000 Hz with its class's initial Q, 0 for BPF and 1 for
        // LPF; the coefficients must not keep anything from that interim setting.
        call(freq_first, "Q", {4});
        call(q_first, "Q", {4});
        call(q_first, "freq", {3000});
        for (Ruru_Object* other : {freq_first, q_first}) {
            EXPECT_EQ(filter_state(other)->a0, filter_state(by_set)->a0) << cls;
            EXPECT_EQ(filter_state(other)->b1, filter_state(by_set)->b1) << cls;
            EXPECT_EQ(filter_state(other)->b2, filter_state(by_set)->b2) << cls;
        }
    }
}

TEST_F(FilterTest, NewResonZCarriesTheCoefficientsOfItsDefaults)
{
    Ruru_Object* fresh = make("ResonZ");
    Ruru_Object* set = make("ResonZ");
    call(set, "set", {220, 1});
    // Without this check the comparisons below would also hold if both objects had been left with
    // coefficients of 0.
    EXPECT_NE(filter_state(fresh)->a0, 0.0f);
    EXPECT_EQ(filter_state(fresh)->a0, filter_state(set)->a0);
    EXPECT_EQ(filter_state(fresh)->b1, filter_state(set)->b1);
    EXPECT_EQ(filter_state(fresh)->b2, filter_state(set)->b2);
}

} // namespace
