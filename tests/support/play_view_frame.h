// The opening of a play-mode frame, with the play view's camera and light,
// for tests and benchmarks that draw the play view's pieces on their own.
#pragma once

#include "PlayViewLighting.h"

#include <GLES/gl.h>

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
