// The music box's scene: when a pin is drawn, where its stem and head go and
// how the head flashes, the cylinder's turn on screen, the draw cap, and the
// log line of a note with no pin to follow.
#include "MusicBoxPins.h"
#include "MusicBoxVisuals.h"
#include "SGMesh.h"
#include "play_view_fixture.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr int kStemVertices = 3 * 6, kHeadVertices = 5 * 6, kPinVertices = kStemVertices + kHeadVertices;

class MusicBoxScene : public PlayViewScene {
protected:
    void SetUp() override
    {
        PlayViewScene::SetUp();
        if (IsSkipped())
            return;
        box.initOnLoad(); // resets at the media time, 100
    }
    // Updates and draws the box at media time t, as play mode does.
    std::vector<uint8_t> frameAt(double t)
    {
        mediaTime() = t;
        box.update(1.0f / 30);
        clearFrame();
        applyPlayCamera();
        box.render();
        return screenshot();
    }
    // Distance of a pin-buffer vertex from the cylinder's centre, in the screen plane.
    float radius(int vertex) const
    {
        const SGVertexPosColorUV& v = box.pinBuffer().posColorUV()[vertex];
        return std::hypot(v.x + 58.0f, v.y + 30.0f);
    }
    MusicBoxVisuals box;
};

TEST_F(MusicBoxScene, FirstPinShowsFromThreeSecondsBeforeItsPluckToThreeAfter)
{
    box.addNote(60.0f, 0.0f); // plucked at 105
    struct Case {
        double at;
        int drawn;
    };
    const Case cases[] = {{101.9, 0}, {102.1, 1}, {105.0, 1}, {107.9, 1}, {108.1, 0}, {130.0, 0}};
    for (const Case& c : cases) {
        frameAt(c.at);
        EXPECT_EQ(box.pinsDrawn(), c.drawn) << "at " << c.at;
        EXPECT_EQ(box.pinBuffer().nrOfIndices, c.drawn * kPinVertices) << "at " << c.at;
    }
    // Spent, undrawn, but still the reference for the next onset.
    EXPECT_EQ(box.pins().pins().size(), 1u);
}

TEST_F(MusicBoxScene, PluckedPinBendsAndItsHeadFlashes)
{
    box.addNote(60.0f, 0.0f);
    frameAt(104.0); // one second before the pluck: straight, plain head
    const SGVertexPosColorUV* v = box.pinBuffer().posColorUV();
    for (int i = 0; i < kStemVertices; ++i) {
        EXPECT_GT(radius(i), 18.0f - 0.5f) << i;
        EXPECT_LT(radius(i), 27.0f + 0.5f) << i;
    }
    for (int i = kStemVertices; i < kPinVertices; ++i) {
        EXPECT_GT(radius(i), 27.0f - 1.0f) << i;
        EXPECT_LT(radius(i), 29.0f + 1.0f) << i;
    }
    EXPECT_EQ(int(v[kStemVertices].r), 127);
    EXPECT_EQ(int(v[kStemVertices].g), 76);
    EXPECT_EQ(int(v[0].g), 229); // the stem's own colour

    frameAt(105.0); // at the pluck: bent 0.3 rad back, head flashing
    ASSERT_EQ(box.pinsDrawn(), 1);
    EXPECT_EQ(int(v[kStemVertices].r), 255);
    EXPECT_EQ(int(v[kStemVertices].g), 204);
    EXPECT_EQ(int(v[kStemVertices].b), 204);
    // The head's centre lies 9 units out along the bent direction from the
    // stem's foot, which stays at radius 18 on the plectrum's line (a = 0).
    float sx = 0, sy = 0;
    for (int i = kStemVertices; i < kPinVertices; ++i) {
        sx += v[i].x;
        sy += v[i].y;
    }
    sx /= kHeadVertices;
    sy /= kHeadVertices;
    EXPECT_NEAR(std::atan2(sy - (-30.0f + 9.0f * std::sin(0.3f)), sx - (-40.0f + 9.0f * std::cos(0.3f))), 0.3f,
                0.05f);
    EXPECT_NEAR(std::hypot(sx - (-40.0f), sy - (-30.0f)), 10.0f, 0.3f); // 9 to the head plus half its length

    frameAt(106.5); // fades back within a second
    EXPECT_EQ(int(v[kStemVertices].r), 127);
}

TEST_F(MusicBoxScene, CylinderLooksTheSameAfterEachTenSecondTurn)
{
    const auto start = frameAt(100.0);
    const auto quarter = frameAt(102.5);
    const auto half = frameAt(105.0);
    const auto turned = frameAt(110.0);
    const auto twice = frameAt(120.0);
    int changedByQuarter = 0, changedByHalf = 0, changedByTurn = 0, changedByTwo = 0;
    for (size_t i = 0; i < start.size(); i += 4) {
        auto differs = [&](const std::vector<uint8_t>& other) {
            return std::abs(int(start[i]) - int(other[i])) + std::abs(int(start[i + 1]) - int(other[i + 1])) +
                       std::abs(int(start[i + 2]) - int(other[i + 2])) >
                   12;
        };
        changedByQuarter += differs(quarter);
        changedByHalf += differs(half);
        changedByTurn += differs(turned);
        changedByTwo += differs(twice);
    }
    EXPECT_GT(litPixels(start, 0, 300, 40, 380), 500); // the wooden face at the lower left
    EXPECT_GT(changedByQuarter, 100); // the grain turns with it
    EXPECT_GT(changedByHalf, 100);
    EXPECT_LT(changedByTurn, 20);
    EXPECT_LT(changedByTwo, 20);
}

TEST_F(MusicBoxScene, AtMost200PinsAreDrawnInAFrame)
{
    for (int i = 0; i < 250; ++i)
        box.addNote(60.0f, 0.0f); // all on one spot
    frameAt(105.0);
    EXPECT_EQ(box.pinsDrawn(), 200);
    EXPECT_EQ(box.pinBuffer().nrOfIndices, 200 * kPinVertices);
    EXPECT_EQ(box.pins().pins().size(), 250u);
}

TEST_F(MusicBoxScene, ANoteWithNoPinToFollowIsDroppedAndLogged)
{
    MusicBoxVisuals fresh; // never reset: no first note and no pin
    fresh.addNote(62.0f, 0.5f);
    EXPECT_TRUE(fresh.pins().pins().empty());
    EXPECT_TRUE(logHas("<----------------------------  this is no good!"));
    EXPECT_TRUE(logHas("reset music box: 100.000000")); // from the fixture's box
}

TEST_F(MusicBoxScene, AFrameDrawsCylinderPinsAndPlectrum)
{
    box.addNote(60.0f, 0.0f);
    for (int i = 0; i < 8; ++i)
        box.addNote(62.0f, 0.25f);
    const auto empty = frameAt(100.0);
    const auto withPins = frameAt(104.5);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_GT(box.pinsDrawn(), 4);
    // Pins stand out beyond the rim (screen x ~ 27) and reach to x ~ 63.
    EXPECT_GT(litPixels(withPins, 30, 240, 70, 400), litPixels(empty, 30, 240, 70, 400) + 50);
    // The plectrum stands right of the pins' path, 31 units from the centre.
    EXPECT_GT(litPixels(empty, 55, 340, 90, 350), 20);
}

} // namespace
