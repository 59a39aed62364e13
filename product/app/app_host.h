// What the application and the host that runs it ask of each other: the host
// drives a scene frame by frame and hands it the touch record; the session
// starts and stops the host's frames and reads the touches its trace shows.
#pragma once

struct CurrentTouches;

// What the play mode fills in later: the OpenGL scene under the screens.
class HostScene {
public:
    virtual ~HostScene() = default;
    virtual void update(float dt) {}
    virtual void render() {}                     // after the black clear
    virtual void touchEvent(CurrentTouches&) {}  // the record changed
};

// The host as the application session reaches it.
class AppHost {
public:
    // Starts and stops the frame timer.
    virtual void startAnimation() = 0;
    virtual void stopAnimation() = 0;
    // One frame now, outside the timer.
    virtual void drawView() {}
    // The process's touch record, as the scene last received it.
    virtual const CurrentTouches& touches() const = 0;
    // How late the script event in progress runs, in seconds (0 outside one).
    virtual double scriptLateness() const = 0;
    // Whether the display turns to landscape with the screens laid out in
    // landscape (a desktop window does), rather than showing them sideways
    // until the player turns it (the phone's screen).
    virtual bool turnsWithLandscapeScreens() const { return false; }

protected:
    ~AppHost() = default;
};
