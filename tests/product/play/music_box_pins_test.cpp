// The music box's pins: their timing against the plectrum, ageing, the
// cylinder's turn and how a pin shows as it passes.
#include "MusicBoxPins.h"

#include "TQLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Tests the music box by media time alone, without drawing. A pin carries the seconds left to its
// pluck and a fixed angle on the cylinder; turnTo() moves the cylinder and ages the pins, and a
// pin is plucked when its angle meets the plectrum. resetMusicBox() has to come before addNote(),
// since it starts the clock and the first-note rule. Later notes are placed relative to the newest
// pin, which is why that pin is kept even when spent.
constexpr float kTwoPi = 6.28318530717958647692f;

// The pin's angle past the plectrum, folded into [-pi, pi) so that a pin
// just before its pluck reads slightly negative rather than near 2 pi.
float signedAngle(const MusicBoxPins& box, const MBNote& pin)
{
    float a = MusicBoxPins::angleFromPlectrum(box.cylinderAngle(), pin.angle);
    // For example, 6.2 becomes 6.2 - 6.283 = -0.083, a pin just short of the plectrum.
    return a >= kTwoPi / 2 ? a - kTwoPi : a;
}

bool logHas(const std::string& text)
{
    TQLog& log = TQLog::sharedTQLog();
    log.flushLog();
    auto entries = log.logEntries();
    return std::any_of(entries.begin(), entries.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

TEST(MusicBoxPins, SpeedIsOneTurnInTenSeconds)
{
    EXPECT_FLOAT_EQ(kSpeed * 10.0f, kTwoPi);
    MusicBoxPins box;
    box.resetMusicBox(100.0);
    // Three seconds put the start at 0.3 of a turn, well away from the wrap at 0, where two nearly
    // equal angles could read a full turn apart.
    box.turnTo(103.0);
    const float start = box.cylinderAngle();
    box.turnTo(113.0);
    EXPECT_NEAR(box.cylinderAngle(), start, 1e-4);
    EXPECT_GE(box.cylinderAngle(), 0.0f);
    EXPECT_LE(box.cylinderAngle(), kTwoPi);
}

TEST(MusicBoxPins, FirstPinAfterAResetIsPluckedFiveSecondsLater)
{
    // These shifts leave the cylinder at 0, 0.13 and 0.77 of a turn when the note arrives.
    for (double shift : {0.0, 1.3, 7.7}) {
        MusicBoxPins box;
        box.resetMusicBox(50.0);
        box.turnTo(50.0 + shift); // the cylinder stands anywhere
        box.addNote(60.0f, 99.0f); // the onset of a first note is ignored
        ASSERT_EQ(box.pins().size(), 1u);
        EXPECT_FLOAT_EQ(box.pins().back().time, 5.0f);
        // Five seconds are exactly half a turn, where rounding decides between +pi and -pi; hence
        // the absolute value.
        EXPECT_NEAR(std::fabs(signedAngle(box, box.pins().back())), 5.0f * kSpeed, 1e-4) << "shift " << shift;

        box.turnTo(50.0 + shift + 5.0);
        EXPECT_NEAR(box.pins().back().time, 0.0f, 1e-5);
        EXPECT_NEAR(signedAngle(box, box.pins().back()), 0.0f, 1e-4) << "shift " << shift;
    }
}

TEST(MusicBoxPins, LaterPinsFollowByTheirOnsets)
{
    MusicBoxPins box;
    box.resetMusicBox(0.0);
    box.addNote(60.0f, 0.0f);
    box.addNote(62.0f, 0.5f);
    box.addNote(64.0f, 0.0f); // coincides with the one before
    ASSERT_EQ(box.pins().size(), 3u);
    auto it = box.pins().begin();
    // Copies are enough for the later angle check, because turning moves the cylinder and not the
    // pin's own angle.
    const MBNote first = *it++, second = *it++, third = *it;
    EXPECT_FLOAT_EQ(second.time, 5.5f);
    // A later pin sits at a smaller angle: 0.5 s is 0.05 of a turn, about 0.314 radians.
    EXPECT_NEAR(second.angle, first.angle - 0.5f * kSpeed, 1e-5);
    EXPECT_FLOAT_EQ(third.time, second.time);
    EXPECT_FLOAT_EQ(third.angle, second.angle);

    box.turnTo(5.5);
    EXPECT_NEAR(signedAngle(box, second), 0.0f, 1e-4);
    EXPECT_NEAR(box.pins().begin()->time, -0.5f, 1e-5);
}

TEST(MusicBoxPins, ResetEmptiesTheBoxAndRestartsTheFirstNote)
{
    MusicBoxPins box;
    box.resetMusicBox(0.0);
    box.addNote(60.0f, 0.0f);
    box.addNote(60.0f, 1.0f);
    box.resetMusicBox(20.0);
    EXPECT_TRUE(box.pins().empty());
    EXPECT_DOUBLE_EQ(box.lastMediaTime(), 20.0);
    EXPECT_TRUE(logHas("reset music box: 20.000000"));
    // The onset of 3 s is ignored, which shows that the reset made this a first note again.
    box.addNote(60.0f, 3.0f);
    ASSERT_EQ(box.pins().size(), 1u);
    EXPECT_FLOAT_EQ(box.pins().back().time, 5.0f);
}

TEST(MusicBoxPins, NoteBeforeTheFirstResetIsDropped)
{
    MusicBoxPins box;
    box.addNote(60.0f, 0.5f);
    EXPECT_TRUE(box.pins().empty());
    EXPECT_TRUE(logHas("<----------------------------  this is no good!"));
    box.resetMusicBox(0.0);
    box.addNote(60.0f, 0.5f);
    EXPECT_EQ(box.pins().size(), 1u);
}

TEST(MusicBoxPins, AgeingKeepsTheLastPin)
{
    MusicBoxPins box;
    box.resetMusicBox(0.0);
    box.addNote(60.0f, 0.0f);
    box.addNote(62.0f, 1.0f);
    // Life is 0.8 of a turn: 8 s of turning.
    box.turnTo(7.9);
    EXPECT_EQ(box.pins().size(), 2u);
    box.turnTo(8.1);
    ASSERT_EQ(box.pins().size(), 1u);
    // Both pins were added at the same moment and run out of life together; the second survives
    // only as the newest. It was due at 5 + 1 = 6 s, so it now reads -2.1.
    EXPECT_NEAR(box.pins().back().time, 6.0f - 8.1f, 1e-5);
    box.turnTo(60.0);
    ASSERT_EQ(box.pins().size(), 1u);
    EXPECT_LT(box.pins().back().life, 0.0f);
    // The spent pin still measures the next onset.
    box.addNote(64.0f, 0.25f);
    ASSERT_EQ(box.pins().size(), 2u);
    // The new pin is due 0.25 s after the old one's -54 s, at -53.75, although that lies in the
    // past.
    EXPECT_NEAR(box.pins().back().time, 6.0f - 60.0f + 0.25f, 1e-4);
}

TEST(MusicBoxPins, PinShowsThreeSecondsEitherSideOfItsPluck)
{
    struct Case {
        double at; // seconds after the note was added; plucked at 5
        bool shown;
    };
    // The pluck is at 5 s, so the pin shows from 2 s to 8 s. The 8.1 and 9.0 cases outlast the
    // pin's life, but back() stays valid because the last pin is never removed.
    const Case cases[] = {
        {0.0, false}, {1.9, false}, {2.1, true}, {5.0, true},
        {7.9, true},  {8.1, false}, {9.0, false},
    };
    for (const Case& c : cases) {
        MusicBoxPins box;
        box.resetMusicBox(0.0);
        box.addNote(60.0f, 0.0f);
        box.turnTo(c.at);
        const MBNote& pin = box.pins().back();
        EXPECT_EQ(MusicBoxPins::isShown(MusicBoxPins::angleFromPlectrum(box.cylinderAngle(), pin.angle)),
                  c.shown)
            << "at " << c.at << " s";
    }
}

TEST(MusicBoxPins, PinBendsAsItPassesThePlectrum)
{
    struct Case {
        float time, bend;
    };
    // The bend is greatest just before the pluck and then falls with time: from 0.1 s before it to
    // 0.3 s after, the values fit 0.3 + time.
    const Case cases[] = {
        {0.2f, 0.0f}, {0.1f, 0.4f}, {0.0f, 0.3f}, {-0.2f, 0.1f}, {-0.3f, 0.0f}, {-1.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(MusicBoxPins::bend(c.time), c.bend, 1e-6) << "time " << c.time;
}

TEST(MusicBoxPins, HeadFlashesAtThePluckAndFadesBack)
{
    struct Case {
        float time;
        MBColor color;
    };
    // The flash starts at time 0, not before, and fades over one second. With f = 1 + time, red
    // fits 0.5 + f capped at 1, and green and blue fit 0.3 + 0.5 x f. At -0.9 that gives 0.6 and
    // 0.35, or 153 and 89 of 255.
    const Case cases[] = {
        {0.5f, {127, 76, 76, 255}},   {0.01f, {127, 76, 76, 255}}, {0.0f, {255, 204, 204, 255}},
        {-0.5f, {255, 140, 140, 255}}, {-0.9f, {153, 89, 89, 255}}, {-1.0f, {127, 76, 76, 255}},
        {-3.0f, {127, 76, 76, 255}},
    };
    for (const Case& c : cases) {
        MBColor got = MusicBoxPins::headColor(c.time);
        EXPECT_EQ(int(got.r), int(c.color.r)) << "time " << c.time;
        EXPECT_EQ(int(got.g), int(c.color.g)) << "time " << c.time;
        EXPECT_EQ(int(got.b), int(c.color.b)) << "time " << c.time;
        EXPECT_EQ(int(got.a), 255) << "time " << c.time;
    }
}

TEST(MusicBoxPins, CylinderAngleStaysWithinATurnAfterALongStall)
{
    struct Case {
        double seconds, turns; // elapsed media time and the turns it makes
    };
    // Whole turns drop out: 25 s make 2.5 turns and leave 0.5. Media time may also run backwards:
    // -17.5 s make -1.75 turns, which must read as 0.25.
    const Case cases[] = {{25.0, 0.5}, {3600.25, 0.025}, {-17.5, 0.25}};
    for (const Case& c : cases) {
        MusicBoxPins box;
        box.resetMusicBox(1000.0);
        box.turnTo(1000.0 + c.seconds);
        EXPECT_GE(box.cylinderAngle(), 0.0f) << c.seconds;
        EXPECT_LE(box.cylinderAngle(), kTwoPi) << c.seconds;
        EXPECT_NEAR(box.cylinderAngle(), c.turns * kTwoPi, 1e-3) << c.seconds;
    }
}

TEST(MusicBoxPins, BoxLeftAloneKeepsItsCapAndTheLaterPins)
{
    // Notes keep arriving while the view does not turn the box (globe mode).
    MusicBoxPins box;
    box.resetMusicBox(0.0);
    const int count = int(MusicBoxPins::kMaxPins) + 10;
    for (int i = 0; i < count; ++i)
        box.addNote(60.0f, 0.125f);
    ASSERT_EQ(box.pins().size(), MusicBoxPins::kMaxPins);
    // The ten oldest pins were dropped, so the front is the eleventh note, due at 5 + 1.25 = 6.25
    // s. Dropping pins must not shift the times of those that stay.
    EXPECT_FLOAT_EQ(box.pins().front().time, 5.0f + 10 * 0.125f);
    EXPECT_FLOAT_EQ(box.pins().back().time, 5.0f + (count - 1) * 0.125f);
    // The next note still measures its onset from the newest pin.
    box.addNote(60.0f, 0.5f);
    EXPECT_FLOAT_EQ(box.pins().back().time, 5.0f + (count - 1) * 0.125f + 0.5f);
    EXPECT_EQ(box.pins().size(), MusicBoxPins::kMaxPins);
}

} // namespace
