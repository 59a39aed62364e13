// The Petal's touch-to-pitch table, slide easing and breath smoothing.
#include "PetalPitch.h"

#include <algorithm>
#include <cmath>

float Petal_slideTargetForTouch(float y)
{
    if (y <= kPetalRootLine)
        return kPetalRootLine - kPetalIndicatorLift;
    if (y >= 414.0f)
        return 414.0f - kPetalIndicatorLift;
    return y - kPetalIndicatorLift;
}

float Petal_stateForHeight(float h, float pitchRadius)
{
    float p = h + 20.0f;
    if (p < kPetalRootLine)
        return 0.0f; // the root: degree 0 of the major mode lies on it
    float q = p - kPetalRootLine;
    float k = std::floor(q / kPetalRowSpacing);
    float m = std::fmod(q, kPetalRowSpacing);
    float r = pitchRadius;
    if (m < r)
        return k;
    if (m > kPetalRowSpacing - r)
        return k + 1.0f;
    // A radius of half a row leaves no glide between the snap zones; the
    // exact midpoint then belongs to the upper semitone instead of 0 / 0.
    if (kPetalRowSpacing - 2.0f * r <= 0.0f)
        return k + 1.0f;
    return k + (m - r) / (kPetalRowSpacing - 2.0f * r);
}

float Petal_slideLevelForPitch(float semitones)
{
    if (!std::isfinite(semitones))
        return 0.0f;
    float onSlide = semitones;
    if (onSlide < 0.0f || onSlide > kPetalSlideSemitones)
        onSlide -= kPetalSlideSemitones * std::floor(onSlide / kPetalSlideSemitones);
    return std::clamp(onSlide / kPetalSlideSemitones, 0.0f, 1.0f);
}

float Petal_easeSlide(float current, float target)
{
    float d = target - current;
    if (std::fabs(d) > 10.0f)
        return current + 0.3f * d;
    if (std::fabs(d) < 2.0f)
        return target;
    return current + (d > 0.0f ? 2.0f : -2.0f);
}

float Petal_nextBreathEnergy(float breathEnergy, float blowEnergy)
{
    float b = std::min(2.0f * blowEnergy, 1.0f);
    return std::min(1.0f, 0.98f * breathEnergy + 0.1f * b);
}

float Petal_emitterRate(float breathEnergy)
{
    return 0.5f + 1.5f * breathEnergy;
}
