// The part of a text texture that shows anything, and the screen rectangle
// its quad can touch there, so that a blended text draws only those pixels.
#pragma once

#include <cstdint>

// Texels whose alpha is not zero, as a half-open box of columns and rows of
// the texture; empty when the whole texture is clear.
struct SGInkBox {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
};

SGInkBox SG_findInk(const uint8_t* rgba, int width, int height);

// Whether the current drawing state leaves a pixel untouched where the
// texture is clear (0, 0, 0, 0): modulated, blended onto what is behind with
// a destination factor that keeps it, and no depth written.
bool SG_clearTexelsLeaveNoTrace();

// The window rectangle (x, y, width, height) outside which a quad drawn with
// the current matrices and viewport samples only clear texels: the ink box
// grown by a texel for linear filtering (the whole side where it reaches an
// edge, as repeat wraps round), projected and grown by a pixel. The quad's
// corners are in strip order with texture coordinates (0,1), (1,1), (0,0),
// (1,0); rows of the box count from t = 0. False when the quad reaches
// behind the eye, where the projection is no bound.
bool SG_inkWindowRect(const float* quad, const SGInkBox& ink, int width, int height, int rect[4]);
