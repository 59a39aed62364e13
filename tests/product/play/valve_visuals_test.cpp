// The octave valves' scene: touches press the valves and set the state the
// bridge holds, the marker follows whichever of touches and the note
// markers spoke last, pressed buttons sink, and the buttons are drawn.
#include "ValveTouches.h"
#include "PlayOutlets.h"
#include "ValveVisuals.h"
#include "petal_valves_fixture.h"
#include "touches_at.h"

namespace {

struct ValveCase {
    const char* what;
    CurrentTouches touches;
    int state;
};

TEST(ValveScene, TouchesSetTheBridgeStateThePressAndTheMarker)
{
    BridgeAndPrefs env;
    const ValveCase cases[] = {
        {"upper only", touchesAt({{60, 90}}), -1},
        {"lower only", touchesAt({{60, 190}}), 1},
        {"both", touchesAt({{60, 90}, {60, 190}}), 0},
        {"none", touchesAt({}), 0},
        {"x 119 y 100", touchesAt({{119, 100}}), -1},
        {"x 120", touchesAt({{120, 100}}), 0},
        {"y 125", touchesAt({{60, 125}}), 0},
        {"upper and a finger sliding on the right", touchesAt({{60, 90}, {300, 200}}), -1},
    };
    struct OctaveOutlets : PlayOutlets {
        void setOctaveMode(int octave) override { sent = octave; }
        int sent = 99;
    } outlets;
    ValveVisuals valves;
    valves.setOutlets(outlets);
    for (const ValveCase& c : cases) {
        SCOPED_TRACE(c.what);
        env.bridge->setTopValveState(99);
        valves.touchEvent(c.touches);
        valves.update(1.0f / 30);
        EXPECT_EQ(env.bridge->topValveState.load(), c.state);
        // The owner hears the state (the mode controller passes it to the note markers).
        EXPECT_EQ(outlets.sent, c.state);
        EXPECT_EQ(valves.upperPressed(), c.state == -1);
        EXPECT_EQ(valves.lowerPressed(), c.state == 1);
        EXPECT_EQ(valves.upperMarked(), c.state == -1);
        EXPECT_EQ(valves.lowerMarked(), c.state == 1);
        EXPECT_EQ(valves.upperPressDepth(), c.state == -1 ? -8.0f : 0.0f);
        EXPECT_EQ(valves.lowerPressDepth(), c.state == 1 ? -8.0f : 0.0f);
    }
}

TEST(ValveScene, PressDepthFollowsOnTheNextUpdate)
{
    ValveVisuals valves;
    valves.touchEvent(touchesAt({{60, 190}}));
    EXPECT_EQ(valves.lowerPressDepth(), 0.0f);
    valves.update(1.0f / 30);
    EXPECT_EQ(valves.lowerPressDepth(), -8.0f);
    valves.touchEvent(touchesAt({}));
    valves.update(1.0f / 30);
    EXPECT_EQ(valves.lowerPressDepth(), 0.0f);
}

TEST(ValveScene, MarkerFollowsWhicheverCameLast)
{
    ASSERT_EQ(PSLRuruBridge::instance(), nullptr); // nothing is sent, nothing breaks
    ValveVisuals valves;
    valves.touchEvent(touchesAt({{60, 90}}));
    EXPECT_TRUE(valves.upperMarked());
    valves.setOctaveMarker(1);
    EXPECT_TRUE(valves.lowerMarked());
    EXPECT_FALSE(valves.upperMarked());
    EXPECT_TRUE(valves.upperPressed()); // the marker moves, the press stays
    valves.touchEvent(touchesAt({}));
    EXPECT_FALSE(valves.lowerMarked());
    EXPECT_FALSE(valves.upperMarked());
    valves.setOctaveMarker(-1);
    EXPECT_TRUE(valves.upperMarked());
    for (int other : {0, 2, -2}) {
        valves.setOctaveMarker(-1);
        valves.setOctaveMarker(other);
        EXPECT_FALSE(valves.upperMarked()) << other;
        EXPECT_FALSE(valves.lowerMarked()) << other;
    }
}

class ValvesDrawn : public PlayViewContext {
protected:
    void SetUp() override
    {
        PlayViewContext::SetUp();
        if (IsSkipped())
            return;
        valves.initOnLoad();
    }
    std::vector<uint8_t> draw()
    {
        valves.update(1.0f / 30);
        beginPlayFrame();
        valves.render();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return screenshot();
    }
    ValveVisuals valves;
};

TEST_F(ValvesDrawn, ButtonsShowInTheirTouchRegionsAndTheMarkerGlows)
{
    const auto plain = draw();
    EXPECT_GT(brightnessAt(plain, 60, 90), 60);  // upper button
    EXPECT_GT(brightnessAt(plain, 60, 190), 60); // lower button
    EXPECT_EQ(brightnessAt(plain, 60, 140), 0);  // between them
    EXPECT_EQ(brightnessAt(plain, 250, 90), 0);
    EXPECT_EQ(brightnessAt(plain, 92, 90), 0);   // beside the upper button

    valves.setOctaveMarker(-1);
    const auto marked = draw();
    EXPECT_GT(brightnessAt(marked, 92, 90), 20);
    EXPECT_EQ(brightnessAt(marked, 92, 190), 0);

    // The scene's state is restored for the Petal drawn next.
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));

    // A pressed button sinks away from the viewer and so looks smaller.
    valves.touchEvent(touchesAt({{60, 90}}));
    valves.setOctaveMarker(0);
    const auto pressed = draw();
    int litPlain = 0, litPressed = 0;
    for (float y = 60; y < 120; y += 2) {
        for (float x = 30; x < 90; x += 2) {
            litPlain += brightnessAt(plain, x, y) > 60;
            litPressed += brightnessAt(pressed, x, y) > 60;
        }
    }
    EXPECT_LT(litPressed, litPlain);
}

} // namespace
