// The note markers' melody queue: first-note lead, banking, the lane's bars,
// the sounding note and the quad cap.
#include "CircleMarkerNotes.h"

#include <gtest/gtest.h>

namespace {

// A queue reset at media time 10 with one first note of the given onset.
struct CircleMarkerQueue : ::testing::Test {
    CircleMarkerNotes notes;
    CMLanePlan plan;
    void SetUp() override { notes.resetMelody(10.0); }
    double now = 10.0;
    // One update at media time t.
    void at(double t, bool advance = true)
    {
        now = t;
        notes.update(t, advance);
        notes.planLane(plan);
    }
    // Frames of 1/32 s (exact in binary) up to media time t, as the main loop runs them.
    void runTo(double t)
    {
        while (now + 1.0 / 32 < t)
            at(now + 1.0 / 32);
        at(t);
    }
};

TEST_F(CircleMarkerQueue, FirstNoteAfterAResetStartsFiveSecondsLater)
{
    notes.addNote(0.0f, 0.0f, 1.0f, 0);
    notes.addNote(2.0f, 0.5f, 1.0f, 0);
    runTo(14.96875);
    EXPECT_FALSE(plan.sounding);
    runTo(15.0);
    EXPECT_TRUE(plan.sounding);
    EXPECT_FLOAT_EQ(plan.soundingY, 78.0f);
    runTo(15.46875);
    EXPECT_FLOAT_EQ(plan.soundingY, 78.0f); // the second has not started
    runTo(15.5);
    EXPECT_FLOAT_EQ(plan.soundingY, 78.0f + 56.0f); // it starts 0.5 s after the first
}

TEST_F(CircleMarkerQueue, NotesEndAfterTheirDuration)
{
    notes.addNote(0.0f, 0.0f, 0.5f, 0);
    runTo(15.0);
    ASSERT_EQ(notes.notes().size(), 1u);
    // The frame in which a note starts already counts against its duration.
    runTo(15.4375);
    ASSERT_EQ(notes.notes().size(), 1u);
    runTo(15.5);
    EXPECT_TRUE(notes.notes().empty());
}

TEST_F(CircleMarkerQueue, BarsFadeInAndRunDownTheLane)
{
    struct Case {
        double now;     // the note starts at 15
        int alpha;
        float nearEnd;  // the near end of the stretch: 0.3 x offset
    };
    const Case cases[] = {
        {11.5, 0, -315.0f},   // 3.5 s away: first drawn, transparent
        {12.0, 127, -270.0f},
        {12.5, 255, -225.0f}, // 2.5 s away: full alpha
        {14.0, 255, -90.0f},  // 1 s away: 90 scene units up the lane
        {14.75, 255, -22.5f},
    };
    notes.addNote(3.0f, 0.0f, 2.0f, 0);
    for (const Case& c : cases) {
        notes.update(c.now, true);
        notes.planLane(plan);
        ASSERT_EQ(plan.quadCount, 1) << "at " << c.now;
        const CMBar& bar = plan.quads[0];
        EXPECT_EQ(int(bar.alpha), c.alpha) << "at " << c.now;
        EXPECT_NEAR(bar.centreX, c.nearEnd - 45.0f * 2.0f, 1e-3) << "at " << c.now;
        EXPECT_FLOAT_EQ(bar.width, 171.0f);
        EXPECT_FLOAT_EQ(bar.height, 14.4f);
        EXPECT_FLOAT_EQ(bar.centreY, (240.0f - (3.0f * 28.0f + 78.0f)) * 0.3f);
    }
}

TEST_F(CircleMarkerQueue, NoteBeyondTheWindowIsNotDrawnYetButLooksAhead)
{
    notes.addNote(1.0f, 0.0f, 1.0f, 1);
    at(11.4);
    EXPECT_EQ(plan.quadCount, 0);
    EXPECT_FALSE(plan.hasOctaveNote);
    at(11.6);
    EXPECT_EQ(plan.quadCount, 1);
    EXPECT_TRUE(plan.hasOctaveNote);
    EXPECT_EQ(plan.octave, 1);
    EXPECT_FALSE(plan.sounding);
}

TEST_F(CircleMarkerQueue, SoundingNoteIsDrawnTwiceAndTheLaterPlacesTheGlow)
{
    notes.addNote(0.0f, 0.0f, 2.0f, -1);
    notes.addNote(4.0f, 0.25f, 2.0f, 1); // overlaps the first
    notes.addNote(7.0f, 3.0f, 1.0f, 0);  // comes later, within the window
    runTo(15.5);
    ASSERT_TRUE(plan.sounding);
    EXPECT_EQ(plan.quadCount, 5);
    EXPECT_EQ(plan.quads[0].centreX, plan.quads[1].centreX);
    EXPECT_EQ(plan.quads[2].centreY, plan.quads[3].centreY);
    EXPECT_FLOAT_EQ(plan.glowHeight, (240.0f - (4.0f * 28.0f + 78.0f)) * 0.3f);
    EXPECT_EQ(plan.octave, 1);
    EXPECT_FLOAT_EQ(plan.octaveNoteY, 4.0f * 28.0f + 78.0f);
    // Quadrants by octave: -1 upper right, +1 lower left, 0 upper left.
    EXPECT_FLOAT_EQ(plan.quads[0].u0, 0.5f);
    EXPECT_FLOAT_EQ(plan.quads[0].v0, 0.0f);
    EXPECT_FLOAT_EQ(plan.quads[2].u0, 0.0f);
    EXPECT_FLOAT_EQ(plan.quads[2].v0, 0.5f);
    EXPECT_FLOAT_EQ(plan.quads[4].u0, 0.0f);
    EXPECT_FLOAT_EQ(plan.quads[4].v0, 0.0f);
}

TEST_F(CircleMarkerQueue, TimeWithNothingToWaitForIsBanked)
{
    at(12.0); // empty queue: 2 s banked
    EXPECT_DOUBLE_EQ(notes.bankedTime(), 2.0);
    notes.addNote(0.0f, 0.0f, 1.0f, 0);
    at(12.0);
    ASSERT_EQ(notes.notes().size(), 1u);
    EXPECT_FLOAT_EQ(notes.notes().front().delay, 3.0f);
    EXPECT_DOUBLE_EQ(notes.bankedTime(), 0.0);

    // Only sounding notes queued: the rest of the step is banked too.
    runTo(15.0);
    at(15.25);
    EXPECT_DOUBLE_EQ(notes.bankedTime(), 0.25);
}

TEST_F(CircleMarkerQueue, FreePlayNeitherAdvancesNorBanks)
{
    notes.addNote(0.0f, 0.0f, 1.0f, 0);
    at(12.0, false);
    EXPECT_FLOAT_EQ(notes.notes().front().delay, 5.0f);
    EXPECT_DOUBLE_EQ(notes.bankedTime(), 0.0);
    at(13.0); // only the second since the free-play update counts
    EXPECT_FLOAT_EQ(notes.notes().front().delay, 4.0f);
    // No updates for a while (globe mode): the next one takes all of it.
    at(16.0);
    EXPECT_FLOAT_EQ(notes.notes().front().delay, 1.0f);
}

TEST_F(CircleMarkerQueue, ResetEmptiesTheQueueAndTheBank)
{
    at(11.0);
    notes.addNote(0.0f, 0.0f, 1.0f, 0);
    notes.resetMelody(20.0);
    EXPECT_TRUE(notes.notes().empty());
    EXPECT_DOUBLE_EQ(notes.bankedTime(), 0.0);
    notes.addNote(0.0f, 0.0f, 1.0f, 0);
    EXPECT_FLOAT_EQ(notes.notes().front().delay, 5.0f);
}

TEST(CircleMarkerNotes, NoteBeforeTheFirstResetGetsNoLead)
{
    CircleMarkerNotes notes;
    notes.addNote(0.0f, 0.5f, 1.0f, 0);
    EXPECT_FLOAT_EQ(notes.notes().front().delay, 0.5f);
}

TEST_F(CircleMarkerQueue, LaneHoldsAtMost49Quads)
{
    for (int i = 0; i < 80; ++i)
        notes.addNote(float(i % 12), i == 0 ? 0.0f : 0.02f, 1.0f, 0);
    runTo(15.0); // the first note sounds (two quads), the rest are in the window
    EXPECT_TRUE(plan.sounding);
    EXPECT_EQ(plan.quadCount, CMLanePlan::kMaxQuads);
}

TEST_F(CircleMarkerQueue, NegativeOnsetDrawsFromThePresentLine)
{
    notes.addNote(0.0f, 0.0f, 2.0f, 0);
    notes.addNote(5.0f, -0.5f, 2.0f, 0); // starts half a second before the first
    runTo(15.0);
    ASSERT_EQ(plan.quadCount, 4);
    // s = -0.5: the remaining 1.5 s from the present line.
    EXPECT_FLOAT_EQ(plan.quads[2].centreX, -45.0f * 1.5f);
    EXPECT_FLOAT_EQ(plan.quads[2].width, 85.5f * 1.5f);
}

TEST_F(CircleMarkerQueue, QueueLeftAloneKeepsItsCapAndTheLaterStarts)
{
    // Notes keep arriving while the view is not updated (globe mode).
    const int extra = 100;
    const int count = int(CircleMarkerNotes::kMaxQueuedNotes) + extra;
    for (int i = 0; i < count; ++i)
        notes.addNote(float(i % 12), i == 0 ? 0.0f : 0.5f, 0.25f, 0);
    ASSERT_EQ(notes.notes().size(), CircleMarkerNotes::kMaxQueuedNotes);
    // The oldest went; the first kept note still starts 5 + 100 x 0.5 s after the reset.
    EXPECT_FLOAT_EQ(notes.notes().front().pitch, float(extra % 12));
    EXPECT_FLOAT_EQ(notes.notes().front().delay, 5.0f + extra * 0.5f);
    double last = 0.0;
    for (const CMNote& n : notes.notes())
        last += n.delay;
    EXPECT_DOUBLE_EQ(last, 5.0 + (count - 1) * 0.5);

    at(10.0 + 5.0 + extra * 0.5 - 0.25);
    ASSERT_EQ(notes.notes().size(), CircleMarkerNotes::kMaxQueuedNotes);
    EXPECT_FLOAT_EQ(notes.notes().front().delay, 0.25f);
}

} // namespace
