// The camera: applying it to OpenGL and easing it toward its targets.
#include "SGCamera.h"

#include "SGMatrixFunctions.h"

#include <GLES/gl.h>
#include <cmath>

// Loads a perspective view into OpenGL and moves it toward a target pose over time. An owner sets
// the targets and easeTime, calls update once per step, then applies the result. With no ease time
// left, update copies the targets outright, so a directly written pose lasts only if the targets
// are reset to match it.
void SGCamera::applyCamera() const
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fov, 2.0f / 3.0f, zNear, zFar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(eye[0], eye[1], eye[2], center[0], center[1], center[2], up[0], up[1], up[2]);
}

void SGCamera::resetTargets()
{
    fovTarget = fov;
    for (int i = 0; i < 3; ++i) {
        eyeTarget[i] = eye[i];
        centerTarget[i] = center[i];
        upTarget[i] = up[i];
    }
    easeTime = 0;
}

void SGCamera::update(float dt)
{
    if (easeTime <= 0) {
        fov = fovTarget;
        for (int i = 0; i < 3; ++i) {
            eye[i] = eyeTarget[i];
            center[i] = centerTarget[i];
            up[i] = upTarget[i];
        }
        easeTime = 0;
        return;
    }
    // easeTime is the time still left, so the motion is linear: from 1 s with steps of 0.25 the
    // fractions are 1/4, 1/3, 1/2 and 1, each a quarter of the whole way.
    float a = dt / easeTime;
    if (a > 1)
        a = 1;
    for (int i = 0; i < 3; ++i) {
        eye[i] += a * (eyeTarget[i] - eye[i]);
        center[i] += a * (centerTarget[i] - center[i]);
        up[i] += a * (upTarget[i] - up[i]);
    }
    // Blending two unit vectors gives a shorter one, so up is scaled back; near-opposite vectors
    // can meet close to zero, where dividing is skipped.
    double length = std::sqrt(double(up[0]) * up[0] + double(up[1]) * up[1] + double(up[2]) * up[2]);
    if (length > 1e-8)
        for (float& u : up)
            u = float(u / length);
    fov += a * (fovTarget - fov);
    easeTime -= dt;
}
