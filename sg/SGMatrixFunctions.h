// Matrix helpers on the current OpenGL ES 1.1 matrix: perspective, look-at
// and the two-dimensional overlay modes.
#pragma once

void gluPerspective(float fovy, float aspect, float zNear, float zFar);
// Not re-entrant: the matrix is built in one process-wide array.
void gluLookAt(float eyeX, float eyeY, float eyeZ, float centerX, float centerY, float centerZ, float upX, float upY,
               float upZ);
// Portrait points 320 x 480, origin top left, y down.
void push2DMode();
// Landscape points 480 x 320 on the portrait drawable.
void push2DModeWide();
void pop2DMode();
