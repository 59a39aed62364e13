// The Petal's breath particles: size over life, speed and swirl by energy.
#include "SGParticleAnimatorPetal.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks the animator on particles built by hand, with no particle system or drawing. Size is a
// pure function of remaining and initial life, so it is tested alone. Speed and swirl are read
// back from the velocity after a single _update, and the starting turn from the velocity after
// _initParticle.
TEST(SGParticleAnimatorPetal, SizeSwellsInAndShrinksAway)
{
    struct Case {
        float life, size; // of an 8-second life
    };
    // Life counts down from 8. Size grows to 2 over the first tenth (7.6 is halfway, so 1), holds
    // until half the life is left, then falls linearly: 2.0 left gives 1.
    const Case cases[] = {
        {8.0f, 0.0f}, {7.6f, 1.0f}, {7.2f, 2.0f}, {5.0f, 2.0f}, {4.0f, 2.0f}, {2.0f, 1.0f}, {0.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(SGParticleAnimatorPetal::sizeFor(c.life, 8.0f), c.size, 1e-4) << "life " << c.life;
}

TEST(SGParticleAnimatorPetal, SpeedAndSwirlFollowTheEnergy)
{
    struct Case {
        float energy, speed, swirl;
    };
    // Speed is 6 + 24 x energy and the turn 0.15 x energy radians per update: energy 0.5 gives 18
    // and 0.075.
    const Case cases[] = {{0.0f, 6.0f, 0.0f}, {0.5f, 18.0f, 0.075f}, {1.0f, 30.0f, 0.15f}};
    for (const Case& c : cases) {
        SGParticleAnimatorPetal animator;
        animator.energy = c.energy;
        SGParticle p;
        // Pointing along z makes atan2(x, z) start at 0, so it reads the turn directly; the length
        // of 2 shows that speed is set, not scaled.
        p.velocity = Vector3(0.0f, 0.0f, 2.0f);
        p.life = p.initialLife = 8.0f;
        SGParticleList list{&p};
        animator._update(list, 1.0f / 30.0f);
        EXPECT_NEAR(p.velocity.length(), c.speed, 1e-4) << "energy " << c.energy;
        EXPECT_NEAR(p.velocity.y, 0.0f, 1e-5); // turned about the y axis only
        EXPECT_NEAR(std::atan2(p.velocity.x, p.velocity.z), c.swirl, 1e-4) << "energy " << c.energy;
    }
}

TEST(SGParticleAnimatorPetal, StillParticleKeepsStill)
{
    SGParticleAnimatorPetal animator;
    animator.energy = 1.0f;
    SGParticle p;
    p.life = p.initialLife = 8.0f;
    SGParticleList list{&p};
    animator._update(list, 1.0f / 30.0f);
    // A zero velocity has no direction, and normalising it would divide zero by zero.
    EXPECT_FALSE(std::isnan(p.velocity.x));
}

TEST(SGParticleAnimatorPetal, NewParticleTurnsAboutTheYAxis)
{
    SGParticleAnimatorPetal animator;
    // Repeated because the turn may differ for each particle; height and horizontal length must
    // hold at whatever angle.
    for (int i = 0; i < 20; ++i) {
        SGParticle p;
        p.velocity = Vector3(0.0f, 4.0f, 6.0f);
        animator._initParticle(&p);
        EXPECT_NEAR(p.velocity.y, 4.0f, 1e-4);
        EXPECT_NEAR(std::hypot(p.velocity.x, p.velocity.z), 6.0f, 1e-4);
    }
}

} // namespace
