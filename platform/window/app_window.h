// The application's window: SDL with an OpenGL ES 1.1 context made through
// EGL, 320 x 480 points at a scale, its drawing target and its input.
#pragma once

#include "gl_target.h"
#include "sdl_input.h"

#include <memory>
#include <string>

struct SDL_Window;

class AppWindow {
public:
    // Null with the reason when no window opens: no display (DISPLAY and
    // WAYLAND_DISPLAY lead to none, and no driver was chosen with
    // SDL_VIDEODRIVER), SDL or the context failing.
    static std::unique_ptr<AppWindow> open(double scale, std::string& error);
    ~AppWindow(); // closes the window and SDL
    AppWindow(const AppWindow&) = delete;
    AppWindow& operator=(const AppWindow&) = delete;

    GLTarget& target() { return *m_target; }
    const WindowView& view() const { return m_view; }
    // Ends the run the way closing the window does (a quit event).
    static void requestQuit();

private:
    AppWindow() = default;

    SDL_Window* m_window = nullptr;
    std::unique_ptr<GLTarget> m_target;
    WindowView m_view;
    bool m_sdlUp = false;
};

// The playback and capture devices SDL lists (the sound device's own check
// comes later).
struct SoundDevices {
    int outputs = 0;
    int inputs = 0;
};
SoundDevices soundDevices();
