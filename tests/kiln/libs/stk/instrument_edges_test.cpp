// The instruments' edge cases: frequencies not above zero, the base
// controlChange, recorded values that differ from what a setter returns,
// negative envelope rates, the FM base, and the mended faults (negative
// ModalBar presets, Mandolin body files that do not open, the VoicForm
// phoneme string's owner reference, Bowed's bowing rate).
#include <stk/FM.h>

#include "instrument_fixture.h"
#include "ruru_string.h"

namespace {

using rr_stk::Instrument;

// The voice's held first control value (twice what controlOne returns).
class FM_Peek : public stk::FM {
public:
    // C++ lets a derived class name an inherited protected member only through itself, hence
    // &FM_Peek::control1_. The pointer formed still has the type of a stk::FM member, so it can be
    // applied to any stk::FM object, not just to an FM_Peek.
    static stk::StkFloat stk::FM::*control1() { return &FM_Peek::control1_; }
};

class InstrumentEdges : public InstrumentTest {};

// Every instrument, and the class name its frequency line carries.
const std::pair<const char*, const char*> k_frequency_names[] = {
    {"BandedWG", "BandedWG"}, {"BlowBotl", "BlowBotl"}, {"BlowHole", "BlowHole"}, {"Bowed", "Bowed"},
    {"Brass", "Brass"},       {"Clarinet", "Clarinet"}, {"Flute", "Flute"},       {"Mandolin", "Mandolin"},
    {"ModalBar", "ModalBar"}, {"Moog", "Moog"},         {"Saxofony", "Saxofony"}, {"Sitar", "Sitar"},
    {"StifKarp", "StifKarp"}, {"VoicForm", "VoicForm"}, {"BeeThree", "FM"},       {"FMVoices", "FMVoices"},
    {"HevyMetl", "FM"},       {"PercFlut", "PercFlut"}, {"Rhodey", "Rhodey"},     {"TubeBell", "FM"},
    {"Wurley", "Wurley"},
};

TEST_F(InstrumentEdges, AFrequencyNotAboveZeroPlays220WithTheClassLine)
{
    // The second name of each pair is the one expected in the message, which is not always the
    // class made: BeeThree, HevyMetl and TubeBell report as FM.
    for (auto [cls, msg] : k_frequency_names) {
        Ruru_Object* obj = make(cls);
        // A valid 440 goes in first, so that the 220 read later can only come from the correction.
        EXPECT_EQ(value(obj, "freq", {440.0}), 440.0) << cls;
        EXPECT_EQ(value(obj, "freq"), 440.0) << cls;
        for (double bad : {-5.0, 0.0}) {
            auto [ret, err] = with_err(obj, "freq", {bad});
            EXPECT_EQ(ret, 220.0) << cls;
            EXPECT_EQ(value(obj, "freq"), 220.0) << cls;
            EXPECT_EQ(err, line(msg, "setFrequency parameter is less than or equal to zero!")) << cls << " " << bad;
        }
        // And the note it then plays stays finite and bounded.
        call(obj, "noteOn", {0.8});
        auto [most, finite] = peak(obj, 4000);
        EXPECT_TRUE(finite) << cls;
        EXPECT_LE(most, 2.0) << cls;
    }
}

// One control change on a new instrument, with the member to read afterwards and the message
// expected on standard error.
struct Control_Case {
    const char* cls;
    int number;
    double value;
    const char* getter; // the member that records it, or null
    double recorded;
    const char* msg; // "" for none
};

TEST_F(InstrumentEdges, TheBaseControlChangePassesNumberAndValueUnscaled)
{
    // Values run from 0 to 128 and the instrument does the scaling: 64 / 128 gives a reed of 0.5,
    // and the same 64 on a frequency control gives 0.5 * 12 = 6.0. A value of 200 is held to 128
    // and recorded as 1.0, and -3 is held to 0, each with its message. Wurley and Sitar rows
    // expect silence where other instruments complain.
    const Control_Case cases[] = {
        {"Clarinet", 2, 64.0, "reed", 0.5, ""},
        {"Clarinet", 2, 200.0, "reed", 1.0, "Clarinet: Control value greater than 128.0!"},
        {"Clarinet", 4, -3.0, "noiseGain", 0.0, "Clarinet: Control value less than zero!"},
        {"Clarinet", 11, 64.0, "vibratoFreq", 6.0, ""},
        {"Clarinet", 99, 64.0, nullptr, 0, "Clarinet: Undefined Control Number (99)!!"},
        {"Moog", 1, 32.0, "lfoDepth", 0.25, ""},
        {"Moog", 2, 128.0, "filterQ", 1.0, ""},
        {"Rhodey", 2, 32.0, "controlOne", 0.25, ""},
        {"Rhodey", 128, 64.0, "afterTouch", 0.5, ""},
        {"Rhodey", 11, 64.0, "lfoSpeed", 6.0, ""},
        {"BeeThree", 3, 1.0, nullptr, 0, "FM: Undefined Control Number (3)!!"},
        {"Wurley", 3, 1.0, nullptr, 0, ""},
        {"FMVoices", 7, 1.0, nullptr, 0, "FMVoices: Undefined Control Number (7)!!"},
        {"ModalBar", 11, 64.0, "vibratoGain", 0.5, ""},
        {"Sitar", 2, 64.0, nullptr, 0, ""},
        {"Sitar", 2, 500.0, nullptr, 0, ""},
    };
    for (const Control_Case& c : cases) {
        Ruru_Object* obj = make(c.cls);
        auto [out, err] = captured([&] { call(obj, "controlChange", {static_cast<double>(c.number), c.value}); });
        // With no message the error text must be empty; otherwise it must be exactly this one line
        // with its prefix.
        EXPECT_EQ(err, *c.msg ? "[ruru](via STK): " + std::string(c.msg) + "\n" : "") << c.cls << " " << c.number;
        // Rows without a getter have nothing to read back, and a null name must not reach value.
        if (c.getter) {
            EXPECT_NEAR(value(obj, c.getter), c.recorded, 1e-6) << c.cls << " " << c.number;
        }
    }
}

TEST_F(InstrumentEdges, SettersWhoseResultDiffersFromTheirRecord)
{
    Ruru_Object* sax = make("Saxofony");
    // The setter returns the position in force, 1.7 held to 1.0, while the tonehole below hands
    // back 2.0 just as given.
    EXPECT_NEAR(value(sax, "blowPosition", {1.7}), 1.0, 1e-6);
    EXPECT_NEAR(value(sax, "blowPosition", {1.0}), 1.0, 1e-6) << "the same position changes nothing";
    Ruru_Object* hole = make("BlowHole");
    EXPECT_EQ(value(hole, "tonehole", {2.0}), 2.0);
    Ruru_Object* clar = make("Clarinet");
    EXPECT_NEAR(value(clar, "vibratoFreq"), 0.4779, 1e-6);
    EXPECT_EQ(value(clar, "vibratoFreq", {6.0}), 6.0);

    Ruru_Object* rhodey = make("Rhodey");
    EXPECT_NEAR(value(rhodey, "controlOne", {0.3}), 0.3, 1e-7);
    EXPECT_NEAR(value(rhodey, "controlOne"), 0.3, 1e-7);
    // The cast is not checked at run time. It holds because Rhodey is one of the voices built on
    // stk::FM.
    stk::FM* voice = static_cast<stk::FM*>(state(rhodey)->toolkit);
    EXPECT_NEAR(voice->*FM_Peek::control1(), 0.6, 1e-7) << "the voice holds twice the value";
    EXPECT_EQ(value(rhodey, "lfoDepth", {2.5}), 2.5);
    EXPECT_EQ(value(rhodey, "lfoDepth"), 2.5);
    // On the 128 scale 1.2 is 153.6, which is why an argument this small brings up the message
    // about 128.
    auto [after, err] = with_err(rhodey, "afterTouch", {1.2});
    EXPECT_EQ(after, 1.0);
    EXPECT_EQ(err, line("FM", "Control value greater than 128.0!"));
    EXPECT_EQ(value(make("TubeBell"), "lfoSpeed"), 2.0);

    Ruru_Object* voice_form = make("VoicForm");
    EXPECT_EQ(value(voice_form, "voiced", {0.8}), 0.0) << "the envelope has not moved yet";
    EXPECT_EQ(value(voice_form, "phonemeNum", {40}), 0);

    Ruru_Object* karp = make("StifKarp");
    EXPECT_NEAR(value(karp, "sustain", {0.95}), 0.95, 1e-6);
    EXPECT_NEAR(value(karp, "stretch"), 0.95, 1e-6) << "sustain and stretch are one setting";
}

// The faulty rate is accepted in silence when it is set and corrected only when the envelope
// receives it, so the message belongs to startBlowing and not to rate. Which envelope's name it
// carries depends on the instrument.
TEST_F(InstrumentEdges, NegativeEnvelopeRatesAreCorrectedWithTheEnvelopesLine)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Clarinet", "Envelope"}, {"Saxofony", "Envelope"}, {"BlowHole", "Envelope"},
        {"Flute", "ADSR"},        {"Brass", "ADSR"},        {"BlowBotl", "ADSR"},
    };
    const std::string tail = " negative rates not allowed ... correcting!\n";
    for (auto [cls, envelope] : cases) {
        Ruru_Object* obj = make(cls);
        EXPECT_NEAR(value(obj, "rate", {-0.01}), -0.01, 1e-9) << "rate only records";
        auto [out, err] = captured([&] { call(obj, "startBlowing", {0.8}); });
        EXPECT_EQ(out, "[ruru](via " + std::string(envelope) + "):" + tail) << cls;
        // (The bottle's output gain comes with its first noteOn only; the
        // others blow at a set gain, not at whatever the memory held.)
        auto [most, finite] = peak(obj, 4000);
        EXPECT_TRUE(finite) << cls;
        if (std::string(cls) != "BlowBotl") {
            EXPECT_GT(most, 1e-3) << cls << " blows at the corrected rate";
        }
        // stopBlowing takes its rate as an argument, so this negative value meets the same
        // correction without having been recorded first.
        auto [out2, err2] = captured([&] { call(obj, "stopBlowing", {-0.1}); });
        EXPECT_EQ(out2, "[ruru](via " + std::string(envelope) + "):" + tail) << cls;
    }
    // Checked apart from the loop because its members have other names: bowRate records and
    // startBowing applies.
    Ruru_Object* banded = make("BandedWG");
    call(banded, "bowRate", {-0.02});
    auto [out, err] = captured([&] { call(banded, "startBowing", {0.8}); });
    EXPECT_EQ(out, "[ruru](via ADSR):" + tail);
}

