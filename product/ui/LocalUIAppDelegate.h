// What the main controller asks of the application delegate: alerts over
// the screens (the network one among them), closing the Arena prompts, the
// issue report, the frame timer and a frame drawn at once, the view the
// screens lie over, the server settings, the start-up badge taken away,
// whether a microphone hears the player, a notice, and forgetting the
// controller when it goes. The application delegate is one;
// tests hand the controller a recording one. Every call comes on the main
// thread.
#pragma once

#include <memory>
#include <string>

class LocalUIController;
class PSLServerPrefs;

// The notice when the player asks to play without touch mode and no
// microphone hears the player: touch mode stays on for the run.
inline constexpr const char* kTouchModeStaysWithoutMicrophone =
    "No microphone: Touch Mode stays on. A finger on the strip sounds the horn.";
class UIAlertView;
class UIView;

class LocalUIAppDelegate {
public:
    virtual void showAlert(std::shared_ptr<UIAlertView> alert) = 0;
    virtual void alertNetworkRequired() = 0;
    virtual void killPopups() = 0;
    virtual void reportIssue() = 0;
    virtual void startAnimation() = 0;
    virtual void stopAnimation() = 0;
    virtual void drawView() = 0;
    // The view over the OpenGL drawing (null: none).
    virtual UIView* getMainView() = 0;
    // The server settings (the judges' alignment texts among them).
    virtual PSLServerPrefs* serverPrefs() = 0;
    // Takes the start-up badge off the start screen; harmless when none shows.
    virtual void hideServerEvent() = 0;
    // Whether a microphone can hear the player's breath in this run (false
    // without one that opens: touch mode then stays on).
    virtual bool canHearBreath() = 0;
    // A short notice over the screens, fading by itself.
    virtual void showNotice(const std::string& text) = 0;
    virtual void mainControllerGone(const LocalUIController* controller) = 0;

protected:
    ~LocalUIAppDelegate() = default;
};
