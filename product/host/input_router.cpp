// Input records to the host, the screens, the session and the keyboard.
#include "input_router.h"

#include "PSLPrefs.h"
#include "UIKeyboard.h"
#include "app_session.h"
#include "host.h"

#include <cstdio>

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
    case Kind::keyDown:
        if (r.key == "escape") {
            m_host.command("back");
            break;
        }
        if (!UIKeyboard::shared().isVisible() && !r.repeat && playKey(r.key))
            break;
        if (r.key == "backspace")
            UIKeyboard::shared().backspace();
        else if (r.key == "return")
            UIKeyboard::shared().pressReturn();
        break;
    case Kind::keyUp:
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

bool InputRouter::playKey(const std::string& key)
{
    if (!session)
        return false;
    if (key == "t") {
        const bool on = session->prefs().touchMode == 0;
        session->command("touchmode", on ? "on" : "off");
        std::printf("touch mode %s\n", on ? "on" : "off");
        return true;
    }
    if (key == "p") {
        session->command("preview", ""); // a refusal says why on standard error
        return true;
    }
    if (key == "f")
        return session->command("freeplay", "");
    return false;
}
