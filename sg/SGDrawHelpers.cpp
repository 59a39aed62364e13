// The textured strip of the screen drawables and the cairo-to-RGBA copy of
// the texture makers.
#include "SGDrawHelpers.h"

#include <GLES/gl.h>
#include <cairo.h>
#include <cstddef>

// Draws a textured quad from caller-owned arrays, and converts cairo images into the byte order
// that RGBA textures use. The two functions share no state. The strip leaves its texture binding,
// array pointers and enabled arrays in place, so later drawing must set what it needs.
void SG_drawTexturedStrip(unsigned texture, const float* vertices, const float* texCoords)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // Normal or colour arrays left on by a mesh would otherwise be read for these four vertices
    // too.
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void SG_copyCairoToRGBA(cairo_surface_t* surface, uint8_t* rgba, bool flipRows)
{
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        // Rows are stride bytes apart, which may exceed width * 4; the output is packed without
        // padding.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
        uint8_t* out = rgba + size_t(flipRows ? height - 1 - y : y) * width * 4;
        for (int x = 0; x < width; ++x) {
            uint32_t argb = row[x];
            // Shifting the whole 32-bit value gives the same bytes on either endianness:
            // 0x80402010 becomes 40, 20, 10, 80 in hex. Colours stay premultiplied.
            out[4 * x] = uint8_t(argb >> 16);
            out[4 * x + 1] = uint8_t(argb >> 8);
            out[4 * x + 2] = uint8_t(argb);
            out[4 * x + 3] = uint8_t(argb >> 24);
        }
    }
}
