// The instrument in play mode: the slide that rises to the player's finger
// and curls above it, the pitch indicator, the glow and the breath particles.
// A touch in the slide zone becomes the petal state the engine plays.
#pragma once

class PlayOutlets;
class SGParticleSystem;

class Petal {
public:
    Petal();
    ~Petal();
    Petal(const Petal&) = delete;
    Petal& operator=(const Petal&) = delete;

    // Where the player's preferences come from (the idle outlets, none,
    // until the owner hands its own).
    void setOutlets(PlayOutlets& outlets);
    void initOnLoad();
    // A touch in the slide zone at screen point (x, y); x is not used.
    void setCurrentTouchPos(float x, float y);
    // Moves the slide to y - 25 without telling the engine (song preview).
    void setSlideToPos(float x, float y);
    // Sends the petal state for slide height h to the engine bridge.
    void updateRuru(float h);
    void update(float dt);
    void render();
    void renderPipes();

    // Slide heights in screen points, the pitch indicator's scene height.
    float targetSlideHeight() const;
    float currentSlideHeight() const;
    float pitchIndicatorHeight() const;
    // The smoothed breath (0..1) and what it drives: the particles' energy
    // and the emitter's rate; the breath particles.
    float breathEnergy() const;
    float particleEnergy() const;
    float emitterRate() const;
    const SGParticleSystem& particleSystem() const;

private:
    struct Scene;
    Scene* m_scene = nullptr;
};
