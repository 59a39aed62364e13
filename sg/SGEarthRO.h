// The earth: a textured sphere of two half-sphere triangle strips, each
// with its own compressed texture.
#pragma once

#include "SGMesh.h"
#include "SGRenderObject.h"

#include <vector>

class SGEarthRO : public SGAbstractRenderObject {
public:
    SGEarthRO() = default;
    // Builds the strips and, unless externalTextures, loads the textures.
    void init();
    void generateSphereOrtho(float radius);
    void render() override;

    SGMaterial material;
    bool lowResTextures = false;
    int slices = 0, stacks = 0, vertsPerStrip = 0, columns = 0, rows = 0, strips = 0;
    float radius = 0;
    std::vector<SGVertexPosNormalUV> vertices;
    unsigned textures[2] = {0, 0};
    bool externalTextures = false;
};
