// Perspective and look-at matrices and the 2-D overlay modes, multiplied
// into the current OpenGL matrix.
#include "SGMatrixFunctions.h"

#include "SGMath.h"

#include <GLES/gl.h>
#include <cmath>

// Sets up 3-D views and flat overlays by multiplying into OpenGL's matrix stacks. gluPerspective
// and gluLookAt act on whichever matrix is current, so the caller picks the mode first. Each
// push2DMode or push2DModeWide needs one pop2DMode after it, called with the modelview matrix
// current.
void gluPerspective(float fovy, float aspect, float zNear, float zFar)
{
    float top = float(std::tan(double(fovy) * SGMath::PI / 360.0) * zNear);
    glFrustumf(-top * aspect, top * aspect, -top, top, zNear, zFar);
}

namespace {

float g_lookAt[16];

Vector3 normalisedUnlessZero(const Vector3& v)
{
    float length = v.length();
    return length != 0 ? v / length : v;
}

} // namespace

void gluLookAt(float eyeX, float eyeY, float eyeZ, float centerX, float centerY, float centerZ, float upX, float upY,
               float upZ)
{
    // f points from the target back to the eye, because OpenGL looks down the negative z axis.
    Vector3 f = normalisedUnlessZero(Vector3(eyeX - centerX, eyeY - centerY, eyeZ - centerZ));
    Vector3 s = normalisedUnlessZero(Vector3(upX, upY, upZ).crossProduct(f));
    Vector3 u = normalisedUnlessZero(f.crossProduct(s));
    // Rows s, u, f in OpenGL's column order.
    float* m = g_lookAt;
    m[0] = s.x; m[4] = s.y; m[8] = s.z;  m[12] = 0;
    m[1] = u.x; m[5] = u.y; m[9] = u.z;  m[13] = 0;
    m[2] = f.x; m[6] = f.y; m[10] = f.z; m[14] = 0;
    m[3] = 0;   m[7] = 0;   m[11] = 0;   m[15] = 1;
    glMultMatrixf(m);
    // Multiplied in after the rotation, so points are moved to the eye first and turned second.
    glTranslatef(-eyeX, -eyeY, -eyeZ);
}

void push2DMode()
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrthof(0, 320, 480, 0, -512, 512);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void push2DModeWide()
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Comes before glOrthof so that it turns the projected result: the landscape top left lands at
    // the portrait top right.
    glRotatef(-90, 0, 0, 1);
    glOrthof(0, 480, 320, 0, -512, 512);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void pop2DMode()
{
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}
