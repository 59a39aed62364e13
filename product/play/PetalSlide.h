// The Petal's slide as geometry: a strip that rises from below the screen to
// the slide's current height and rolls up into a curl above it, rebuilt every
// frame into fixed arrays of 16-bit vertices.
#pragma once

#include <cstdint>

// Position and normal times 64, texture coordinates times 1024: 16 bytes.
struct PetalSlideVertex {
    int16_t x, y, z;
    int16_t nx, ny, nz;
    int16_t s, t;
};
static_assert(sizeof(PetalSlideVertex) == 16);

class PetalSlide {
public:
    static constexpr int kRows = 200;
    static constexpr int kVertices = 2 * kRows; // vertex 2i: row i's left edge, 2i + 1 its right

    // Row i's texture coordinates, written once.
    void initTextureCoords();
    // Rebuilds the strip for the slide's current height (screen points).
    void rebuild(float currentHeight);

    // Scene height of the pitch indicator, and the strip's straight length
    // and curl (scene units), from the last rebuild.
    float pitchIndicatorHeight = 0.0f;
    float slideLength = 0.0f;
    int curlRows = 0;
    float curlRadius = 0.0f;

    // Staging: position x, y, z and normal x, y, z per vertex.
    float staging[kVertices][6] = {};
    PetalSlideVertex vertices[kVertices] = {};
};
