// The play-mode camera and light as the mode controller sets them, and the
// opening of a play-mode frame, for tests and benchmarks that draw the
// play view's pieces on their own.
#pragma once

#include "SGCamera.h"
#include "SGRenderObject.h"

#include <GLES/gl.h>

inline SGCamera playModeCamera()
{
    SGCamera camera{};
    camera.fov = 25;
    camera.eye[2] = 330;
    camera.up[1] = 1;
    camera.zNear = 20;
    camera.zFar = 800;
    camera.resetTargets();
    return camera;
}

inline SGLight playModeLight()
{
    SGLight light;
    light.ambient[0] = light.ambient[1] = light.ambient[2] = 0.2f;
    light.diffuse[0] = light.diffuse[1] = light.diffuse[2] = 0.6f;
    light.position[0] = 0.6666667f, light.position[1] = 0.33333334f, light.position[2] = 0.6666667f;
    return light;
}

// Clears and sets the state play mode draws in, with the camera and light applied.
inline void beginPlayFrame(const SGCamera& camera, const SGLight& light)
{
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glFrontFace(GL_CCW);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    camera.applyCamera();
    glEnable(GL_LIGHTING);
    light.applyLight();
}
