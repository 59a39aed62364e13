// The camera record: field of view, eye, centre and up, the targets they
// ease toward, and the clipping distances. Owners write the fields directly.
#pragma once

struct SGCamera {
    float fov;
    float eye[3];
    float center[3];
    float up[3];
    float fovTarget;
    float eyeTarget[3];
    float centerTarget[3];
    float upTarget[3];
    float easeTime;
    float zNear, zFar;

    // Projection (portrait aspect 2/3) and modelview; leaves the modelview mode current.
    void applyCamera() const;
    // Targets = current values; no ease runs afterwards.
    void resetTargets();
    // Moves the fraction dt / easeTime of the way to the targets.
    void update(float dt);
};
