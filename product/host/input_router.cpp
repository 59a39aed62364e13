// Input records to the host, the screens, the session and the keyboard.
#include "input_router.h"

#include "PSLController.h"
#include "PSLPrefs.h"
#include "UIKeyboard.h"
#include "UIWindow.h"
#include "ValveTouches.h"
#include "app_session.h"
#include "host.h"

namespace {

// The keys that hold the valves, with the finger each puts on its valve's
// middle: A the upper one (an octave down), Z the lower one (an octave up).
struct ValveKey {
    const char* key;
    int finger;
    float x, y;
};
constexpr ValveKey kValveKeys[] = {
    {"a", 20, kValveMaxX / 2, (kUpperValveTop + kUpperValveBottom) / 2},
    {"z", 21, kValveMaxX / 2, (kLowerValveTop + kLowerValveBottom) / 2},
};

} // namespace

void InputRouter::apply(const InputRecord& r)
{
    using Kind = InputRecord::Kind;
    switch (r.kind) {
    case Kind::fingerDown:
        m_host.touch(r.finger, UITouchPhase::Began, r.x, r.y);
        break;
    case Kind::fingerMove:
        m_host.touch(r.finger, UITouchPhase::Moved, r.x, r.y);
        break;
    case Kind::fingerUp:
        m_host.touch(r.finger, UITouchPhase::Ended, r.x, r.y);
        break;
    case Kind::wheel:
        m_window.scrollWheel({r.x, r.y}, r.wheel * kWheelPoints);
        break;
    case Kind::keyDown:
        if (r.key == "escape") {
            m_host.command("back");
            break;
        }
        if (!UIKeyboard::shared().isVisible() && (valveKey(r) || (!r.repeat && playKey(r.key))))
            break;
        if (r.key == "backspace")
            UIKeyboard::shared().backspace();
        else if (r.key == "return")
            UIKeyboard::shared().pressReturn();
        break;
    case Kind::keyUp:
        valveKey(r);
        break;
    case Kind::text:
        UIKeyboard::shared().typeText(r.text);
        break;
    case Kind::paste:
        UIKeyboard::shared().paste(r.text);
        break;
    case Kind::minimized:
        m_host.command("minimize");
        break;
    case Kind::restored:
        m_host.command("restore");
        break;
    case Kind::quit:
        m_loop.stop();
        break;
    }
}

// A valve key pressed while the instrument shows puts a finger on its
// valve; released, it lifts that finger whatever shows by then.
bool InputRouter::valveKey(const InputRecord& r)
{
    for (const ValveKey& valve : kValveKeys) {
        if (r.key != valve.key)
            continue;
        const bool held = m_valvesHeld.count(valve.key) != 0;
        if (r.kind == InputRecord::Kind::keyUp) {
            if (held) {
                m_valvesHeld.erase(valve.key);
                m_host.sceneTouch(valve.finger, UITouchPhase::Ended, valve.x, valve.y);
            }
            return held;
        }
        if (held)
            return true; // the key's repeats
        if (!session || PSLController::getInstance().getMode() != PSLController::kPlayMode)
            return false;
        m_valvesHeld.insert(valve.key);
        m_host.sceneTouch(valve.finger, UITouchPhase::Began, valve.x, valve.y);
        return true;
    }
    return false;
}

bool InputRouter::playKey(const std::string& key)
{
    if (!session)
        return false;
    if (key == "t") {
        // Without a microphone touch mode stays on, and the session says why.
        const bool on = session->prefs().touchMode == 0;
        session->command("touchmode", on ? "on" : "off");
        if ((session->prefs().touchMode != 0) == on)
            session->showNotice(on ? "Touch Mode on: a finger on the strip sounds the horn."
                                   : "Touch Mode off: blow into the microphone to sound the horn.");
        return true;
    }
    if (key == "p") {
        // While a song file is being read the preview waits for it: the
        // player is told so.
        if (session->songBeingRead())
            session->showNotice("The song is still being read: its preview starts once it has been.");
        session->command("preview", ""); // a refusal says why on standard error
        return true;
    }
    if (key == "f")
        return session->command("freeplay", "");
    return false;
}
