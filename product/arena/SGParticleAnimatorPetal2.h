// The Arena's note particles: they rise from above the pole, swell in,
// shrink away over the second half of their life and swirl about the
// vertical axis at a fixed strength.
#pragma once

#include "SGParticleAnimatorPetal.h"

class SGParticleAnimatorPetal2 : public SGParticleAnimatorPetal {
public:
    explicit SGParticleAnimatorPetal2(float strength_) : strength(strength_) { energy = strength_; }
    void _update(SGParticleList& particles, float dt) override
    {
        energy = strength;
        SGParticleAnimatorPetal::_update(particles, dt);
    }

    float strength;
};
