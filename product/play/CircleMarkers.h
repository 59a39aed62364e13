// The melody guide: eight pegs beside the slide and the lane on which the
// announced melody notes approach them.
#pragma once

class CircleMarkerNotes;
class PlayOutlets;

class CircleMarkers {
public:
    enum Mode { kGameMode = 0, kPreviewMode = 1, kFreeplayMode = 2 };

    CircleMarkers();
    ~CircleMarkers();
    CircleMarkers(const CircleMarkers&) = delete;
    CircleMarkers& operator=(const CircleMarkers&) = delete;

    // Where the octave marker and the preview's slide moves go (the idle
    // outlets until the owner hands its own).
    void setOutlets(PlayOutlets& outlets);
    void initOnLoad();
    void addNote(float pitch, float onset, float duration, int octave);
    void resetMelody(double t);
    void setGameMode();
    void setPreviewMode();
    void setFreeplayMode();
    int mode() const;
    void setOctaveMode(int octave);
    void setCurrentTouchPos(float x, float y);
    void noTouch();
    void update(float dt);
    void render();

    // What the last update left, read by tests and diagnostics.
    const CircleMarkerNotes& noteQueue() const;
    // Vertices of the lane's buffer drawn by the next render (6 per bar).
    int noteVertexCount() const;
    bool glowVisible() const;
    // Scene height of the glow node (at the present line).
    float glowHeight() const;
    // The pegs' colour: -1 orange, 0 green, +1 blue.
    int pegOctave() const;
    bool touchPresent() const;
    float touchY() const;
    float pegSize(int peg) const;
    // The last octave marker and preview slide height handed to the mode
    // controller (the slide height is -1 until the first preview slide).
    int sentOctaveMarker() const;
    float sentSlideY() const;

private:
    struct Scene;
    Scene* m_scene = nullptr;
};
