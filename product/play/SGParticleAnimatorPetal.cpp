// The animator of the Petal's breath particles.
#include "SGParticleAnimatorPetal.h"

#include <cstdlib>

namespace {
// Drives each breath particle's size from its remaining life and its speed and swirl from the
// shared energy, after giving it a random heading at birth.
constexpr float kTwoPi = 6.28318530717958647692f;
}

// Life counts down. With T = 8, the size grows from 0 to 2 by t = 7.2, holds until 4, then shrinks
// to 0.
float SGParticleAnimatorPetal::sizeFor(float t, float T)
{
    if (t > 0.9f * T)
        return (2.0f / (0.1f * T)) * (T - t);
    if (t < 0.5f * T)
        return t * 2.0f / (0.5f * T);
    return 2.0f;
}

void SGParticleAnimatorPetal::_update(SGParticleList& particles, float)
{
    const float speed = 6.0f + 24.0f * energy;
    // The swirl is per update, so it follows the frame rate.
    const Quaternion swirl = Quaternion::fromAngleAxis(0.15f * energy, Vector3::UNIT_Y);
    for (SGParticle* p : particles) {
        p->size = sizeFor(p->life, p->initialLife);
        p->velocity = swirl * (p->velocity.normalisedOrSelf() * speed);
    }
}

void SGParticleAnimatorPetal::_initParticle(SGParticle* particle)
{
    const float angle = float(double(random()) / 2147483648.0) * kTwoPi;
    particle->velocity = Quaternion::fromAngleAxis(angle, Vector3::UNIT_Y) * particle->velocity;
}
