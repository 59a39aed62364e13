// The note markers' melody queue: time banking and the lane's bars.
#include "CircleMarkerNotes.h"

#include "TQLog.h"

#include <cmath>

// Keeps a queue of melody notes, runs it down as time passes and lays the notes out as bars. Each
// delay counts from the start of the note before it, so waiting time runs through the queue in
// order. resetMelody() sets the clock, update() measures the time since the last call and
// advance() spends it; planLane() only reads the queue.
void CircleMarkerNotes::addNote(float pitch, float onset, float duration, int octave)
{
    float delay = onset;
    if (m_firstNote) {
        delay += kFirstNoteLead;
        m_firstNote = false;
    }
    if (m_notes.size() == kMaxQueuedNotes) {
        // The dropped note's delay passes to its successor, so later notes keep their times:
        // delays 0.2 and 0.5 become 0.7.
        const float oldestDelay = m_notes.front().delay;
        m_notes.pop_front();
        if (!m_notes.empty())
            m_notes.front().delay += oldestDelay;
    }
    m_notes.push_back({pitch, delay, duration, octave});
}

void CircleMarkerNotes::resetMelody(double t)
{
    TQ_logf("Reset melody\n");
    m_firstNote = true;
    m_lastMediaTime = t;
    m_bankedTime = 0.0;
    m_notes.clear();
}

void CircleMarkerNotes::update(double now, bool advanceQueue)
{
    const double dt = now - m_lastMediaTime;
    m_lastMediaTime = now;
    // The clock has moved on even when the queue stands still, so time spent halted is not made up
    // later.
    if (advanceQueue)
        advance(dt);
}

void CircleMarkerNotes::advance(double dt)
{
    // If 0.3 was banked, a new note with delay 0.5 and a dt of 0.1 has 0.1 left to wait.
    double t = dt + m_bankedTime;
    m_bankedTime = 0.0;
    auto it = m_notes.begin();
    while (t > 0.0 && it != m_notes.end()) {
        if (t < it->delay) {
            it->delay -= static_cast<float>(t);
            t = 0.0;
            break;
        }
        t -= it->delay;
        it->delay = 0.0f;
        // Uses dt rather than t, as banked time would otherwise be taken off a sounding note again
        // at each update.
        it->duration -= static_cast<float>(dt);
        if (it->duration <= 0.0f)
            it = m_notes.erase(it);
        else
            ++it;
    }
    // Time with nothing left to wait for is charged to the next note that arrives.
    if (it == m_notes.end() && t > 0.0)
        m_bankedTime += t;
}

void CircleMarkerNotes::planLane(CMLanePlan& plan) const
{
    plan = CMLanePlan{};
    float c = 0.0f;
    for (const CMNote& note : m_notes) {
        if (note.delay > 0.0f || note.duration > 0.0f) {
            const float s = c + note.delay;
            if (s <= kWindow) {
                const float y = CircleMarkers_screenY(note.pitch);
                const float h = (240.0f - y) * 0.3f;
                float length, offset;
                if (s >= 0.0f) {
                    length = note.duration;
                    // One second is 300 units here and 90 after the 0.3 scale, so a start at 1
                    // gives -300, then -90.
                    offset = std::round(160.0f - 300.0f * s) - 160.0f;
                } else {
                    length = s + note.duration;
                    offset = 0.0f;
                }
                const float alpha = s > 2.5f ? 255.0f * (kWindow - s) : 255.0f;
                CMBar bar;
                bar.centreX = 0.3f * offset - 45.0f * length;
                bar.centreY = h;
                // Slightly less than the 90 units a second takes up, which leaves a gap between
                // adjoining notes.
                bar.width = 85.5f * length;
                bar.height = 14.4f;
                bar.alpha = static_cast<unsigned char>(alpha);
                if (note.octave == -1) {
                    bar.u0 = 0.5f, bar.u1 = 1.0f, bar.v0 = 0.0f, bar.v1 = 0.5f;
                } else if (note.octave == 1) {
                    bar.u0 = 0.0f, bar.u1 = 0.5f, bar.v0 = 0.5f, bar.v1 = 1.0f;
                } else {
                    bar.u0 = 0.0f, bar.u1 = 0.5f, bar.v0 = 0.0f, bar.v1 = 0.5f;
                }
                if (plan.quadCount < CMLanePlan::kMaxQuads)
                    plan.quads[plan.quadCount++] = bar;
                const bool sounding = s <= 0.0f;
                if (sounding) {
                    // Drawn twice: twice as bright under additive blending.
                    if (plan.quadCount < CMLanePlan::kMaxQuads)
                        plan.quads[plan.quadCount++] = bar;
                    plan.sounding = true;
                    plan.glowHeight = h;
                    plan.soundingY = y;
                }
                // A sounding note takes precedence, the last one if there are several; otherwise
                // the first note in the window is used.
                if (sounding || !plan.hasOctaveNote) {
                    plan.hasOctaveNote = true;
                    plan.octave = note.octave;
                    plan.octaveNoteY = y;
                }
            }
        }
        // Added for skipped notes too, since later starts build on it.
        c += note.delay;
    }
}
