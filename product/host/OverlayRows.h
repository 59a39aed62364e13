// What the host needs to know of the drawn view overlay to send and draw no
// more than it must: whether it changed since the last frame (a kept copy
// of its pixels), the rows that hold a pixel that is not fully transparent,
// and whether every pixel is opaque.
#pragma once

#include <cstdint>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

struct OverlayRows {
    bool valid = false;      // false: the next update counts as a change
    int top = 0, bottom = 0; // [top, bottom) in pixels; empty when equal
    bool opaque = false;

    // Reads the surface (an ARGB32 image); true when it differs from the
    // last one read, with the rows and the opacity worked out again.
    bool update(cairo_surface_t* surface);
    bool empty() const { return bottom <= top; }

private:
    std::vector<uint32_t> m_last;
};
