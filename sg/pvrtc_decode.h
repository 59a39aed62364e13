// Software decoding of square PVRTC 4-bit-per-pixel level-0 images to
// RGBA, for OpenGL drivers without the compressed formats.
#pragma once

#include <cstddef>
#include <cstdint>

// The side of the square image that a headerless file of this many bytes
// holds: 2 x floor(sqrt(floor(length / 2))). Answers false unless that side
// is a power of two of at least 8 and the file is exactly side x side / 2
// bytes long.
bool pvrtcSideFromLength(size_t length, int& side);

// Decodes side x side pixels (side as pvrtcSideFromLength gives it; data
// holds side x side / 2 bytes) into rgba (side x side x 4 bytes, top row
// first, straight alpha). Without alpha every pixel is opaque.
void pvrtcDecode4bpp(const uint8_t* data, int side, bool hasAlpha, uint8_t* rgba);
