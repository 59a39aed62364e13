// The note markers' pegs, apart from their drawing: how they widen under the
// finger, relax back, and when one lights up.
#pragma once

constexpr float kPegRestSize = 8.0f;

// One frame of relaxing: the excess over the rest size halves; below it, the rest size.
float CircleMarkers_relaxPegSize(float size);
// A peg's size with a finger at touchY: wider within 16 points of the peg's height.
float CircleMarkers_pegSizeForTouch(float pegY, float touchY);
// The drawn quad's width for a peg size (10 at rest).
inline float CircleMarkers_pegWidth(float size) { return size / 2.0f + 6.0f; }
// Whether peg k lights: in game or free play (modes 0 and 2), with a finger
// down and the petal state exactly on the peg's degree (degreeOffset semitones).
bool CircleMarkers_pegLights(int mode, float petalState, float degreeOffset, bool touchPresent);
