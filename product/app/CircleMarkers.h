// The melody guide: eight pegs beside the slide and the lane on which the
// announced melody notes approach them.
#pragma once

class CircleMarkers {
public:
    enum Mode { kGameMode = 0, kPreviewMode = 1, kFreeplayMode = 2 };

    CircleMarkers();
    ~CircleMarkers();
    CircleMarkers(const CircleMarkers&) = delete;
    CircleMarkers& operator=(const CircleMarkers&) = delete;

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

private:
    struct Scene;
    Scene* m_scene = nullptr;
};
