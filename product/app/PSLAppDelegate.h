// The application delegate as the play view and the main controller see it:
// its preferences, whether the main loop runs, the end of a song preview,
// the OpenGL view the screens lie over, and the services the screens ask of
// it (a frame drawn at once, the animation switch, alerts, the feedback
// mail). The host fills in the hooks; tests record the calls.
#pragma once

#include <functional>
#include <memory>

class LocalUIController;
class PSLPrefs;
class UIAlertView;
class UIView;

class PSLAppDelegate {
public:
    virtual ~PSLAppDelegate() = default;

    const PSLPrefs* appPrefs = nullptr; // null: touch mode 0, pitch radius 10
    bool animating = false;
    std::function<void()> onSongPreviewEnded;

    bool isAnimating() const { return animating; }
    void songPreviewEnded()
    {
        if (onSongPreviewEnded)
            onSongPreviewEnded();
    }

    // The view over the OpenGL drawing (glView): the screens and the bottom
    // bar are added to it. Null until the host makes it.
    std::shared_ptr<UIView> glView;
    // The main controller, once made.
    LocalUIController* localUIController = nullptr;

    // glView's drawView: one frame drawn at once.
    virtual void drawView();
    // The 30 Hz loop updates the scene (startAnimation) or only draws it.
    virtual void startAnimation();
    virtual void stopAnimation();
    // One alert at a time.
    virtual void showAlert(std::shared_ptr<UIAlertView> alert);
    virtual void alertNetworkRequired();
    // Removes the Arena invitation alerts.
    virtual void killPopups() {}
    // The feedback mail.
    virtual void reportIssue() {}

    // What the host does for the calls above (unset: nothing).
    std::function<void()> onDrawView;
    std::function<void(bool animate)> onAnimation;
    std::function<void(std::shared_ptr<UIAlertView>)> onShowAlert;
};

// The process's application delegate (never null).
PSLAppDelegate* getAppDelegate();
