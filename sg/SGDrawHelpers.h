// Small pieces shared by the drawables and loaders: a textured 2-D quad
// drawn as a strip, and cairo pixels turned into texture bytes.
#pragma once

#include <cstdint>

typedef struct _cairo_surface cairo_surface_t;

// Binds the texture and draws four corners (two floats each, strip order)
// with their texture coordinates; sets no colour and no blending.
void SG_drawTexturedStrip(unsigned texture, const float* vertices, const float* texCoords);

// Copies a cairo ARGB32 image (premultiplied, native order) into R, G, B, A
// bytes, width x height x 4; with flipRows the last row comes first.
void SG_copyCairoToRGBA(cairo_surface_t* surface, uint8_t* rgba, bool flipRows);
