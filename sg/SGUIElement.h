// A textured screen rectangle that also answers whether a touch point lies
// inside it, with its event tag.
#pragma once

#include "SGRenderObject.h"

class SGUIElement : public SGAbstractRenderObject {
public:
    SGUIElement() = default;

    void init(float x, float y, float width, float height, float u, float v, float texWidth, float texHeight);
    // The touch rectangle only; the drawn quad stays.
    void init(float x, float y, float width, float height);
    // The shown part given in texture pixels, as large as the quad.
    void initWithTextureSize(float x, float y, float width, float height, float px, float py, float textureWidth,
                             float textureHeight);
    void setTexture(unsigned name) { texture = name; }
    void setEventTag(int tag) { eventTag = tag; }
    void render() override;
    // eventTag when the point is inside (bounds inclusive), 0 otherwise.
    int checkPointInside(float px, float py) const;

    struct Rect {
        float x = 0, y = 0, width = 0, height = 0;
    };
    Rect rect;
    Rect texRect;
    bool useNodeTransform = true;
    unsigned texture = 0;
    int eventTag = -1;
    float texCoords[8] = {};
    float vertices[8] = {};
};
