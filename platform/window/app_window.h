// The application's window: SDL with an OpenGL ES 1.1 context made through
// EGL, 320 x 480 points at a whole scale (pixels stay sharp), its drawing
// target and its input; turned, 480 x 320 points showing the screens that
// are laid out in landscape upright.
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
    // scale 0: the largest whole factor at which the window fits the
    // display (see wholeScaleToFit); a larger scale than that is lowered
    // to it (scale() tells the one taken).
    static std::unique_ptr<AppWindow> open(int scale, std::string& error);
    ~AppWindow(); // closes the window and SDL
    AppWindow(const AppWindow&) = delete;
    AppWindow& operator=(const AppWindow&) = delete;

    GLTarget& target() { return *m_target; }
    const WindowView& view() const { return m_view; }
    int scale() const { return int(m_view.scale); }
    // Landscape (turned) or portrait, about the same center; the frames
    // follow from the next one on, and so do the input records.
    void setTurned(bool turned);
    // Ends the run the way closing the window does (a quit event).
    static void requestQuit();

private:
    AppWindow() = default;

    SDL_Window* m_window = nullptr;
    std::unique_ptr<GLTarget> m_target;
    WindowView m_view;
    bool m_sdlUp = false;
};

// The largest whole factor (at least 1) at which a 320 x 480 point window
// fits a display area of this many pixels.
int wholeScaleToFit(int width, int height);

