// The song's accompaniment as a music box: a turning cylinder whose pins pass
// a plectrum as their notes play.
#pragma once

class MusicBoxPins;
class SGMesh;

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

    // What the box holds and what the last render drew, read by tests.
    const MusicBoxPins& pins() const;
    int pinsDrawn() const;
    // The pins' stems and heads as the last render drew them.
    const SGMesh& pinBuffer() const;

private:
    struct Scene;
    Scene* m_scene = nullptr;
};
