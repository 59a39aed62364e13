// The Petal scene: touches and preview moves become slide heights and the
// petal state the bridge holds, the slide eases by touch mode, the breath
// drives the particles, and the slide and indicator are drawn under the finger.
#include "Petal.h"
#include "SGParticleSystem.h"
#include "petal_valves_fixture.h"

#include <cmath>

namespace {

struct TouchCase {
    float pitchRadius;
    float y;
    float target;
    float state;
};

TEST(PetalScene, TouchSendsTheStateOfItsTargetWithThePreferencesRadius)
{
    BridgeAndPrefs env;
    const TouchCase cases[] = {
        {10, 78, 53, 0},     {10, 10, 53, 0},     {10, 414, 389, 12}, {10, 470, 389, 12},
        // p = 168: 6 points above the line of semitone 3.
        {10, 173, 148, 3},   {7, 173, 148, 3},    {4, 173, 148, 3.1f},
        // Halfway between two lines.
        {10, 237, 212, 5.5f}, {4, 237, 212, 5.5f},
    };
    for (const TouchCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "radius " << c.pitchRadius << " y " << c.y);
        env.usePrefs(0, c.pitchRadius);
        Petal petal;
        petal.setOutlets(env.outlets);
        env.bridge->setCurrentPetalState(-1);
        petal.setCurrentTouchPos(300, c.y);
        EXPECT_FLOAT_EQ(petal.targetSlideHeight(), c.target);
        EXPECT_NEAR(env.bridge->currentPetalState.load(), c.state, 1e-5);
    }
    // Without preferences: wind mode and radius 10; x plays no part.
    Petal petal;
    petal.setCurrentTouchPos(190, 173);
    EXPECT_FLOAT_EQ(env.bridge->currentPetalState.load(), 3);
    EXPECT_FLOAT_EQ(petal.currentSlideHeight(), 148);
}

TEST(PetalScene, WindModeJumpsAndTouchModeEasesOverFrames)
{
    BridgeAndPrefs env;
    env.usePrefs(0, 10);
    Petal wind;
    wind.setOutlets(env.outlets);
    wind.setCurrentTouchPos(300, 400);
    EXPECT_FLOAT_EQ(wind.currentSlideHeight(), 375);
    wind.update(1.0f / 30);
    EXPECT_FLOAT_EQ(wind.currentSlideHeight(), 375);
    EXPECT_FLOAT_EQ(wind.pitchIndicatorHeight(), (240 - 375) * 0.3f);

    env.usePrefs(1, 10);
    Petal touch;
    touch.setOutlets(env.outlets);
    touch.setCurrentTouchPos(300, 400);
    const float sent = env.bridge->currentPetalState.load();
    EXPECT_FLOAT_EQ(touch.currentSlideHeight(), 240);
    std::vector<float> heights;
    for (int frame = 0; frame < 40 && touch.currentSlideHeight() != 375; ++frame) {
        touch.update(1.0f / 30);
        heights.push_back(touch.currentSlideHeight());
        EXPECT_FLOAT_EQ(touch.pitchIndicatorHeight(), (240 - heights.back()) * 0.3f);
    }
    ASSERT_FALSE(heights.empty());
    EXPECT_FLOAT_EQ(heights[0], 240 + 0.3f * 135);
    EXPECT_GT(heights.size(), 8u);
    EXPECT_EQ(heights.back(), 375);
    for (size_t i = 1; i < heights.size(); ++i)
        EXPECT_GT(heights[i], heights[i - 1]);
    // The pitch was sent for the target at the touch; easing sends nothing.
    EXPECT_EQ(env.bridge->currentPetalState.load(), sent);
}

TEST(PetalScene, SlideToPosMovesTheSlideButSendsNothing)
{
    BridgeAndPrefs env;
    env.usePrefs(1, 10);
    Petal petal;
    petal.setOutlets(env.outlets);
    petal.setCurrentTouchPos(300, 173);
    ASSERT_FLOAT_EQ(env.bridge->currentPetalState.load(), 3);
    petal.setSlideToPos(0, 300);
    EXPECT_FLOAT_EQ(petal.targetSlideHeight(), 275);
    for (int frame = 0; frame < 30; ++frame)
        petal.update(1.0f / 30);
    EXPECT_FLOAT_EQ(petal.currentSlideHeight(), 275);
    EXPECT_FLOAT_EQ(env.bridge->currentPetalState.load(), 3);
    // No clamping for the preview.
    petal.setSlideToPos(0, 10);
    EXPECT_FLOAT_EQ(petal.targetSlideHeight(), -15);
}

TEST(PetalScene, WithoutABridgeTheSlideStillFollowsAndTheBreathFades)
{
    ASSERT_EQ(PSLRuruBridge::instance(), nullptr);
    Petal petal;
    petal.setCurrentTouchPos(300, 300);
    petal.updateRuru(100);
    petal.update(1.0f / 30);
    EXPECT_FLOAT_EQ(petal.currentSlideHeight(), 275);
    EXPECT_EQ(petal.breathEnergy(), 0);
}

