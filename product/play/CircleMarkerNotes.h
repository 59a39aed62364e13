// The note markers' melody queue, apart from its drawing: notes the engine
// announces ahead of time, advanced by the media clock, and the bars they
// make on the lane that leads to the pegs.
#pragma once

#include <cstddef>
#include <list>

struct CMNote {
    float pitch;    // petal state: semitones above the root
    float delay;    // seconds until the note starts, from the start of the one before
    float duration; // seconds
    int octave;     // -1, 0 or +1: the valve the player must hold
};

// One quad of the lane, in the note node's frame (x is time, y scene height).
struct CMBar {
    float centreX, centreY, width, height;
    unsigned char alpha;
    float u0, v0, u1, v1; // atlas quadrant by octave
};

struct CMLanePlan {
    static constexpr int kMaxQuads = 49;
    CMBar quads[kMaxQuads];
    int quadCount = 0;
    // A note sounds: the glow goes to this scene height (at the present line).
    bool sounding = false;
    float glowHeight = 0.0f;
    float soundingY = 0.0f; // screen y of the last sounding note
    // The note whose octave the valves show (and, in preview, where the slide goes):
    // the last sounding note, else the next one within the window.
    bool hasOctaveNote = false;
    int octave = 0;
    float octaveNoteY = 0.0f;
};

class CircleMarkerNotes {
public:
    // The first note after a reset starts this much later: the engine
    // announces melody notes this far ahead.
    static constexpr float kFirstNoteLead = 5.0f;
    // Notes show on the lane from this many seconds before they start.
    static constexpr float kWindow = 3.5f;
    // The most notes queued: the queue advances only while the view updates,
    // so a queue left alone drops its oldest note for each new one (handing
    // its delay on, so the later notes keep their starts). Far above the
    // 49 bars the lane can show.
    static constexpr size_t kMaxQueuedNotes = 1024;

    void addNote(float pitch, float onset, float duration, int octave);
    // Deletes every queued note; the next note is a first note again. t is the media time.
    void resetMelody(double t);
    // Takes the media time now; advances the queue only when asked (the
    // free-play mode leaves it, and banks nothing).
    void update(double now, bool advanceQueue);
    // The lane's bars and the sounding/next note, from the queue as it stands.
    void planLane(CMLanePlan& plan) const;

    const std::list<CMNote>& notes() const { return m_notes; }
    double bankedTime() const { return m_bankedTime; }

private:
    void advance(double dt);

    std::list<CMNote> m_notes;
    double m_lastMediaTime = 0.0;
    bool m_firstNote = false; // false until the first reset
    double m_bankedTime = 0.0;
};

// Screen height of a petal state's line: one semitone every 28 points from 78.
inline float CircleMarkers_screenY(float pitch) { return pitch * 28.0f + 78.0f; }
