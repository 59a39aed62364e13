// Where the player's input records go, whether they come from the window or
// from a script: fingers to the host (a view under the finger, or the
// scene), the wheel to the list under the pointer, Escape back as the
// phone's back button, the play keys while no keyboard shows (T touch mode,
// P preview, F free play; A and Z hold the upper and the lower octave valve
// while the instrument shows), text and the editing keys to the keyboard
// model, minimising and restoring to the session, and a closed window ends
// the run.
#pragma once

#include "input_record.h"

#include <set>
#include <string>

class AppSession;
class PetalHost;
class RunLoop;
class UIWindow;

class InputRouter {
public:
    // Points a wheel's notch scrolls a list by: about a row.
    static constexpr double kWheelPoints = 44;

    InputRouter(PetalHost& host, RunLoop& loop, UIWindow& window) : m_host(host), m_loop(loop), m_window(window) {}

    void apply(const InputRecord& record);
    PetalHost& host() { return m_host; }
    // The session that the play keys command; none (the views' test screen):
    // the keys go to the keyboard model only.
    AppSession* session = nullptr;

private:
    bool playKey(const std::string& key);
    bool valveKey(const InputRecord& record);

    PetalHost& m_host;
    RunLoop& m_loop;
    UIWindow& m_window;
    std::set<std::string> m_valvesHeld; // the valve keys down
};
