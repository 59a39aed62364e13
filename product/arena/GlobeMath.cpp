// The Arena globe's pure computations.
#include "GlobeMath.h"

#include <algorithm>
#include <cmath>

namespace globe_math {

using SGMath::PI;
using SGMath::TWO_PI;

// A unit vector with the north pole on +y: latitude 0, longitude 0 gives (0, 0, 1), and longitude
// 90 gives (1, 0, 0).
Vector3 getEarthPos(float latitude, float longitude)
{
    const float t = (90.0f - latitude) * PI / 180.0f;
    const float p = longitude * PI / 180.0f;
    return Vector3(std::sin(t) * std::sin(p), std::cos(t), std::sin(t) * std::cos(p));
}

// Takes off one turn at most, so the input must lie within three PI either way.
float wrapPi(float angle)
{
    if (angle > PI)
        return angle - TWO_PI;
    if (angle < -PI)
        return angle + TWO_PI;
    return angle;
}

// In double: any float coordinate gives a float target (in float, one near
// the largest float would overflow on the way).
EarthTarget earthTargetFor(float latitude, float longitude, float dLat, float dLon)
{
    const double degree = double(TWO_PI) / 360.0;
    EarthTarget target;
    // The yaw runs against the longitude to bring the place to the front: longitude 180 with
    // offset 8 gives -188 degrees, wrapped to 172.
    target.yaw = wrapPi(float(-(double(longitude) + dLon) * degree));
    target.pitch = float((double(latitude) + dLat) * degree);
    return target;
}

// Yaw takes the short way round: from 170 to -170 degrees it turns +20, not -340.
void EarthTurn::step(float dt)
{
    const float dYaw = wrapPi(targetYaw - yaw);
    yaw = wrapPi(yaw + dYaw * kRate * dt);
    pitch += kRate * dt * (targetPitch - pitch);
}

// kArrived is compared with a squared distance, in square radians.
bool EarthTurn::arrived() const
{
    const float dy = targetYaw - yaw, dp = targetPitch - pitch;
    return dy * dy + dp * dp < kArrived;
}

float longestTurnSeconds()
{
    // The presented people's latitude offsets are 4 degrees at the most.
    const float pitch = 2.0f * (90.0f + 4.0f) * TWO_PI / 360.0f;
    // The worst case is half a turn of yaw and 188 degrees of pitch, about 4.54 radians together.
    const float farthest = std::sqrt(PI * PI + pitch * pitch);
    // Each step takes kRate x dt of the distance away: the distance shrinks
    // at least as fast as exp(-kRate t).
    return std::log(farthest / std::sqrt(EarthTurn::kArrived)) / EarthTurn::kRate;
}

Quaternion EarthTurn::orientation() const
{
    // Yaw applies first, bringing the longitude to the front; pitch then tips the latitude to the
    // middle.
    return Quaternion::fromAngleAxis(pitch, Vector3::UNIT_X) * Quaternion::fromAngleAxis(yaw, Vector3::UNIT_Y);
}

// The factor is 9 / 381: X 51 gives 1 and X 432 gives 10. sliderThumbX is the inverse.
float sliderValueAt(float X) { return std::clamp(1.0f + (X - 51.0f) * 0.023622047f, 1.0f, 10.0f); }

float sliderSnap(float value, float dt)
{
    const float whole = std::clamp(std::round(value), 1.0f, 10.0f);
    // A dt of 0.1 lands exactly on the whole number; a longer one overshoots.
    return value + dt * (whole - value) * 10.0f;
}

int sliderScore(float value) { return int(std::clamp(std::lround(value), 1L, 10L)); }

float sliderThumbX(float value) { return (value - 1.0f) * 42.333332f + 51.0f; }

int alignmentIndex(int alignment)
{
    if (alignment < 33)
        return 0;
    if (alignment < 66)
        return 1;
    return 2;
}

ScoreText finalScoreText(int score)
{
    if (score == 10)
        return {"10", 0.0f};
    if (score >= 1 && score <= 9)
        return {std::to_string(score), 17.0f};
    // Any score outside 1 to 10, such as 0, shows as a question mark.
    return {"?", 17.0f};
}

float scoreNumberX(int score) { return score == 10 ? 194.0f : 222.0f; }

bool insidePickerArea(float X, float Y) { return Y > 208.0f && X > 56.0f && X < 424.0f; }

int emoticonCellAt(float X, float Y)
{
    if (!insidePickerArea(X, Y))
        return -1;
    // Rounding finds the nearest cell centre: (150, 300) gives column 1, row 1, hence cell 7.
    const long column = std::lround((X - 84.0f) / 60.0f);
    const long row = std::lround((Y - 236.0f) / 60.0f);
    if (column < 0 || column > 5 || row < 0 || row > 1)
        return -1;
    return int(column + 6 * row);
}

Vector2 pickerIconPosition(int row, int column) { return Vector2(90.0f + 60.0f * column, 230.0f + 60.0f * row); }

BeamLook noteBeamLook(float level)
{
    BeamLook look;
    // Red reaches the cap of 255 at a level of about 0.91.
    look.red = std::min(255, int(100.0f + 170.0f * level));
    look.green = int(200.0f - 100.0f * level);
    look.width = (1.0f - level) * 7.0f;
    return look;
}

Quaternion seatOrientation(const Vector3& normal)
{
    const Vector3 n = normal.normalisedOrSelf();
    // The horizontal axis at right angles to the normal; with b it completes a right-handed frame
    // whose y axis is the normal.
    const Vector3 a = Vector3(n.z, 0.0f, -n.x).normalisedOrSelf();
    const Vector3 b = a.crossProduct(n).normalisedOrSelf();
    Quaternion q;
    q.FromAxes(a, n, b);
    return q;
}

// Counts UTF-8 characters, not bytes, so a cut never splits a well-formed one. A stray byte counts
// as one character.
std::string shownPart(const std::string& text, size_t characters)
{
    size_t at = 0;
    for (size_t shown = 0; shown < characters && at < text.size(); ++shown) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        size_t next = at + 1;
        while (next < text.size() && next < at + length && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
            ++next;
        at = next;
    }
    return text.substr(0, at);
}

SongClock songClock(float secondsLeft)
{
    SongClock clock;
    // 95.7 seconds gives 1 and 35; fractions are dropped.
    clock.minutes = int(std::floor(secondsLeft / 60.0f));
    clock.seconds = int(secondsLeft - 60.0f * float(clock.minutes));
    return clock;
}

} // namespace globe_math
