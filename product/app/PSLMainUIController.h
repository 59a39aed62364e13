// What the application delegate asks of the main controller: its view, the
// launch and start-up steps, the Arena jumps, and the home screen on which
// the start-up badge sits.
#pragma once

#include <memory>

class UIView;

class PSLMainUIController {
public:
    virtual ~PSLMainUIController() = default;
    // The navigation view laid over the main view once the engine is ready
    // (null while the screen on top is drawn by OpenGL alone).
    virtual std::shared_ptr<UIView> view() = 0;
    virtual void applicationDidFinishLaunching() {}
    // The start-up downloads and the account check.
    virtual void postRuru() {}
    // The engine is about to start: its sound follows the screen shown.
    virtual void engineStarting() {}
    virtual void previewEnded() {}
    virtual void jumpToJudging() {}
    virtual void jumpToObserving() {}
    // The session to observe by its identifier was not found.
    virtual void observedSessionNotFound() {}
    virtual void judgingEnded() {}
    virtual void setShowAlertInbox(bool /*show*/) {}
    // The home screen's view (null before it exists).
    virtual UIView* homeView() { return nullptr; }
};
