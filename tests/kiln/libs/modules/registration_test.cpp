// The modules "osc" and "xxx" as the language sees them: classes, parents
// and channel counts, deprecated names, and the controls and ticks of real
// objects called through the machine's native call instructions.
#include <gtest/gtest.h>

#include <cmath>

#include "lib_fixture.h"
#include "ruru_array.h"
#include "ruru_ugen.h"

namespace {

// Checks the registered unit generators through the type system and their callable controls, using
// the fixture to find types, make objects, call members and tick. A control called with a value
// sets it and returns the value in force, while the same name without one reads it; a few controls
// depart from this and are pinned down here. Objects keep their state between calls, so many
// checks rely on the calls before them. Where a class reports through the log or standard output,
// the text is compared as well.
TEST_F(LibTest, ClassesWithParentsAndChannelCounts)
{
    struct Case {
        const char* name;
        const char* parent;
        t_RRUINT ins, outs;
    };
    // Channel counts belong to each class and need not match the parent's: ADC has no inputs
    // although UGen_Stereo has two.
    const Case cases[] = {
        {"UGen_Multi", "UGen", 0, 1}, {"UGen_Stereo", "UGen_Multi", 2, 2}, {"DAC", "UGen_Stereo", 2, 2},
        {"ADC", "UGen_Stereo", 0, 2}, {"Pan2", "UGen_Stereo", 2, 2},       {"Mix2", "UGen_Stereo", 2, 2},
        {"Gain", "UGen", 1, 1},       {"Noise", "UGen", 1, 1},             {"CNoise", "UGen", 1, 1},
        {"Impulse", "UGen", 1, 1},    {"Step", "UGen", 1, 1},              {"HalfRect", "UGen", 1, 1},
        {"FullRect", "UGen", 1, 1},   {"DelayP", "UGen", 1, 1},            {"Osc", "UGen", 1, 1},
        {"Phasor", "Osc", 1, 1},      {"SinOsc", "Osc", 1, 1},             {"TriOsc", "Osc", 1, 1},
        {"SawOsc", "TriOsc", 1, 1},   {"PulseOsc", "Osc", 1, 1},           {"SqrOsc", "PulseOsc", 1, 1},
        {"GenX", "UGen", 1, 1},       {"Gen5", "GenX", 1, 1},              {"Gen7", "GenX", 1, 1},
        {"Gen9", "GenX", 1, 1},       {"Gen10", "GenX", 1, 1},             {"Gen17", "GenX", 1, 1},
        {"CurveTable", "GenX", 1, 1}, {"WarpTable", "GenX", 1, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Ruru_Type* t = type(k.name);
        // A missing class, parent or info ends the whole test here, since the lines below
        // dereference these pointers.
        ASSERT_NE(t, nullptr);
        ASSERT_NE(t->parent, nullptr);
        EXPECT_EQ(t->parent->name, k.parent);
        ASSERT_NE(t->ugen_info, nullptr);
        EXPECT_EQ(t->ugen_info->num_ins, k.ins);
        EXPECT_EQ(t->ugen_info->num_outs, k.outs);
    }
    // The two globals must point to the very types found by name, not to equal copies.
    EXPECT_EQ(g_t_dac, type("DAC"));
    EXPECT_EQ(g_t_adc, type("ADC"));
}

TEST_F(LibTest, DeprecatedNamesResolveToTheirClasses)
{
    // Only the first element spells out std::pair; it fixes the list's element type, and the
    // braces after it convert to that type.
    for (auto [old_name, new_name] : {std::pair{"dac", "DAC"}, {"sinosc", "SinOsc"}, {"delayp", "DelayP"},
                                      {"pan2", "Pan2"}, {"cnoise", "CNoise"}, {"sqrosc", "SqrOsc"}}) {
        EXPECT_EQ(type(old_name), type(new_name)) << old_name;
        EXPECT_NE(log().find(std::string("deprecated: '") + old_name + "' --> use: '" + new_name + "'"),
                  std::string::npos)
            << log();
    }
}

TEST_F(LibTest, HiddenStateMembersAreNamedAfterTheirPrefix)
{
    // The member names are matched exactly, including the leading @ and the case: GenX keeps its
    // capitals in @GenX_data while the others are lower case.
    for (auto [cls, member] : {std::pair{"CNoise", "@cnoise_data"}, {"Impulse", "@impulse_data"},
                               {"Step", "@step_data"}, {"DelayP", "@delayp_data"}, {"Osc", "@osc_data"},
                               {"GenX", "@GenX_data"}, {"UGen_Stereo", "@pan"}}) {
        EXPECT_NE(member_type(type(cls), member), nullptr) << cls << " " << member;
    }
}

TEST_F(LibTest, PanClampsAndSilencesOneSide)
{
    Ruru_Object* p = make("Pan2");
    auto* u = static_cast<Ruru_UGen*>(p);
    // Both channels are indexed next, so a wrong count has to stop the test.
    ASSERT_EQ(u->m_multi_chan_size, 2u);
    Ruru_UGen* left = u->m_multi_chan[0];
    Ruru_UGen* right = u->m_multi_chan[1];
    // The member slots and the channel list must refer to the same two objects, or script code and
    // the audio graph would work on different channels.
    EXPECT_EQ(rr_member_ptr(p, stereo_offset_left), left);
    EXPECT_EQ(rr_member_ptr(p, stereo_offset_right), right);
    EXPECT_EQ(call_float(p, "pan"), 0.0) << "0 until set";

    struct Case {
        double given, stored;
        SAMPLE left, right;
    };
    // The pan is clamped to [-1, 1] and only the side panned away from is turned down: 0.5 gives
    // left 1 - 0.5 = 0.5 and right 1, and -0.25 gives right 0.75. One object serves all cases, so
    // each call must set both gains again; the 0 after -1 shows the right side coming back to 1.
    for (const Case& k : {Case{2.5, 1, 0, 1}, Case{-1, -1, 1, 0}, Case{0, 0, 1, 1}, Case{0.5, 0.5, 0.5f, 1},
                          Case{-0.25, -0.25, 1, 0.75f}, Case{-3, -1, 1, 0}}) {
        SCOPED_TRACE(k.given);
        EXPECT_EQ(call_float(p, "pan", k.given), k.stored);
        EXPECT_EQ(call_float(p, "pan"), k.stored);
        EXPECT_EQ(left->m_pan, k.left);
        EXPECT_EQ(right->m_pan, k.right);
    }
}

TEST_F(LibTest, ChanOfAMultiChannelUGen)
{
    Ruru_Object* multi = make("UGen_Multi");
    EXPECT_EQ(call_ptr(multi, "chan", nullptr, true), nullptr) << "a plain UGen_Multi has no channel list";
    Ruru_Object* mix = make("Mix2");
    auto* u = static_cast<Ruru_UGen*>(mix);
    // The channel index travels as an integer in the pointer argument. With two channels 0 and 1
    // are valid, so 2 and -1 test both edges and give null.
    EXPECT_EQ(call_ptr(mix, "chan", reinterpret_cast<void*>(1), true), u->m_multi_chan[1]);
    EXPECT_EQ(call_ptr(mix, "chan", reinterpret_cast<void*>(2), true), nullptr);
    EXPECT_EQ(call_ptr(mix, "chan", reinterpret_cast<void*>(-1), true), nullptr);
}

TEST_F(LibTest, ImpulseFiresOncePerNext)
{
    Ruru_Object* i = make("Impulse");
    EXPECT_EQ(call_float(i, "next"), 1.0);
    EXPECT_EQ(tick(i), 0.0f) << "nothing pending at first";
    // The value passes through a float, so reading it back gives 0.3f widened to double, which
    // differs from the double 0.3.
    EXPECT_EQ(call_float(i, "next", 0.3), static_cast<double>(0.3f)) << "stored as a sample";
    EXPECT_EQ(tick(i), 0.3f);
    EXPECT_EQ(tick(i), 0.0f);
    EXPECT_EQ(call_float(i, "next"), static_cast<double>(0.3f)) << "kept after firing";
    call_float(i, "next", 2);
    // A second value before the tick replaces the first and does not queue behind it, so one tick
    // gives 3 and the next gives 0.
    call_float(i, "next", 3);
    EXPECT_EQ(tick(i), 3.0f);
    EXPECT_EQ(tick(i), 0.0f);
}

TEST_F(LibTest, StepHoldsItsLevel)
{
    Ruru_Object* s = make("Step");
    EXPECT_EQ(tick(s), 1.0f);
    EXPECT_EQ(call_float(s, "next", -0.5), -0.5);
    for (int n = 0; n < 3; n++) EXPECT_EQ(tick(s), -0.5f);
    EXPECT_EQ(call_float(s, "next"), -0.5);
}

TEST_F(LibTest, Rectifiers)
{
    Ruru_Object* half = make("HalfRect");
    Ruru_Object* full = make("FullRect");
    for (SAMPLE in : {-0.5f, 0.0f, 0.75f}) {
        // Half-wave turns a negative sample into 0 where full-wave flips its sign: -0.5 gives 0
        // and 0.5.
        EXPECT_EQ(tick(half, in), in >= 0 ? in : 0.0f);
        EXPECT_EQ(tick(full, in), std::fabs(in));
    }
}

TEST_F(LibTest, CNoiseModeReturnsTheNameGiven)
{
    Ruru_Object* n = make("CNoise");
    Ruru_String brown;
    brown.str = "brown";
    EXPECT_EQ(call_ptr(n, "mode", &brown), &brown);
    EXPECT_EQ(tick(n), 0.0f);
    Ruru_String other;
    other.str = "purple";
    // The argument comes back even for an unknown mode name, so the return value does not tell
    // whether the mode changed. The tick below is what shows it.
    EXPECT_EQ(call_ptr(n, "mode", &other), &other);
    EXPECT_EQ(tick(n), 0.0f) << "still brown";
    EXPECT_EQ(call_float(n, "fprob", 0.25), 0.25);
}

TEST_F(LibTest, OscillatorsTakeTheirDefaultsFromTheirClass)
{
    struct Case {
        const char* cls;
        double width;
        SAMPLE first;
    };
    // Sine and phasor have a width entry only to fill the row; it is not compared for them.
    for (const Case& k : {Case{"SinOsc", 0.5, 0.0f}, Case{"TriOsc", 0.5, 0.0f}, Case{"SawOsc", 1.0, -0.5f},
                          Case{"PulseOsc", 0.5, 1.0f}, Case{"SqrOsc", 0.5, 1.0f}, Case{"Phasor", 0.5, 0.0f}}) {
        SCOPED_TRACE(k.cls);
        Ruru_Object* o = make(k.cls);
        EXPECT_EQ(call_float(o, "freq"), 220.0);
        // The tick comes before the width is read because SqrOsc's getter resets the width to 0.5.
        // Reading it first could hide a wrong starting width.
        EXPECT_EQ(tick(o), k.first);
        if (std::string(k.cls) != "SinOsc" && std::string(k.cls) != "Phasor") {
            EXPECT_EQ(call_float(o, "width"), k.width);
        }
    }
}

TEST_F(LibTest, OscillatorControlsThroughTheLanguage)
{
    Ruru_Object* o = make("Phasor");
    // The frequency reads back as 24000 although it lies above the sample rate; only the increment
    // is reduced.
    EXPECT_EQ(call_float(o, "freq", 16000 * 1.5), 24000.0);
    EXPECT_EQ(call_float(o, "sfreq", 4000), 4000.0);
    // The period follows from the sfreq call just before: 16000 / 4000 = 4 samples.
    EXPECT_EQ(call_float(o, "period"), 4.0);
    EXPECT_EQ(call_float(o, "phase", 1.25), 0.25);
    EXPECT_EQ(call_int(o, "sync", 3), 0);
    EXPECT_EQ(call_int(o, "sync", 1), 1);

    Ruru_Object* saw = make("SawOsc");
    // A saw accepts only width 0 or 1, so 0.3 falls to 0.
    EXPECT_EQ(call_float(saw, "width", 0.3), 0.0);
    Ruru_Object* sqr = make("SqrOsc");
    EXPECT_EQ(call_float(sqr, "width", 0.2), 0.2) << "the inherited setter stays";
    EXPECT_EQ(call_float(sqr, "width"), 0.5) << "the getter puts the width back";
}

TEST_F(LibTest, PrintMessageOfAnOscillator)
{
    Ruru_Object* o = make("Phasor");
    auto* u = static_cast<Ruru_UGen*>(o);
    ASSERT_NE(u->pmsg, nullptr);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(u->pmsg(o, "print", nullptr, nullptr));
    EXPECT_FALSE(u->pmsg(o, "other", nullptr, nullptr));
    // The label is SinOsc for a Phasor too, and no newline follows. An exact match also proves
    // that the unhandled message printed nothing.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SinOsc: (freq=220.000000)");
}

TEST_F(LibTest, GenTableThroughTheLanguage)
{
    Ruru_Object* g = make("Gen17");
    Ruru_Array8 line(1);
    line.set_size(1);
    line.set(0, 1.0);
    EXPECT_EQ(call_ptr(g, "coefs", &line), &line);
    // One coefficient of 1 gives a table with -1 at lookup 0 and 1 at lookup 1, so position 0 is
    // the low end of the curve and not its middle.
    EXPECT_EQ(call_float(g, "lookup", 1.0), 1.0);
    EXPECT_EQ(call_float(g, "lookup", 0.0), -1.0);
    EXPECT_EQ(tick(g), -1.0f) << "without a source the tick reads entry 0";
    EXPECT_EQ(call_ptr(g, "coefs", nullptr), nullptr) << "a null array changes nothing";
    EXPECT_EQ(call_float(g, "lookup", 1.0), 1.0);

    Ruru_Object* base = make("GenX");
    LogCapture::mark();
    EXPECT_EQ(call_ptr(base, "coefs", &line), &line);
    // The base class hands the array back just as Gen17 does, so only the log tells them apart.
    // The mark limits the comparison to this call.
    EXPECT_EQ(LogCapture::since_mark(), "[ruru](via GenX): .coeffs called on abstract base class!\n");
}

TEST_F(LibTest, DelayPControls)
{
    Ruru_Object* d = make("DelayP");
    EXPECT_EQ(call_float(d, "max"), 32000.0);
    EXPECT_EQ(call_float(d, "window"), 1.0);
    // A negative window is refused and the previous value returned, not clamped to 0.
    EXPECT_EQ(call_float(d, "window", -2), 1.0);
    EXPECT_EQ(call_float(d, "delay", 10), 0.0) << "the delay in force until the glide starts";
    LogCapture::mark();
    // The request exceeds the default maximum of 32000; it is logged and the returned delay stays
    // 0.
    EXPECT_EQ(call_float(d, "delay", 40000), 0.0);
    EXPECT_NE(LogCapture::since_mark().find("over max!"), std::string::npos);
    // The maximum is kept in whole samples, so the fraction of 100.4 is lost.
    EXPECT_EQ(call_float(d, "max", 100.4), 100.0);
    auto* u = static_cast<Ruru_UGen*>(d);
    ASSERT_NE(u->pmsg, nullptr);
    // Unlike the oscillators' handler, this one reports even an arbitrary message as handled.
    EXPECT_TRUE(u->pmsg(d, "anything", nullptr, nullptr));
}

} // namespace
