// The application host's frame: a 30 Hz timer on the main run loop that
// updates the scene by the media clock's step (only while the application
// delegate animates), draws it, then draws the view tree as a texture over
// it; and the input routing: a finger that lands on a view goes to the view
// tree, any other finger to the scene's touch record (five touches,
// portrait points). Fingers may be reported from any thread: they reach
// the record on the loop's thread, between frames.
#pragma once

#include "CurrentTouches.h"
#include "FrameStep.h"
#include "OverlayRows.h"
#include "UIRenderer.h"
#include "UIResponder.h"
#include "app_host.h"
#include "gl_target.h"
#include "media_clock.h"
#include "run_loop.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class UIWindow;

class PetalHost final : public AppHost {
public:
    static constexpr double kFrameInterval = 1.0 / 30;
    static constexpr int kPoints[2] = {320, 480};

    PetalHost(RunLoop& loop, GLTarget& target, UIWindow& window, HostScene& scene, double scale);
    ~PetalHost();

    // Starts and stops the frame timer (the application delegate's animation
    // switch sets whether frames update); onFrame runs after each frame with
    // its number (from 1).
    void startAnimation() override;
    void stopAnimation() override;
    std::function<void(int frame)> onFrame;

    // One frame now (also what the timer runs): the update with the step
    // when the application delegate animates, the drawing always.
    void drawView() override;
    bool isTimerRunning() const { return m_timer != 0; }
    // The frame step's state (time1 -1: the next update is a first frame).
    const FrameStep& frameStep() const { return m_step; }
    int frameCount() const { return m_frames; }

    // A finger's change in window points (the window's pixels / scale).
    // From another thread the change is queued for the loop's thread.
    void touch(int finger, UITouchPhase phase, double x, double y);
    // The same for a finger that goes to the scene whatever view is over
    // the point (a key that holds a valve).
    void sceneTouch(int finger, UITouchPhase phase, double x, double y);
    // The process's touch record, as the scene last received it.
    const CurrentTouches& touches() const override { return currentTouches; }
    // A named application command from a script (minimize, preview, ...);
    // false when nobody takes it.
    std::function<bool(const std::string& verb, const std::string& argument)> onCommand;
    bool command(const std::string& verb, const std::string& argument = "")
    {
        return onCommand && onCommand(verb, argument);
    }
    // What a script's await line looks at: the name of the screen on top
    // (empty when it has none) and how many engine events of a name have
    // come so far. Unset, nothing is on top and no event comes.
    std::function<std::string()> screenOnTop;
    // The title of the alert or sheet on screen (empty when none shows).
    std::function<std::string()> alertOnTop;
    // Whether a label on screen shows these words.
    std::function<bool(const std::string& words)> showsText;
    // The words of every label on screen, in drawing order (what an await
    // for text that never came tells was there instead).
    std::function<std::vector<std::string>()> shownTexts;
    std::function<int(const std::string& name)> eventCount;
    // How late the script event in progress runs, in seconds (0 outside one).
    double scriptLateness() const override { return m_scriptLateness; }
    void setScriptLateness(double seconds) { m_scriptLateness = seconds; }
    // Set where the window turns with the landscape screens.
    bool turnsWithScreens = false;
    bool turnsWithLandscapeScreens() const override { return turnsWithScreens; }
    // The last frame as RGBA, top row first.
    void readFrame(std::vector<uint8_t>& rgba) const { m_target.readPixels(rgba); }

private:
    void drawOverlay();
    void rebuildTouchRecord();
    void changeFinger(int finger, UITouchPhase phase, double x, double y, bool sceneOnly);
    int sceneFingers() const;

    RunLoop& m_loop;
    GLTarget& m_target;
    UIWindow& m_window;
    HostScene& m_scene;
    UIRenderer m_renderer;
    double m_scriptLateness = 0;
    std::vector<uint8_t> m_rgba;
    OverlayRows m_overlay;
    unsigned m_texture = 0;
    int m_textureWidth = 0, m_textureHeight = 0;
    RunLoop::TimerId m_timer = 0;
    MediaClock m_mediaClock;
    FrameStep m_step;
    int m_frames = 0;
    struct Finger {
        bool toView;
        double x, y;
        int order;
    };
    std::map<int, Finger> m_fingers;
    int m_nextOrder = 0;
};
