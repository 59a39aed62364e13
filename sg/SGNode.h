// A scene node: a position, orientation and scale, and the drawables it
// draws in that frame, in order. The graph is one level deep.
#pragma once

#include "SGMath.h"

#include <vector>

class SGAbstractRenderObject;

class SGNode {
public:
    SGNode() = default;

    void setPosition(const Vector3& p) { mPosition = p; mCachedTransformOutOfDate = true; }
    void setPosition(float x, float y, float z) { setPosition(Vector3(x, y, z)); }
    void setOrientation(const Quaternion& q) { mOrientation = q; mCachedTransformOutOfDate = true; }
    void setScale(float x, float y, float z) { mScale = Vector3(x, y, z); mCachedTransformOutOfDate = true; }
    const Vector3& getPosition() const { return mPosition; }
    const Quaternion& getOrientation() const { return mOrientation; }
    const Vector3& getScale() const { return mScale; }

    // Turns about an axis of the node's own (already turned) frame.
    void rotate(const Vector3& axis, float angle);
    void pitch(float angle) { rotate(Vector3::UNIT_X, angle); }
    void yaw(float angle) { rotate(Vector3::UNIT_Y, angle); }

    // Appends a drawable (not owned) and makes this node its parent.
    void addRenderObject(SGAbstractRenderObject* object);
    const std::vector<SGAbstractRenderObject*>& renderObjects() const { return m_renderObjects; }

    // Draws the drawables inside the node's matrix; the modelview mode must be current.
    void render();

    // The local-to-parent matrix, rebuilt when a setter changed the node.
    const Matrix4& transform();
    bool transformOutOfDate() const { return mCachedTransformOutOfDate; }

private:
    Quaternion mOrientation = Quaternion::IDENTITY;
    Vector3 mPosition = Vector3::ZERO;
    Vector3 mScale = Vector3::UNIT_SCALE;
    Matrix4 mCachedTransform;
    bool mCachedTransformOutOfDate = true;
    float mCachedGLMatrix[16] = {};
    std::vector<SGAbstractRenderObject*> m_renderObjects;
};
