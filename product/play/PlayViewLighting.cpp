// The play view's camera and light.
#include "PlayViewLighting.h"

// Builds the play view's fixed camera and light from constants and returns them by value, so a
// caller can change its copy without affecting others.
SGCamera PlayView_camera()
{
    SGCamera camera{};
    camera.fov = 25.0f;
    camera.eye[2] = 330.0f;
    camera.up[1] = 1.0f;
    camera.zNear = 20.0f;
    camera.zFar = 800.0f;
    camera.resetTargets();
    return camera;
}

SGLight PlayView_light()
{
    SGLight light;
    const float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    const float diffuse[4] = {0.6f, 0.6f, 0.6f, 1.0f};
    const float specular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Already unit length: 4/9 + 1/9 + 4/9 = 1.
    const float position[4] = {0.6666667f, 0.33333334f, 0.6666667f, 0.0f}; // directional
    for (int i = 0; i < 4; ++i) {
        light.ambient[i] = ambient[i];
        light.diffuse[i] = diffuse[i];
        light.specular[i] = specular[i];
        light.position[i] = position[i];
    }
    return light;
}
