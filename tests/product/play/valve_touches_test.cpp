// The octave valves' touch table.
#include "ValveTouches.h"
#include "touches_at.h"

#include <gtest/gtest.h>

namespace {

// Feeds touch records to the press function and checks the valve state with its two pressed flags.
// The upper valve alone gives -1, the lower alone 1, and none or both give 0 with both flags
// false. The table covers combinations and region edges; the second test changes the record's
// count to show which stored points are read.
struct Case {
    const char* what;
    CurrentTouches touches;
    int state;
    bool upper, lower;
};

TEST(ValveTouches, TouchTable)
{
    // Touches on one valve do not add up: two on the upper still give -1. The regions are x below
    // 120, with y between 36 and 125 for the upper valve and between 161 and 247 for the lower.
    // Points on those bounds miss, while x = 0 still presses.
    const Case cases[] = {
        {"no touch", touchesAt({}), 0, false, false},
        {"upper only", touchesAt({{60, 90}}), -1, true, false},
        {"lower only", touchesAt({{60, 190}}), 1, false, true},
        {"both", touchesAt({{60, 90}, {60, 190}}), 0, false, false},
        {"two on upper", touchesAt({{60, 90}, {10, 100}}), -1, true, false},
        {"upper and the slide", touchesAt({{60, 90}, {250, 300}}), -1, true, false},
        {"between the valves", touchesAt({{60, 140}}), 0, false, false},
        // The pixel edges: the regions' bounds are excluded.
        {"x 120", touchesAt({{120, 90}}), 0, false, false},
        {"x 119.9", touchesAt({{119.9f, 90}}), -1, true, false},
        {"upper y 36", touchesAt({{60, 36}}), 0, false, false},
        {"upper y 36.1", touchesAt({{60, 36.1f}}), -1, true, false},
        {"upper y 125", touchesAt({{60, 125}}), 0, false, false},
        {"upper y 124.9", touchesAt({{60, 124.9f}}), -1, true, false},
        {"lower y 161", touchesAt({{60, 161}}), 0, false, false},
        {"lower y 161.1", touchesAt({{60, 161.1f}}), 1, false, true},
        {"lower y 247", touchesAt({{60, 247}}), 0, false, false},
        {"lower y 246.9", touchesAt({{60, 246.9f}}), 1, false, true},
        {"x 0", touchesAt({{0, 200}}), 1, false, true},
    };
    for (const Case& c : cases) {
        ValvePress p = ValveVisuals_pressForTouches(c.touches);
        EXPECT_EQ(p.state, c.state) << c.what;
        EXPECT_EQ(p.upper, c.upper) << c.what;
        EXPECT_EQ(p.lower, c.lower) << c.what;
    }
}

TEST(ValveTouches, OnlyTheCountedTouchesMatter)
{
    // An ended touch may leave its point in the record past the count.
    CurrentTouches t = touchesAt({{60, 90}, {60, 190}});
    // Both points stay stored, but only the first, on the upper valve, counts; reading the second
    // too would cancel it to 0.
    t.count = 1;
    EXPECT_EQ(ValveVisuals_pressForTouches(t).state, -1);
    t.count = 0;
    EXPECT_EQ(ValveVisuals_pressForTouches(t).state, 0);
    // A corrupt count reads no further than the record.
    t.count = 99;
    // The two stored points press both valves, which also comes to 0.
    EXPECT_EQ(ValveVisuals_pressForTouches(t).state, 0);
    // A negative count is taken as no touches.
    t.count = -3;
    EXPECT_EQ(ValveVisuals_pressForTouches(t).state, 0);
}

} // namespace
