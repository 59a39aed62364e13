// What the Petal computes from a touch and from the breath, apart from its
// drawing: slide heights, the petal state handed to the engine, the slide's
// easing and the breath that drives the particles.
#pragma once

// Screen points: one semitone every kPetalRowSpacing points above kPetalRootLine.
constexpr float kPetalRootLine = 78.0f;
constexpr float kPetalRowSpacing = 28.0f;
// The pitch indicator rides this far above the finger.
constexpr float kPetalIndicatorLift = 25.0f;

// The slide's target height for a touch at screen height y.
float Petal_slideTargetForTouch(float y);

// The petal state (semitones above the root, fractional between snap zones)
// for a target slide height h; pitchRadius is the snap zone around each
// semitone's line, in screen points.
float Petal_stateForHeight(float h, float pitchRadius);

// The slide spans an octave: the petal states from the root line (0) to
// the top of the slide (12).
constexpr float kPetalSlideSemitones = 12.0f;

// Where a played pitch (semitones above the root) lies along the slide, 0 at
// the root line to 1 at the top; pitches the octave valves moved beyond the
// slide fold back onto it by whole octaves.
float Petal_slideLevelForPitch(float semitones);

// One frame of easing of the current slide height toward the target.
float Petal_easeSlide(float current, float target);

// One frame of the smoothed breath from the engine's blow energy.
float Petal_nextBreathEnergy(float breathEnergy, float blowEnergy);

// The breath emitter's rate for a breath energy (it emits rate x rate per second).
float Petal_emitterRate(float breathEnergy);
