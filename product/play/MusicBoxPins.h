// The music box's timing, apart from its drawing: the cylinder's turn by the
// media clock and the pins that accompaniment notes put on its rim, each
// passing the plectrum when the engine plays its note.
#pragma once

#include <cstddef>
#include <list>

// The cylinder's turning speed, radians per second: one turn in 10 s.
extern const float kSpeed;

struct MBNote {
    float angle; // the pin's place on the cylinder, radians
    float time;  // seconds until the pin passes the plectrum; negative after
    float life;  // radians of cylinder travel left
};

struct MBColor {
    unsigned char r, g, b, a;
};

class MusicBoxPins {
public:
    // Seconds between a pin's making and its pluck for the first note after a
    // reset: the engine announces music-box notes this far ahead.
    static constexpr float kFirstNoteLead = 5.0f;
    static constexpr MBColor kHeadColor = {127, 76, 76, 255};
    // The most pins the box holds: pins age only while the view updates, so
    // a box left alone drops its oldest pin for each new one. Far above the
    // 200 drawn per frame and the pins of 8 s of turning.
    static constexpr size_t kMaxPins = 1024;

    // Adds a pin for a note announced onset seconds after the previous one
    // (ignored for the first note after a reset). The pitch does not place the pin.
    void addNote(float pitch, float onset);
    // Deletes every pin; the next note is a first note again. t is the media time.
    void resetMusicBox(double t);
    // Turns the cylinder to media time now and ages the pins; returns the
    // angle turned (radians), by which the cylinder's node turns.
    float turnTo(double now);

    const std::list<MBNote>& pins() const { return m_pins; }
    float cylinderAngle() const { return m_cylinderAngle; }
    double lastMediaTime() const { return m_lastMediaTime; }

    // A pin's angle past the plectrum, in [0, 2pi): 0 as it is plucked.
    static float angleFromPlectrum(float cylinderAngle, float pinAngle);
    // Pins show from 3 s before their pluck to 3 s after; the far side stays empty.
    static bool isShown(float angleFromPlectrum);
    // The pin's bend while it passes the plectrum (radians added to its angle), 0 otherwise.
    static float bend(float time);
    // The head's colour: it flashes as the pin is plucked and fades back over a second.
    static MBColor headColor(float time);

private:
    std::list<MBNote> m_pins;
    float m_cylinderAngle = 0.0f;
    double m_lastMediaTime = 0.0;
    // Set by each reset; a note before the first reset has no reference.
    bool m_firstNote = false;
};
