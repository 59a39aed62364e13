// The Petal's breath particles: they swell in, shrink away over the second
// half of their life, fly faster and swirl more as the player blows harder.
#pragma once

#include "SGParticleSystem.h"

class SGParticleAnimatorPetal : public SGParticleAnimator {
public:
    void _update(SGParticleList& particles, float dt) override;
    // Turns the new particle's velocity about the y axis by a random angle.
    void _initParticle(SGParticle* particle) override;

    // The breath energy (0..1), written by the Petal every frame.
    float energy = 0.0f;

    // The size for a particle with life t left of initialLife.
    static float sizeFor(float life, float initialLife);
};
