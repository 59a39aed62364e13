// The song's accompaniment as a music box: a turning cylinder whose pins pass
// a plectrum as their notes play.
#pragma once

class MusicBoxVisuals {
public:
    MusicBoxVisuals();
    ~MusicBoxVisuals();
    MusicBoxVisuals(const MusicBoxVisuals&) = delete;
    MusicBoxVisuals& operator=(const MusicBoxVisuals&) = delete;

    void initOnLoad();
    void addNote(float pitch, float onset);
    void resetMusicBox(double t);
    void update(float dt);
    void render();

private:
    struct Scene;
    Scene* m_scene = nullptr;
};