TEST_F(InstrumentEdges, BowedBowsAtARecordedRateWithinTheInstrumentsRange)
{
    Ruru_Object* bow = make("Bowed");
    // Read straight from the voice's state before any bowing, so this is the rate a new instrument
    // starts with.
    const double rate = state(bow)->rate;
    EXPECT_GE(rate, 0.005);
    EXPECT_LE(rate, 0.02);
    auto [out, err] = captured([&] { call(bow, "startBowing", {0.8}); });
    // Neither stream may hold anything: a rate within the range gives the envelope nothing to
    // correct.
    EXPECT_EQ(out + err, "");
    auto [most, finite] = peak(bow, 8000);
    EXPECT_TRUE(finite);
    EXPECT_GT(most, 1e-3) << "the bow reaches the string";
    call(bow, "stopBowing", {0.01});
    // These ticks let the string ring down before the second peak is taken. The check asks only
    // that it be quieter than before, not silent.
    run(bow, 16000);
    auto [tail, finite2] = peak(bow, 1000);
    EXPECT_LT(tail, most) << "and lets go";
}

// The table has nine entries, 0 to 8, and the number wraps both ways. 13 leaves 4; -14 leaves -5
// after division by nine, and adding nine gives 4. -9 is the edge: its remainder is already 0, and
// adding nine regardless would land one past the end.
TEST_F(InstrumentEdges, ANegativeModalBarPresetCountsBackFromTheTableEnd)
{
    // The preset is recorded as given and reduced to a table entry.
    const std::pair<int, int> cases[] = {{-1, 8}, {-9, 0}, {-10, 8}, {-14, 4}, {13, 4}, {9, 0}};
    for (auto [preset, entry] : cases) {
        Ruru_Object* bar = make("ModalBar");
        // A second bar set directly to the expected entry supplies the values to compare with, so
        // the test needs no copy of the preset table.
        Ruru_Object* same = make("ModalBar");
        EXPECT_EQ(value(bar, "preset", {static_cast<double>(preset)}), preset);
        EXPECT_EQ(value(bar, "preset"), preset);
        value(same, "preset", {static_cast<double>(entry)});
        // Exact equality is right here, since both bars should have loaded the same entry.
        for (const char* m : {"stickHardness", "strikePosition", "directGain"})
            EXPECT_EQ(value(bar, m), value(same, m)) << preset << " " << m;
        call(bar, "strike", {0.8});
        auto [most, finite] = peak(bar, 2000);
        EXPECT_TRUE(finite) << preset;
        EXPECT_GT(most, 0.0) << preset;
    }
}

