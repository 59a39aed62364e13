// The two octave valves at the left edge: their touches set the valve state
// for the engine, and the valve the next melody note asks for is lit.
#pragma once

class PlayOutlets;
struct CurrentTouches;

class ValveVisuals {
public:
    ValveVisuals();
    ~ValveVisuals();
    ValveVisuals(const ValveVisuals&) = delete;
    ValveVisuals& operator=(const ValveVisuals&) = delete;

    // Where the pressed octave goes (the idle outlets until the owner hands
    // its own).
    void setOutlets(PlayOutlets& outlets);
    void initOnLoad();
    void touchEvent(const CurrentTouches& touches);
    // -1 marks the upper button, +1 the lower one, anything else neither.
    void setOctaveMarker(int octave);
    void update(float dt);
    void render();

    // What the last touches or marker call left: pressed valves, their
    // press depths (scene units) and the marked valve.
    bool upperPressed() const;
    bool lowerPressed() const;
    float upperPressDepth() const;
    float lowerPressDepth() const;
    bool upperMarked() const;
    bool lowerMarked() const;

private:
    struct Scene;
    Scene* m_scene = nullptr;
};
