// SDL events to input records.
#include "sdl_input.h"

#include <SDL2/SDL.h>

namespace {

constexpr int kMouseFinger = 0;
constexpr int kFirstScreenFinger = 100; // the touch screen's fingers, apart from the mouse's
constexpr double kScreenPoints[2] = {320, 480};

// A point of the window (in points, from its top left corner) on the
// portrait screen: a turned window shows the screen's right edge along its
// top.
InputRecord onScreen(InputRecord r, const WindowView& view)
{
    if (view.turned) {
        const double x = r.x, y = r.y;
        r.x = kScreenPoints[0] - y;
        r.y = x;
    }
    return r;
}

// The names the application knows keys by; an empty name for the others.
std::string keyName(SDL_Keycode key)
{
    if (key >= SDLK_a && key <= SDLK_z)
        return std::string(1, char('a' + (key - SDLK_a)));
    if (key >= SDLK_0 && key <= SDLK_9)
        return std::string(1, char('0' + (key - SDLK_0)));
    switch (key) {
    case SDLK_ESCAPE:
        return "escape";
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return "return";
    case SDLK_BACKSPACE:
        return "backspace";
    default:
        return "";
    }
}

std::optional<InputRecord> keyRecord(const SDL_KeyboardEvent& key)
{
    using Kind = InputRecord::Kind;
    const bool down = key.type == SDL_KEYDOWN;
    if (down && key.keysym.sym == SDLK_v && (key.keysym.mod & KMOD_CTRL)) {
        std::string text;
        if (char* clipboard = SDL_GetClipboardText()) {
            text = clipboard;
            SDL_free(clipboard);
        }
        return InputRecord::withText(Kind::paste, text);
    }
    std::string name = keyName(key.keysym.sym);
    if (name.empty())
        return std::nullopt;
    return InputRecord::keyNamed(down ? Kind::keyDown : Kind::keyUp, name, key.repeat != 0);
}

} // namespace

std::optional<InputRecord> inputRecordFor(const SDL_Event& e, const WindowView& view)
{
    using Kind = InputRecord::Kind;
    const double scale = view.scale > 0 ? view.scale : 1;
    // The window's size in points, landscape when turned.
    const double wide = kScreenPoints[view.turned ? 1 : 0], high = kScreenPoints[view.turned ? 0 : 1];
    switch (e.type) {
    case SDL_QUIT:
        return InputRecord::of(Kind::quit);
    case SDL_WINDOWEVENT:
        // The window manager's close request ends the run by itself, whether
        // or not SDL also reports a quit for it.
        if (e.window.event == SDL_WINDOWEVENT_CLOSE)
            return InputRecord::of(Kind::quit);
        if (e.window.event == SDL_WINDOWEVENT_MINIMIZED)
            return InputRecord::of(Kind::minimized);
        if (e.window.event == SDL_WINDOWEVENT_RESTORED)
            return InputRecord::of(Kind::restored);
        return std::nullopt;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT)
            return std::nullopt;
        return onScreen(InputRecord::fingerAt(e.type == SDL_MOUSEBUTTONDOWN ? Kind::fingerDown : Kind::fingerUp,
                                              kMouseFinger, e.button.x / scale, e.button.y / scale),
                        view);
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID || !(e.motion.state & SDL_BUTTON_LMASK))
            return std::nullopt;
        return onScreen(InputRecord::fingerAt(Kind::fingerMove, kMouseFinger, e.motion.x / scale, e.motion.y / scale),
                        view);
    case SDL_MOUSEWHEEL: {
        if (e.wheel.which == SDL_TOUCH_MOUSEID || e.wheel.preciseY == 0)
            return std::nullopt;
        const double notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.preciseY : e.wheel.preciseY;
        return onScreen(InputRecord::wheelAt(e.wheel.mouseX / scale, e.wheel.mouseY / scale, notches), view);
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        const Kind kind = e.type == SDL_FINGERDOWN ? Kind::fingerDown
                          : e.type == SDL_FINGERUP ? Kind::fingerUp
                                                   : Kind::fingerMove;
        // Touch positions come as fractions of the window.
        return onScreen(InputRecord::fingerAt(kind, kFirstScreenFinger + int(e.tfinger.fingerId % 1000),
                                              e.tfinger.x * wide, e.tfinger.y * high),
                        view);
    }
    case SDL_TEXTINPUT:
        return InputRecord::withText(Kind::text, e.text.text);
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return keyRecord(e.key);
    default:
        return std::nullopt;
    }
}

void pollInputRecords(const WindowView& view, const std::function<void(const InputRecord&)>& handle)
{
    SDL_Event e;
    while (SDL_PollEvent(&e))
        if (std::optional<InputRecord> record = inputRecordFor(e, view))
            handle(*record);
}

void setTextInput(bool on)
{
    if (on)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}
