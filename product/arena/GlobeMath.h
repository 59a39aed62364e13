// The Arena globe's pure computations: where a person sits on the earth,
// how the earth turns to face them, the final-score slider, the texts the
// judges' panels and scores show, the panel slides and the emoticon picker.
#pragma once

#include "SGMath.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace globe_math {

// The unit vector of a latitude and longitude in degrees (north is +y, the
// meridian 0 faces +z).
Vector3 getEarthPos(float latitude, float longitude);

// An angle brought into [-pi, pi] by adding or subtracting 2 pi once.
float wrapPi(float angle);

// The earth's target yaw and pitch (radians) that bring a person at
// (latitude, longitude) with the offsets (degrees) in front of the camera.
struct EarthTarget {
    float yaw = 0, pitch = 0;
};
EarthTarget earthTargetFor(float latitude, float longitude, float dLat, float dLon);

// One step of the earth's turn toward its targets (calcEarthRotation).
// The earth has arrived when the squared distance to its targets is below
// kArrived.
struct EarthTurn {
    static constexpr float kRate = 1.5f; // of the distance, a second
    static constexpr float kArrived = 0.001f;

    float yaw = 0, pitch = 0;
    float targetYaw = 0, targetPitch = 0;
    void step(float dt);
    bool arrived() const;
    // Rotation by the pitch about x times rotation by the yaw about y.
    Quaternion orientation() const;
};

// The longest the earth takes to arrive at a person's targets from wherever
// a presentation leaves it, for places on the earth (half a turn of yaw,
// the pitch from one pole's target to the other's): a presentation waits no
// longer for it, whatever coordinates a reply names.
float longestTurnSeconds();

// The final-score slider: its value from a landscape touch X, its snap
// toward the nearest whole score while no finger is down, the score it
// stands for and where its thumb is drawn.
float sliderValueAt(float X);
float sliderSnap(float value, float dt);
int sliderScore(float value);
float sliderThumbX(float value);

// The alignment word of a judge: below 33 the first, below 66 the second,
// else the third.
int alignmentIndex(int alignment);

// The comment bubble's font size: 24, else 18 by the text's width in each
// (a measure of the text's width at a size); else the largest size from 12
// down, half a point at a time, at which the text fits the bubble in whole
// lines, never below `smallest` (whether the text fits at a size).
template <class Measure, class Fits>
float commentFontSize(Measure widthAt, Fits fitsAt, float smallest)
{
    if (widthAt(24.0f) < 150.0f)
        return 24.0f;
    if (widthAt(18.0f) < 150.0f)
        return 18.0f;
    float size = 12.0f;
    while (size > smallest && !fitsAt(size))
        size -= 0.5f;
    return std::max(size, smallest);
}

// The longest comment a judge types.
constexpr size_t kLongestTypedComment = 49;

// The smallest size of the comment bubble: the largest from 12 down, half
// a point at a time, at which the longest typed comment of the widest
// letter ("W") fits whole (whether that comment fits at a size); 1 at the
// least.
template <class Fits>
float smallestCommentSize(Fits widestFitsAt)
{
    float size = 12.0f;
    while (size > 1.0f && !widestFitsAt(size))
        size -= 0.5f;
    return size;
}

// What a place of the globe can show of a text from a reply: its first
// `characters` characters (UTF-8, a stray byte counting as one), so that
// laying out a long text costs no more than laying out what shows.
std::string shownPart(const std::string& text, size_t characters);
// The longest handle and comment the server takes.
constexpr size_t kShownHandle = 30;
constexpr size_t kShownComment = 140;
// A level, song name, date, session id or alignment word: more than the
// one line of its place holds.
constexpr size_t kShownLabel = 60;

// A judge's final score as drawn above the seat: its text and x offset.
struct ScoreText {
    std::string text;
    float x = 0;
};
ScoreText finalScoreText(int score);

// The score number's node x: further left for 10.
float scoreNumberX(int score);

// One frame of a panel's slide: x eases a fifth of the way to the target.
inline float easePanel(float x, float target) { return x + (target - x) * 0.2f; }

// The picker cell under a landscape touch while the picker is open: the
// emoticon id, or -1 when the touch selects nothing.
int emoticonCellAt(float X, float Y);
// Whether a touch lies in the area the open picker answers.
bool insidePickerArea(float X, float Y);
// Where the picker draws the icon of row r, column c.
Vector2 pickerIconPosition(int row, int column);

// A portrait touch in the landscape overlay: X = y, Y = 320 - x.
inline Vector2 landscapeTouch(float x, float y) { return Vector2(y, 320.0f - x); }

// The note beams' colour and width at a note level (0..1).
struct BeamLook {
    int red = 0, green = 0;
    float width = 0;
};
BeamLook noteBeamLook(float level);

// The seat orientation for a surface normal n (the rotation whose axes are
// A, n and B, with A = (n.z, 0, -n.x) and B = A x n, all normalised).
Quaternion seatOrientation(const Vector3& normal);

// Minutes and seconds of a song time left.
struct SongClock {
    int minutes = 0, seconds = 0;
};
SongClock songClock(float secondsLeft);

} // namespace globe_math
