// The drawable base, mesh drawables with their blending, depth and offset
// settings, materials and light 0.
#include "SGRenderObject.h"

#include "SGMesh.h"
#include "SGNode.h"

#include <GLES/gl.h>

// Draws lists of meshes through the fixed OpenGL ES pipeline and feeds it materials and light 0. A
// drawable takes its place from its parent node, while the setters only store values and flags
// that render() later turns into OpenGL state. The light call does not switch lighting itself on;
// that happens in render() for objects that use a material.
void SGAbstractRenderObject::getWorldPosition(Vector3& out) const
{
    out = m_parent ? m_parent->getPosition() : Vector3::ZERO;
}

void SGAbstractRenderObject::getWorldOrientation(Quaternion& out) const
{
    out = m_parent ? m_parent->getOrientation() : Quaternion::IDENTITY;
}

void SGMaterial::applyMaterial() const
{
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, m_ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, m_diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, m_specular);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, m_emission);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, m_shininess);
}

void SGRenderObject::setColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    m_colorR = red;
    m_colorG = green;
    m_colorB = blue;
    m_colorA = alpha;
    m_useColor = true;
}

void SGRenderObject::setTexture(unsigned name)
{
    m_textureName = name;
    m_useTexture = true;
}

// Only the pointer is stored, so the mesh must outlive its place in the list; adding the same mesh
// twice draws it twice.
void SGRenderObject::addMesh(SGMesh* mesh)
{
    m_meshList.push_back(mesh);
    mesh->setParent(this);
}

void SGRenderObject::render()
{
    if (m_meshList.empty())
        return;
    if (m_useTexture) {
        glEnable(GL_TEXTURE_2D);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glBindTexture(GL_TEXTURE_2D, m_textureName);
    } else {
        // Texture and lighting state is set in both branches because it is not restored after
        // drawing, so the previous object's choice may still be in force.
        glDisable(GL_TEXTURE_2D);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    if (m_useMaterial) {
        glEnable(GL_LIGHTING);
        m_material.applyMaterial();
    } else {
        glDisable(GL_LIGHTING);
        // The current colour also persists between draws, so an object without its own colour must
        // reset it to white.
        if (m_useColor)
            glColor4ub(m_colorR, m_colorG, m_colorB, m_colorA);
        else
            glColor4ub(255, 255, 255, 255);
    }
    if (!m_writeDepth)
        glDepthMask(GL_FALSE);
    if (!m_checkDepth)
        glDisable(GL_DEPTH_TEST);
    if (m_useDepthOffset) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(m_depthOffsetFactor, m_depthOffsetUnits);
    }
    if (m_useBlending) {
        glEnable(GL_BLEND);
        glBlendFunc(m_blendSrcFactor, m_blendDstFactor);
    }
    for (SGMesh* mesh : m_meshList)
        mesh->render();
    // The settings below return to fixed defaults, not to saved values: depth writes and depth
    // test on, offset and blending off. Callers that need other values must set them again.
    if (!m_writeDepth)
        glDepthMask(GL_TRUE);
    if (!m_checkDepth)
        glEnable(GL_DEPTH_TEST);
    if (m_useDepthOffset) {
        glDisable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(0, 0);
    }
    if (m_useBlending)
        glDisable(GL_BLEND);
}

void SGLight::applyLight() const
{
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    // A fourth component of 0 makes the light directional, any other value places it at a point.
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, spotDirection);
    glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, spotCutoff);
    glLightf(GL_LIGHT0, GL_SPOT_EXPONENT, spotExponent);
}
