// The play view's camera and light: play mode draws every piece with them.
#pragma once

#include "SGCamera.h"
#include "SGRenderObject.h"

// The camera 330 points in front of the scene, looking at its centre.
SGCamera PlayView_camera();
// One white directional light from the upper right front.
SGLight PlayView_light();
