// Opening and closing the application's SDL window.
#include "app_window.h"

#include "sdl_subsystems.h"

#include <SDL2/SDL.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Opens the window in stages: environment check, SDL, scale, window, drawing target. A failure at
// a later stage drops the partly built AppWindow, and its destructor undoes just the stages that
// m_sdlUp, m_window and m_target record. The scale kept in m_view then sets the window's size
// again whenever setTurned swaps its sides. SDL is started and shut down under the shared
// subsystems lock.
constexpr int kPoints[2] = {320, 480};

// A variable set to an empty value counts as not set.
bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

const char* const kNoDisplay = "no display to open a window on (DISPLAY and WAYLAND_DISPLAY lead to none); "
                               "use --headless to play without a window";

// Without a display SDL would fall back to a window nobody sees; a driver
// the user chose is taken as it is.
bool invisibleVideoDriver()
{
    // SDL names a driver only once its video part runs, so this is asked after SDL_Init.
    const char* driver = SDL_GetCurrentVideoDriver();
    return !isSet("SDL_VIDEODRIVER") && driver &&
           (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

} // namespace

int wholeScaleToFit(int width, int height)
{
    // 1920 x 1080 gives min(6, 2) = 2; a display smaller than the window gives 0, raised to 1.
    return std::max(1, std::min(width / kPoints[0], height / kPoints[1]));
}

std::unique_ptr<AppWindow> AppWindow::open(int scale, std::string& error)
{
    if (!isSet("SDL_VIDEODRIVER") && !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) {
        error = kNoDisplay;
        return nullptr;
    }
    prepareWindowGL();
    // SDL reads this hint while starting, so it must be set before SDL_Init.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); // the application's own end the run
    std::unique_ptr<AppWindow> window(new AppWindow);
    {
        std::lock_guard subsystems(platform::sdl_subsystems_lock());
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            error = std::string("cannot start SDL: ") + SDL_GetError();
            return nullptr;
        }
    }
    // Set only after SDL_Init has succeeded, so that the destructor calls SDL_Quit just when there
    // is something to end.
    window->m_sdlUp = true;
    if (invisibleVideoDriver()) {
        error = kNoDisplay;
        return nullptr;
    }
    // These attributes apply to windows created afterwards, so they come before SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // A chosen scale too large for the display comes down to the largest
    // that fits; without the display's size, the chosen one stands.
    SDL_Rect usable{0, 0, 0, 0};
    const bool displayKnown = SDL_GetDisplayUsableBounds(0, &usable) == 0;
    // With 1920 x 1040 usable, 0 and 5 both become 2, while 1 stays 1.
    if (scale <= 0)
        scale = displayKnown ? wholeScaleToFit(usable.w, usable.h) : 1;
    else if (displayKnown)
        scale = std::min(scale, wholeScaleToFit(usable.w, usable.h));
    window->m_view.scale = scale;
    const int width = kPoints[0] * scale, height = kPoints[1] * scale;
    window->m_window = SDL_CreateWindow("Petal Slidehorn", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                        height, SDL_WINDOW_OPENGL);
    if (!window->m_window) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    window->m_target = makeWindowTarget(window->m_window, width, height, error);
    if (!window->m_target)
        return nullptr;
    // Text comes only while the application's keyboard shows.
    SDL_StopTextInput();
    return window;
}

AppWindow::~AppWindow()
{
    // The target draws on the window and the window belongs to SDL, so they go in that order.
    m_target.reset();
    if (m_window)
        SDL_DestroyWindow(m_window);
    if (m_sdlUp) {
        std::lock_guard subsystems(platform::sdl_subsystems_lock());
        SDL_Quit();
    }
}

void AppWindow::setTurned(bool turned)
{
    if (turned == m_view.turned)
        return;
    m_view.turned = turned;
    m_target->setTurned(turned);
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(m_window, &x, &y);
    SDL_GetWindowSize(m_window, &width, &height);
    const int scale = this->scale();
    const int wide = kPoints[turned ? 1 : 0] * scale, high = kPoints[turned ? 0 : 1] * scale;
    SDL_SetWindowSize(m_window, wide, high);
    // Half the change in size is added to each coordinate to keep the center: at scale 2, 640 x
    // 960 at (500, 50) becomes 960 x 640 at (340, 210). Near the left or top edge the position
    // stops at 0 and the center shifts instead.
    SDL_SetWindowPosition(m_window, std::max(0, x + (width - wide) / 2), std::max(0, y + (height - high) / 2));
}

void AppWindow::requestQuit()
{
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // The event waits in SDL's queue until pollInputRecords hands it on as a quit record, so the
    // run does not end inside this call.
    SDL_PushEvent(&quit);
}
