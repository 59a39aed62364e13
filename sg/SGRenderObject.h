// Drawables: the common base, the mesh drawable with its fixed-pipeline
// settings, the material record and light 0.
#pragma once

#include "SGMath.h"

#include <cstdint>
#include <vector>

// Defines what can be drawn under a scene node: a base with a parent and a visibility flag, a mesh
// drawable, and a light that is applied by rendering it. Settings are plain fields read at render
// time, so a change shows at the next render() without further calls.
class SGNode;
class SGMesh;

class SGAbstractRenderObject {
public:
    SGAbstractRenderObject() = default;
    virtual ~SGAbstractRenderObject() = default;
    virtual void render() = 0;

    void setParent(SGNode* parent) { m_parent = parent; }
    SGNode* parent() const { return m_parent; }
    void setVisible(bool visible) { m_visible = visible; }
    bool isVisible() const { return m_visible; }
    // The parent node's position and orientation (zero and identity without one).
    void getWorldPosition(Vector3& out) const;
    void getWorldOrientation(Quaternion& out) const;

protected:
    // Not owned: the destructor leaves the node alone, and null means the object sits at the
    // origin unrotated.
    SGNode* m_parent = nullptr;
    bool m_visible = true;
};

struct SGMaterial {
    float m_ambient[4] = {0.2f, 0.2f, 0.2f, 1};
    float m_diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
    float m_specular[4] = {0, 0, 0, 1};
    float m_emission[4] = {0, 0, 0, 1};
    // OpenGL accepts 0 to 128 here.
    float m_shininess = 0;

    void applyMaterial() const;
};

class SGRenderObject : public SGAbstractRenderObject {
public:
    SGRenderObject() = default;
    void render() override;

    void setColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
    void setTexture(unsigned name);
    void addMesh(SGMesh* mesh);

    // When true, lighting is enabled and m_material is applied; the colour set by setColor is then
    // not sent.
    bool m_useMaterial = false;
    SGMaterial m_material;
    bool m_writeDepth = true;
    bool m_checkDepth = true;
    bool m_useDepthOffset = false;
    // Passed to glPolygonOffset: the factor scales with the polygon's depth slope, the units add a
    // constant step.
    float m_depthOffsetFactor = 0, m_depthOffsetUnits = 0;
    bool m_useBlending = false;
    uint32_t m_blendSrcFactor = 0x0302;    // GL_SRC_ALPHA
    uint32_t m_blendDstFactor = 0x0303;    // GL_ONE_MINUS_SRC_ALPHA
    // Drawn in the order added; the meshes are not deleted with this object.
    std::vector<SGMesh*> m_meshList;
    bool m_useTexture = false;
    unsigned m_textureName = 0;
    bool m_useColor = false;
    uint8_t m_colorR = 255, m_colorG = 255, m_colorB = 255, m_colorA = 255;
    bool m_alphaObject = false;
};

class SGLight : public SGAbstractRenderObject {
public:
    SGLight() = default;
    void render() override { applyLight(); }
    // Light 0 from the fields, placed by the modelview matrix current now.
    void applyLight() const;

    float ambient[4] = {0, 0, 0, 1};
    float diffuse[4] = {1, 1, 1, 1};
    float specular[4] = {1, 1, 1, 1};
    float position[4] = {0, 0, 0, 0};
    float spotDirection[3] = {0, 0, -1};
    float spotExponent = 0;
    // 180 means no cone, light in all directions; otherwise OpenGL accepts 0 to 90.
    float spotCutoff = 180;
};
