// The application host's frame: a 30 Hz timer on the main run loop that
// updates and draws the scene, then draws the view tree as a texture over
// it; and the input routing: a finger that lands on a view goes to the view
// tree, any other finger to the scene's touch record (five touches,
// portrait points).
#pragma once

#include "CurrentTouches.h"
#include "FrameStep.h"
#include "UIRenderer.h"
#include "UIResponder.h"
#include "gl_target.h"
#include "run_loop.h"

#include <functional>
#include <map>
#include <memory>

class UIWindow;

// What the play mode fills in later: the OpenGL scene under the screens.
class HostScene {
public:
    virtual ~HostScene() = default;
    virtual void update(float dt) {}
    virtual void render() {}                     // after the black clear
    virtual void touchEvent(CurrentTouches&) {}  // the record changed
};

class PetalHost {
public:
    static constexpr double kFrameInterval = 1.0 / 30;
    static constexpr int kPoints[2] = {320, 480};

    PetalHost(RunLoop& loop, GLTarget& target, UIWindow& window, HostScene& scene, double scale);
    ~PetalHost();

    // Starts and stops the frame timer; onFrame runs after each frame with its number (from 1).
    void startAnimation();
    void stopAnimation();
    std::function<void(int frame)> onFrame;

    // One frame now (also what the timer runs).
    void drawView();
    int frameCount() const { return m_frames; }

    // A finger's change in window points (the window's pixels / scale).
    void touch(int finger, UITouchPhase phase, double x, double y);
    const CurrentTouches& touches() const { return m_touches; }
    // The last frame as RGBA, top row first.
    void readFrame(std::vector<uint8_t>& rgba) const { m_target.readPixels(rgba); }

private:
    void drawOverlay();
    void rebuildTouchRecord();
    int sceneFingers() const;

    RunLoop& m_loop;
    GLTarget& m_target;
    UIWindow& m_window;
    HostScene& m_scene;
    UIRenderer m_renderer;
    std::vector<uint8_t> m_rgba;
    unsigned m_texture = 0;
    int m_textureWidth = 0, m_textureHeight = 0;
    RunLoop::TimerId m_timer = 0;
    FrameStep m_step;
    int m_frames = 0;
    CurrentTouches m_touches;
    struct Finger {
        bool toView;
        double x, y;
        int order;
    };
    std::map<int, Finger> m_fingers;
    int m_nextOrder = 0;
};
