// Scene nodes: the cached transform and the drawing of a node's drawables.
#include "SGNode.h"

#include "SGRenderObject.h"

#include <GLES/gl.h>

// Caches a node's local matrix and draws its drawables inside it. Changes only mark the cache
// stale; transform() then rebuilds the matrix and its OpenGL copy together.
void SGNode::rotate(const Vector3& axis, float angle)
{
    mOrientation = mOrientation * Quaternion::fromAngleAxis(angle, axis);
    mCachedTransformOutOfDate = true;
}

void SGNode::addRenderObject(SGAbstractRenderObject* object)
{
    m_renderObjects.push_back(object);
    object->setParent(this);
}

const Matrix4& SGNode::transform()
{
    if (mCachedTransformOutOfDate) {
        mCachedTransform.makeTransform(mPosition, mScale, mOrientation);
        // glMultMatrixf reads column by column, hence the transposed copy.
        mCachedTransform.transposeInto(mCachedGLMatrix);
        mCachedTransformOutOfDate = false;
    }
    return mCachedTransform;
}

void SGNode::render()
{
    glPushMatrix();
    // Called for its side effect of refreshing mCachedGLMatrix.
    transform();
    glMultMatrixf(mCachedGLMatrix);
    for (SGAbstractRenderObject* object : m_renderObjects)
        object->render();
    glPopMatrix();
}
