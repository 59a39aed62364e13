// The engine's note events forwarded to the markers, the music box, the
// globe and the application.
#include "PSLRuruBridgeDelegateImpl.h"

#include "CircleMarkers.h"
#include "MusicBoxVisuals.h"
#include "PSLController.h"
#include "PetalPitch.h"
#include "PSLSceneTrace.h"
#include "SceneOutlets.h"

// The controller is asked on every call, so a trace installed after the delegate was set up is
// still heard. Before setController there is none.
PSLSceneTrace* PSLRuruBridgeDelegateImpl::trace() const
{
    return controller ? controller->sceneTrace : nullptr;
}

void PSLRuruBridgeDelegateImpl::newMusicBoxNoteWithPitch(unsigned pitch, float onset, double /*now*/)
{
    // The call is traced even when no music box is set, so a trace shows what the engine
    // delivered. The other forwarders do the same.
    PSL_trace(trace(), "musicBox.addNote", {static_cast<double>(pitch), onset});
    if (musicBoxVisuals)
        musicBoxVisuals->addNote(static_cast<float>(pitch), onset);
}

void PSLRuruBridgeDelegateImpl::newMelodyNoteWithPitch(float pitch, int octave, float onset, float duration)
{
    // The octave arrives second but goes last, both in the trace and in addNote.
    PSL_trace(trace(), "markers.addNote", {pitch, onset, duration, static_cast<double>(octave)});
    if (circleMarkers)
        circleMarkers->addNote(pitch, onset, duration, octave);
}

void PSLRuruBridgeDelegateImpl::resetMelody(double time)
{
    PSL_trace(trace(), "markers.resetMelody", {time});
    if (circleMarkers)
        circleMarkers->resetMelody(time);
}

void PSLRuruBridgeDelegateImpl::resetMusicBox(double time)
{
    PSL_trace(trace(), "musicBox.resetMusicBox", {time});
    if (musicBoxVisuals)
        musicBoxVisuals->resetMusicBox(time);
}

void PSLRuruBridgeDelegateImpl::previewEnded()
{
    PSL_trace(trace(), "markers.setFreeplayMode");
    if (circleMarkers)
        circleMarkers->setFreeplayMode();
    if (controller)
        controller->appOutlets().songPreviewEnded();
    // The mode is read after the application has been told, so if songPreviewEnded changes the
    // mode, the new one decides whether the globe hears of the end.
    if (controller && controller->getMode() == PSLController::kGlobeMode) {
        PSL_trace(trace(), "globe.playbackEnded");
        controller->globe.playbackEnded();
    }
}

// The engine passes the played pitch in semitones above the root; the globe's
// beams show where it lies along the slide.
void PSLRuruBridgeDelegateImpl::snippetNotePitch(float pitch)
{
    // The globe takes a level along the slide and not a pitch, so the conversion happens here,
    // before tracing, and the trace shows the converted value.
    const float level = Petal_slideLevelForPitch(pitch);
    PSL_trace(trace(), "globe.setNoteOn", {level});
    if (controller)
        controller->globe.setNoteOn(level);
}

void PSLRuruBridgeDelegateImpl::snippetNoteOff()
{
    PSL_trace(trace(), "globe.setNoteOff");
    if (controller)
        controller->globe.setNoteOff();
}