TEST_F(InstrumentEdges, ModalBarModesAreSelectedInRangeOnly)
{
    Ruru_Object* bar = make("ModalBar");
    auto* v = state<rr_stk::ModalBar_Voice>(bar);
    // mode picks which of the bar's modes the next modeRatio, modeRadius and modeGain act on, so
    // it has to come first.
    EXPECT_EQ(value(bar, "mode", {2}), 2);
    EXPECT_EQ(value(bar, "modeRatio", {5.0}), 5.0);
    EXPECT_EQ(v->dsp().ratio(2), 5.0);
    // Mode 0 must not have taken the new ratio: the write goes to the selected mode alone.
    EXPECT_NE(v->dsp().ratio(0), 5.0);
    EXPECT_NEAR(value(bar, "modeRadius", {0.95}), 0.95, 1e-6);
    EXPECT_NEAR(v->dsp().radius(2), 0.95, 1e-6);
    EXPECT_NEAR(value(bar, "modeGain", {0.3}), 0.3, 1e-6);
    EXPECT_NEAR(v->dsp().mode_gain(2), 0.3, 1e-6);
    // A number out of range is refused, not wrapped or clamped: the setter returns the selection
    // still in force, 2, and the ratio read afterwards is still that mode's.
    for (int outside : {7, 4, -1}) {
        EXPECT_EQ(value(bar, "mode", {static_cast<double>(outside)}), 2) << outside;
        EXPECT_EQ(value(bar, "modeRatio"), 5.0) << outside;
    }
}

