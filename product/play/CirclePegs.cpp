// The note markers' peg sizes and lighting.
#include "CirclePegs.h"

float CircleMarkers_relaxPegSize(float size)
{
    // From 24 the sizes run 16, 12, 10 on successive calls.
    if (size > kPegRestSize)
        return size - (size - kPegRestSize) * 0.5f;
    return kPegRestSize;
}

float CircleMarkers_pegSizeForTouch(float pegY, float touchY)
{
    const float d = pegY - touchY;
    // At 8 points away: 8 + 0.1 * (256 - 64) = 27.2; at 16 it meets the rest size without a jump.
    if (d * d < 256.0f)
        return kPegRestSize + 0.1f * (256.0f - d * d);
    return kPegRestSize;
}

bool CircleMarkers_pegLights(int mode, float petalState, float degreeOffset, bool touchPresent)
{
    return (mode == 0 || mode == 2) && touchPresent && petalState == degreeOffset;
}
