// Passes the engine's note events (delivered by the product bridge on the
// main thread) to the play view: melody notes to the note markers, music-box
// notes to the music box, played-back notes and the end of a playback to the
// globe in globe mode.
#pragma once

#include "PSLRuruBridge.h"

class CircleMarkers;
class MusicBoxVisuals;
class PSLController;
class PSLSceneTrace;

class PSLRuruBridgeDelegateImpl : public PSLRuruBridgeDelegate {
public:
    void setCircleMarker(CircleMarkers* markers) { circleMarkers = markers; }
    void setMusicBoxVisuals(MusicBoxVisuals* box) { musicBoxVisuals = box; }
    // The controller whose mode and globe the playback events go to.
    void setController(PSLController* owner) { controller = owner; }

    void newMusicBoxNoteWithPitch(unsigned pitch, float onset, double now) override;
    void newMelodyNoteWithPitch(float pitch, int octave, float onset, float duration) override;
    void resetMelody(double time) override;
    void resetMusicBox(double time) override;
    void previewEnded() override;
    void snippetNotePitch(float pitch) override;
    void snippetNoteOff() override;

private:
    PSLSceneTrace* trace() const;

    CircleMarkers* circleMarkers = nullptr;
    MusicBoxVisuals* musicBoxVisuals = nullptr;
    PSLController* controller = nullptr;
};