TEST_F(InstrumentEdges, ShakersPlayTheChosenInstrumentAndCapTheEnergy)
{
    Ruru_Object* s = make("Shakers");
    auto* v = state<rr_stk::Shakers_Voice>(s);
    EXPECT_EQ(value(s, "which", {24}), 1);
    EXPECT_EQ(value(s, "preset"), 1) << "which and preset are one setting";
    call(s, "freq", {880.0});
    call(s, "noteOn", {1.0});
    EXPECT_EQ(v->set_up, 1) << "the instrument chosen, whatever the frequency";
    // A full-strength note adds 200 to the energy. Ten more would bring it to 2200, so the 2000
    // checked below shows the cap at work.
    EXPECT_EQ(v->energy, 200.0f);
    for (int i = 0; i < 10; i++) call(s, "noteOn", {1.0});
    EXPECT_EQ(v->energy, 2000.0f);
    auto [most, finite] = peak(s, 4000);
    EXPECT_TRUE(finite);
    EXPECT_GT(most, 0.0);
    EXPECT_EQ(value(s, "objects", {40.0}), 40.0);

    // The ratchets count their notes.
    Ruru_Object* ratchet = make("Shakers");
    value(ratchet, "which", {10});
    call(ratchet, "noteOn", {0.5});
    call(ratchet, "noteOn", {0.5});
    EXPECT_EQ(state<rr_stk::Shakers_Voice>(ratchet)->ratchet, 2);

    // A negative number plays an instrument from the end of the list.
    Ruru_Object* back = make("Shakers");
    // A negative choice is returned as given, whereas 24 above came back already reduced to 1.
    EXPECT_EQ(value(back, "which", {-1}), -1);
    call(back, "noteOn", {1.0});
    auto [m2, f2] = peak(back, 4000);
    EXPECT_TRUE(f2);
}

TEST_F(InstrumentEdges, VoicFormPhonemesByNameAndNumber)
{
    Ruru_Object* v = make("VoicForm");
    EXPECT_EQ(text_of(v, "phoneme"), "eee");
    EXPECT_EQ(text_of(v, "phoneme", {str("ooo")}), "ooo");
    // Choosing a phoneme by name also sets the number, so ooo reads back as 9.
    EXPECT_EQ(value(v, "phonemeNum"), 9);
    std::string err;
    std::tie(std::ignore, err) = captured([&] { text(v, "phoneme", {str("xyz")}); });
    EXPECT_EQ(err, line("VoicForm", "phoneme xyz not found!"));
    // An unknown name is reported but not stored; the last good phoneme stays in place.
    EXPECT_EQ(text_of(v, "phoneme"), "ooo");
    EXPECT_EQ(value(v, "phonemeNum", {40}), 9) << "the number selects formants only";
    call(v, "noteOn", {0.8});
    auto [most, finite] = peak(v, 4000);
    EXPECT_TRUE(finite);
    EXPECT_GT(most, 0.0);
}

