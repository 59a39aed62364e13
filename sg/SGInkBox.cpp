// Finding a text texture's ink and the window rectangle it can reach.
#include "SGInkBox.h"

#include <GLES/gl.h>
#include <algorithm>
#include <cmath>

// Finds which part of a texture has non-zero alpha and projects that part to a window rectangle.
// The box comes from the pixel bytes alone, while the other two functions read the current OpenGL
// state, so they must be called with the matrices, blending and depth settings of the coming draw
// already in place. A false answer means the rectangle cannot be used as a bound.
SGInkBox SG_findInk(const uint8_t* rgba, int width, int height)
{
    // Starts inside out, so the first inked texel sets all four sides; if none is found the box
    // still counts as empty and is returned as plain zeros.
    SGInkBox box{width, height, 0, 0};
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = rgba + size_t(y) * width * 4;
        for (int x = 0; x < width; ++x)
            if (row[4 * x + 3] != 0) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x + 1);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y + 1);
            }
    }
    return box.empty() ? SGInkBox{} : box;
}

bool SG_clearTexelsLeaveNoTrace()
{
    // An active scissor test also answers false, although clear texels would leave no trace under
    // it either.
    if (!glIsEnabled(GL_BLEND) || glIsEnabled(GL_SCISSOR_TEST))
        return false;
    GLint destination = 0, mode = 0;
    glGetIntegerv(GL_BLEND_DST, &destination);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    // A clear source adds nothing, and its alpha and colour of 0 turn both ONE_MINUS factors into
    // 1, so the pixel behind is kept whole in all three cases.
    const bool keepsBehind =
        destination == GL_ONE || destination == GL_ONE_MINUS_SRC_ALPHA || destination == GL_ONE_MINUS_SRC_COLOR;
    // Modulating or replacing keeps a clear texel at zero, which other modes need not do. Depth is
    // written only while the depth test is on, so either switch being off is enough.
    return keepsBehind && (mode == GL_MODULATE || mode == GL_REPLACE) && (!glIsEnabled(GL_DEPTH_TEST) || !depthWrites);
}

namespace {

// The texels a linear sample can read from the box: one more on each side,
// the whole side where that passes an edge.
void reach(int from, int to, int size, float& low, float& high)
{
    if (from < 1 || to > size - 1) {
        low = 0, high = 1;
        return;
    }
    // For ink in columns 10 to 20 of 64 this gives 9/64 to 21/64.
    low = float(from - 1) / float(size);
    high = float(to + 1) / float(size);
}

} // namespace

bool SG_inkWindowRect(const float* quad, const SGInkBox& ink, int width, int height, int rect[4])
{
    float s[2], t[2];
    reach(ink.left, ink.right, width, s[0], s[1]);
    reach(ink.top, ink.bottom, height, t[0], t[1]);

    GLfloat modelview[16], projection[16];
    GLint viewport[4];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);

    // Texture coordinate (s, t) lies at corner 2 + s (corner 3 - corner 2)
    // + t (corner 0 - corner 2).
    const float ox = quad[4], oy = quad[5];
    // The edges from corner 2 carry any parallelogram, so rotated and skewed quads work as well.
    const float sx = quad[6] - ox, sy = quad[7] - oy, tx = quad[0] - ox, ty = quad[1] - oy;
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (float u : s)
        for (float v : t) {
            const float p[4] = {ox + u * sx + v * tx, oy + u * sy + v * ty, 0, 1};
            float eye[4], clip[4];
            // Matrices are stored by column, and the third column is left out because the quad
            // lies at z = 0.
            for (int r = 0; r < 4; ++r)
                eye[r] = modelview[r] * p[0] + modelview[4 + r] * p[1] + modelview[12 + r];
            for (int r = 0; r < 4; ++r)
                clip[r] = projection[r] * eye[0] + projection[4 + r] * eye[1] + projection[8 + r] * eye[2] +
                          projection[12 + r] * eye[3];
            // Written as a negated comparison so that a NaN is refused too.
            if (!(clip[3] > 1e-6f))
                return false;
            // Clip coordinates -1 to 1 become window pixels: 0 in a 320-wide viewport at x = 0
            // gives 160.
            const float x = float(viewport[0]) + (clip[0] / clip[3] + 1) * 0.5f * float(viewport[2]);
            const float y = float(viewport[1]) + (clip[1] / clip[3] + 1) * 0.5f * float(viewport[3]);
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    const float limit = 1e6f;
    if (!(maxX - minX < limit && maxY - minY < limit))
        return false;
    // Rounds outward and adds a pixel: 10.4 to 20.2 becomes 9 to 22, a width of 13. The result is
    // not clipped to the viewport, so its origin may be negative.
    const int x0 = int(std::floor(minX)) - 1, y0 = int(std::floor(minY)) - 1;
    const int x1 = int(std::ceil(maxX)) + 1, y1 = int(std::ceil(maxY)) + 1;
    rect[0] = x0, rect[1] = y0, rect[2] = x1 - x0, rect[3] = y1 - y0;
    return true;
}
