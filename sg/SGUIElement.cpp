// Touchable screen rectangles: drawing and the hit test in the parent
// node's frame.
#include "SGUIElement.h"

#include "SGDrawHelpers.h"

// Keeps a textured quad for drawing and a separate rectangle for touches, both filled by the long
// init. Drawing uses the stored corners, while the hit test reads only the rectangle and, if
// asked, the parent node's position and rotation.
void SGUIElement::init(float x, float y, float w, float h, float u, float v, float texWidth, float texHeight)
{
    rect = {x, y, w, h};
    texRect = {u, v, texWidth, texHeight};
    const float tc[8] = {u, v, u + texWidth, v, u, v + texHeight, u + texWidth, v + texHeight};
    const float vc[8] = {x, y, x + w, y, x, y + h, x + w, y + h};
    for (int i = 0; i < 8; ++i) {
        texCoords[i] = tc[i];
        vertices[i] = vc[i];
    }
}

void SGUIElement::init(float x, float y, float w, float h)
{
    rect = {x, y, w, h};
}

void SGUIElement::initWithTextureSize(float x, float y, float w, float h, float px, float py, float textureWidth,
                                      float textureHeight)
{
    // Turns pixels into texture fractions, so the texture sizes must not be 0. A 64 x 32 element
    // at pixel (128, 0) of a 256 x 256 texture gets u 0.5, v 0, width 0.25 and height 0.125.
    init(x, y, w, h, px / textureWidth, py / textureHeight, w / textureWidth, h / textureHeight);
}

void SGUIElement::render()
{
    if (!m_visible)
        return;
    SG_drawTexturedStrip(texture, vertices, texCoords);
}

int SGUIElement::checkPointInside(float px, float py) const
{
    if (!useNodeTransform) {
        bool inside = rect.x <= px && px <= rect.x + rect.width && rect.y <= py && py <= rect.y + rect.height;
        return inside ? eventTag : 0;
    }
    Vector3 p;
    Quaternion r;
    getWorldPosition(p);
    getWorldOrientation(r);
    // Turns the point back around the node's position so the rectangle can be tested unrotated.
    // For a node at (100, 50) turned 90 degrees about z and a rectangle {0, 0, 40, 20}, the point
    // (95, 60) has offset (-5, 10), which turns back to (10, 5); q is (110, 55), inside 100 to 140
    // and 50 to 70.
    Vector3 q = p + r.Inverse() * (Vector3(px, py, 0) - p);
    bool inside = p.x + rect.x <= q.x && q.x <= p.x + rect.x + rect.width && p.y + rect.y <= q.y &&
                  q.y <= p.y + rect.y + rect.height;
    return inside ? eventTag : 0;
}