TEST_F(InstrumentEdges, TheVoicFormPhonemeStringOutlivesItsHolders)
{
    Ruru_Object* v = make("VoicForm");
    Ruru_String* name = text(v, "phoneme", {str("aaa")});
    // The pointer is used from here on, so a null one has to stop the test.
    ASSERT_NE(name, nullptr);
    EXPECT_GE(name->ref_count(), 1u) << "the voice holds its own reference";
    // A program that takes the string and lets it go leaves the voice's.
    name->add_ref();
    // Gives back just the reference taken on the line above. If the voice did not hold its own,
    // this could free the string and leave both the voice and the next lines with a dead pointer.
    name->release();
    EXPECT_EQ(text(v, "phoneme"), name) << "one string object for the voice's life";
    EXPECT_EQ(text_of(v, "phoneme"), "aaa");
    // A program that keeps it keeps it past the voice.
    name->add_ref();
    // The test took its own reference just before this, so when the voice drops its one the string
    // is still alive to be read.
    destroy_now(v);
    EXPECT_EQ(name->str, "aaa");
    // Balances the test's own reference once the string has been read.
    name->release();
}

TEST_F(InstrumentEdges, AMandolinBodyThatDoesNotOpenKeepsTheOneInUse)
{
    Ruru_Object* m = make("Mandolin");
    EXPECT_EQ(text_of(m, "bodyIR"), "special:mand1");
    for (const std::string& bad : {std::string("/nowhere/body.wav"), path("missing.raw"), std::string("")}) {
        std::string returned;
        auto [out, err] = captured([&] { returned = text_of(m, "bodyIR", {str(bad)}); });
        // The setter's return value alone does not show whether the body was loaded. Only the
        // message, or a later bare read, tells the two apart.
        EXPECT_EQ(returned, bad) << "the setter returns the path it was given";
        // A result of 0 from rfind with start position 0 means the text begins with this prefix.
        // The rest of the message is left open, apart from being a single line.
        EXPECT_EQ(err.rfind("[ruru](via STK): Mandolin: ", 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(text_of(m, "bodyIR"), "special:mand1") << bad;
    }
    call(m, "pluck", {0.8});
    auto [most, finite] = peak(m, 4000);
    EXPECT_TRUE(finite);
    EXPECT_GT(most, 0.0) << "the body in use still sounds";

    // A raw body response that opens takes the place of the one in use.
    const std::string body = std::string(rr_stk::rawwave_folder()) + "mand2.raw";
    auto [out, err] = captured([&] { text(m, "bodyIR", {str(body)}); });
    EXPECT_EQ(err, "");
    EXPECT_EQ(text_of(m, "bodyIR"), body);
}

TEST_F(InstrumentEdges, TheBaseAndBareFMHoldNoInstrument)
{
    Ruru_Object* base = make("StkInstrument");
    // With no instrument behind it, the base class must take every call below harmlessly: a tick
    // gives 0, noteOn does nothing, and freq returns 0 instead of the 440 it was given.
    EXPECT_EQ(state(base), nullptr);
    EXPECT_EQ(tick(base), 0.0f);
    call(base, "noteOn", {0.8});
    EXPECT_EQ(value(base, "freq", {440.0}), 0.0);

    Ruru_Object* fm = make("FM");
    auto [out, err] = captured([&] {
        tick(fm);
        tick(fm);
    });
    // The message appears once per tick and is not held back after the first, so two ticks give
    // two identical lines.
    EXPECT_EQ(err, "[ruru](via STK): error : FM tick is virtual!\n[ruru](via STK): error : FM tick is virtual!\n");
    EXPECT_EQ(value(fm, "controlOne", {0.3}), 0.0);

    // A tick with nowhere to write its sample says so.
    Ruru_Object* clar = make("Clarinet");
    // Calls the unit's tick function directly, because the fixture's tick helper takes no output
    // pointer. The null here must lead to a message and not to a write.
    auto [o2, e2] = captured([&] { static_cast<Ruru_UGen*>(clar)->tick(clar, 0.0f, nullptr, nullptr); });
    EXPECT_EQ(e2, "[ruru](via STK): we warned you...\n");
}

TEST_F(InstrumentEdges, DestroyingFreesTheInstrumentAndClearsTheMember)
{
    for (const char* cls : {"Clarinet", "Rhodey", "VoicForm", "Mandolin"}) {
        Ruru_Object* obj = make(cls);
        ASSERT_NE(state(obj), nullptr) << cls;
        destroy_now(obj);
        // Clearing the member is what makes the second destroy harmless: left set, it would lead
        // to the same instrument being freed twice.
        EXPECT_EQ(state(obj), nullptr) << cls;
        destroy_now(obj); // a second time finds the member null
        EXPECT_EQ(tick(obj), 0.0f) << cls;
    }
}

} // namespace
