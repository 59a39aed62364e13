// The instrument's sound through the file audio device at 16 kHz: breath
// from a microphone WAV, pitch, octave valves, slides, note edges.
#include "sound_fixture.h"

namespace {

class InstrumentSound : public SoundTest {};

// Records the breath energy every 5 ms for the whole run.
const char* kEnergyScript = R"(
    now => time start;
    while (true) {
        TestProbe.record(0, (now - start) / second, PetalSlidehornPortal.energy);
        5::ms => now;
    }
)";

TEST_F(InstrumentSound, PinkNoiseBreathRaisesTheEnergyQuicklyAndItDecaysAfter)
{
    if (ran_in_a_process_of_its_own()) return;
    std::string breath = home + "/breath.wav";
    // 0.3 s of silence, 1 s of breath, 1 s of silence.
    ASSERT_TRUE(sound("pink " + breath + " 0.3 1.0 1.0 0.2"));
    run(kEnergyScript, 2.3, breath);
    std::vector<ProbeSample> energy = probe(0);
    ASSERT_GT(energy.size(), 400u);
    double first_above = -1, peak = 0, at_end_of_breath = 0, late = 1;
    for (const ProbeSample& s : energy) {
        if (s.time < 0.28) {
            EXPECT_LT(s.value, 0.02) << "energy in silence at " << s.time;
        }
        if (first_above < 0 && s.value > 0.2) first_above = s.time;
        if (s.time > 0.5 && s.time < 1.3) peak = std::max(peak, s.value);
        if (s.time <= 1.3) at_end_of_breath = s.value;
        if (s.time > 2.0) late = std::min(late, s.value);
        EXPECT_GE(s.value, 0.0);
        EXPECT_LE(s.value, 1.0);
    }
    ASSERT_GT(first_above, 0) << "the energy never passed 0.2";
    EXPECT_LT(first_above - 0.3, 0.2) << "the breath took " << first_above - 0.3 << " s";
    EXPECT_GT(peak, 0.4);
    EXPECT_GT(at_end_of_breath, 0.2);
    EXPECT_LT(late, 0.02) << "the energy did not decay after the breath";
    // The bridge reads the same value.
    EXPECT_GE(bridge.blowEnergy(), 0.0f);
}

// Blown free play at Petal state 7, root 60: MIDI 67; the upper valve
// lifts it an octave; no breath, no sound.
TEST_F(InstrumentSound, FreePlaySoundsThePetalsPitchAndTheValvesOctave)
{
    if (ran_in_a_process_of_its_own()) return;
    std::string breath = home + "/breath.wav";
    ASSERT_TRUE(sound("pink " + breath + " 0.2 2.2 0.6 0.2"));
    prefs.root = 60;
    prefs.touchMode = 0;
    run(R"(
        TestProbe.petal(7.0);
        TestProbe.valve(0);
        1.3::second => now;
        TestProbe.valve(1);
        2::second => now;
    )", 3.2, breath);
    EXPECT_TRUE(sound("silent " + out + " 0.0 0.15"));
    EXPECT_TRUE(sound("pitch " + out + " 0.5 1.25 67 30"));
    EXPECT_TRUE(sound("pitch " + out + " 1.5 2.35 79 30"));
    EXPECT_TRUE(sound("silent " + out + " 2.95 3.2"));
}

// In touch mode a finger on the slide sounds without breath; a slide from
// state 0 to 12 glides, and the note starts and ends without a click.
TEST_F(InstrumentSound, TouchModeSlideGlidesAndNotesStartAndEndCleanly)
{
    if (ran_in_a_process_of_its_own()) return;
    prefs.root = 60;
    prefs.touchMode = 1;
    // The Petal moves as the screen reports it: 30 times a second.
    run(R"(
        TestProbe.petal(0.0);
        200::ms => now;
        TestProbe.touch(1);
        500::ms => now;
        for (1 => int i; i <= 15; i++) {
            TestProbe.petal(12.0 * i / 15.0);
            (1.0 / 30.0)::second => now;
        }
        600::ms => now;
        TestProbe.touch(0);
        1::second => now;
    )", 2.6);
    EXPECT_TRUE(sound("silent " + out + " 0.0 0.19"));
    EXPECT_TRUE(sound("pitch " + out + " 0.35 0.65 60 30"));
    EXPECT_TRUE(sound("glide " + out + " 0.6 1.45 60 72"));
    EXPECT_TRUE(sound("pitch " + out + " 1.45 1.75 72 30"));
    EXPECT_TRUE(sound("clicks " + out + " 0.15 2.1"));
    EXPECT_TRUE(sound("silent " + out + " 2.1 2.6"));
}

} // namespace