TEST(PetalScene, NonFiniteHeightsLeaveTheSlideAndPitchAlone)
{
    BridgeAndPrefs env;
    env.usePrefs(1, 10);
    Petal petal;
    petal.setOutlets(env.outlets);
    petal.setCurrentTouchPos(300, 173);
    for (float bad : {NAN, INFINITY, -INFINITY}) {
        petal.setCurrentTouchPos(300, bad);
        petal.setSlideToPos(0, bad);
        petal.update(1.0f / 30);
        EXPECT_FLOAT_EQ(petal.targetSlideHeight(), 148);
        EXPECT_TRUE(std::isfinite(petal.currentSlideHeight()));
        EXPECT_TRUE(std::isfinite(petal.pitchIndicatorHeight()));
        EXPECT_FLOAT_EQ(env.bridge->currentPetalState.load(), 3);
    }
}

TEST(PetalScene, NaNBreathFromTheEngineCountsAsNoBlowing)
{
    BridgeAndPrefs env;
    Petal petal;
    g_psl_energy = 0.6;
    petal.update(1.0f / 30);
    ASSERT_FLOAT_EQ(petal.breathEnergy(), 0.1f);
    g_psl_energy = NAN;
    petal.update(1.0f / 30);
    EXPECT_FLOAT_EQ(petal.breathEnergy(), 0.098f);
    g_psl_energy = 0.6;
    petal.update(1.0f / 30);
    EXPECT_FLOAT_EQ(petal.breathEnergy(), 0.98f * 0.098f + 0.1f);
}

class PetalDrawn : public PlayViewContext {
protected:
    void SetUp() override
    {
        PlayViewContext::SetUp();
        if (IsSkipped())
            return;
        srandom(77);
        env.usePrefs(0, 10);
        petal.setOutlets(env.outlets);
        petal.initOnLoad();
    }
    BridgeAndPrefs env;
    Petal petal;
};

TEST_F(PetalDrawn, FullBreathClampsAtOneAndDrivesTheParticlesThenDecays)
{
    g_psl_energy = 0.6; // doubled and capped: full blowing
    for (int frame = 0; frame < 60; ++frame)
        petal.update(1.0f / 30);
    EXPECT_EQ(petal.breathEnergy(), 1.0f);
    EXPECT_EQ(petal.particleEnergy(), 1.0f);
    EXPECT_FLOAT_EQ(petal.emitterRate(), 2);

    // Four particles a second at full breath (none expires within 8 s).
    const size_t before = petal.particleSystem().activeParticles.size();
    for (int frame = 0; frame < 90; ++frame)
        petal.update(1.0f / 30);
    const size_t born = petal.particleSystem().activeParticles.size() - before;
    EXPECT_GE(born, 11u);
    EXPECT_LE(born, 13u);
    // Every particle older than this frame flies at 6 + 24 x energy.
    int older = 0;
    for (const SGParticle* p : petal.particleSystem().activeParticles) {
        if (p->life >= p->initialLife)
            continue;
        ++older;
        EXPECT_NEAR(p->velocity.length(), 30, 1e-3);
    }
    EXPECT_GT(older, 10);

    g_psl_energy = 0;
    float expected = 1;
    for (int frame = 0; frame < 20; ++frame) {
        petal.update(1.0f / 30);
        expected *= 0.98f;
        EXPECT_FLOAT_EQ(petal.breathEnergy(), expected);
    }
    EXPECT_FLOAT_EQ(petal.emitterRate(), 0.5f + 1.5f * expected);
    EXPECT_FLOAT_EQ(petal.particleEnergy(), expected);
}

TEST_F(PetalDrawn, SlideAndIndicatorAreDrawnUpToTheFinger)
{
    auto draw = [this](float fingerY) {
        petal.setCurrentTouchPos(300, fingerY);
        petal.update(1.0f / 30);
        beginPlayFrame();
        petal.render();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return screenshot();
    };
    const auto high = draw(100);
    // The strip in its column at the bottom of the screen, pink and lit.
    EXPECT_GT(brightnessAt(high, 253, 300), 60);
    EXPECT_GT(pixel(high, 253 / 2, 300 / 2)[0], pixel(high, 253 / 2, 300 / 2)[2]);
    EXPECT_GT(brightnessAt(high, 253, 200), 60);
    // Nothing left of the strip.
    EXPECT_EQ(brightnessAt(high, 160, 300), 0);
    EXPECT_EQ(brightnessAt(high, 200, 300), 0);

    // With the finger low, the slide and indicator end below screen height 250.
    const auto low = draw(400);
    EXPECT_GT(brightnessAt(low, 253, 420), 60);
    EXPECT_EQ(brightnessAt(low, 253, 200), 0);
    EXPECT_EQ(brightnessAt(low, 253, 120), 0);
}

} // namespace
