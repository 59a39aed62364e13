// The music box's pins and the cylinder's turn by the media clock.
#include "MusicBoxPins.h"

#include "TQLog.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {
constexpr float kTwoPi = 6.28318530717958647692f;
}

const float kSpeed = kTwoPi * 0.1f;

void MusicBoxPins::addNote(float, float onset)
{
    MBNote note;
    note.life = 0.8f * kTwoPi;
    if (m_firstNote) {
        note.time = kFirstNoteLead;
        note.angle = -kFirstNoteLead * kSpeed - m_cylinderAngle;
        m_firstNote = false;
    } else if (m_pins.empty()) {
        TQ_logf("<----------------------------  this is no good!\n");
        return;
    } else {
        const MBNote& last = m_pins.back();
        note.time = last.time + onset;
        note.angle = last.angle - onset * kSpeed;
    }
    // Without updates (globe mode) nothing ages; the oldest pin goes first,
    // the later pins keep their own times and angles.
    if (m_pins.size() == kMaxPins)
        m_pins.pop_front();
    m_pins.push_back(note);
}

void MusicBoxPins::resetMusicBox(double t)
{
    TQ_logf("reset music box: %f\n", t);
    m_pins.clear();
    m_firstNote = true;
    m_lastMediaTime = t;
}

float MusicBoxPins::turnTo(double now)
{
    const double dt = now - m_lastMediaTime;
    m_lastMediaTime = now;
    const float delta = static_cast<float>(dt) * kSpeed;
    // Folded back into 0..2pi even after a stall of more than one turn (no
    // updates while in globe mode), so the angle never loses precision.
    double angle = double(m_cylinderAngle) + dt * double(kSpeed);
    if (angle < 0.0 || angle > double(kTwoPi)) {
        angle = std::fmod(angle, double(kTwoPi));
        if (angle < 0.0)
            angle += double(kTwoPi);
    }
    m_cylinderAngle = static_cast<float>(angle);
    // The last pin stays, spent or not: the next note measures its onset from it.
    for (auto it = m_pins.begin(); it != m_pins.end();) {
        it->life -= delta;
        it->time -= static_cast<float>(dt);
        if (it->life < 0.0f && std::next(it) != m_pins.end())
            it = m_pins.erase(it);
        else
            ++it;
    }
    return delta;
}

float MusicBoxPins::angleFromPlectrum(float cylinderAngle, float pinAngle)
{
    float a = std::fmod(-cylinderAngle - pinAngle, kTwoPi);
    if (a < 0.0f)
        a += kTwoPi;
    if (a >= kTwoPi)
        a -= kTwoPi;
    return a;
}

bool MusicBoxPins::isShown(float a)
{
    return a < 0.3f * kTwoPi || a > 0.7f * kTwoPi;
}

float MusicBoxPins::bend(float time)
{
    return (time > -0.3f && time <= 0.1f) ? time + 0.3f : 0.0f;
}

MBColor MusicBoxPins::headColor(float time)
{
    if (!(time > -1.0f && time <= 0.0f))
        return kHeadColor;
    auto channel = [](float v) {
        return static_cast<unsigned char>(std::clamp(v * 255.0f, 0.0f, 255.0f));
    };
    const unsigned char gb = channel((time + 1.0f) * 0.5f + 0.3f);
    return {channel(time + 1.5f), gb, gb, 255};
}
