// The Arena's note particles: they rise from above the pole, swell in,
// shrink away over the second half of their life and swirl about the
// vertical axis at a fixed strength.
#pragma once

#include "SGParticleAnimatorPetal.h"

class SGParticleAnimatorPetal2 : public SGParticleAnimatorPetal {
public:
    // Nothing else sets the energy, so it stays at this strength.
    explicit SGParticleAnimatorPetal2(float strength) { energy = strength; }
};
