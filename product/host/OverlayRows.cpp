// The overlay's change, rows and opacity, from its premultiplied pixels.
#include "OverlayRows.h"

#include <cairo.h>
#include <cstring>

// Compares the surface with the copy kept from the last change, and only on a difference copies it
// again and works out rows and opacity in one pass. An unchanged surface leaves the earlier
// results standing.
bool OverlayRows::update(cairo_surface_t* surface)
{
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const size_t rowBytes = size_t(width) * 4;
    const size_t size = size_t(width) * size_t(height);
    bool same = valid && m_last.size() == size;
    // Stride can exceed width * 4, so rows are compared one by one without their padding.
    for (int y = 0; same && y < height; ++y)
        same = std::memcmp(&m_last[size_t(y) * size_t(width)], data + size_t(y) * size_t(stride), rowBytes) == 0;
    if (same)
        return false;
    m_last.resize(size);
    // Starts as an inverted range, which survives only if no row shows anything.
    top = height;
    bottom = 0;
    uint32_t allAlpha = 0xff000000u;
    for (int y = 0; y < height; ++y) {
        uint32_t* row = &m_last[size_t(y) * size_t(width)];
        std::memcpy(row, data + size_t(y) * size_t(stride), rowBytes);
        uint32_t any = 0;
        for (int x = 0; x < width; ++x) {
            any |= row[x];
            allAlpha &= row[x];
        }
        // Premultiplied: a pixel with any channel set is not transparent.
        if (any) {
            if (y < top)
                top = y;
            bottom = y + 1;
        }
    }
    if (bottom <= top)
        top = bottom = 0;
    // One pixel of alpha 0xfe clears a bit in allAlpha, so the overlay is not opaque.
    opaque = (allAlpha & 0xff000000u) == 0xff000000u && top == 0 && bottom == height;
    valid = true;
    return true;
}
