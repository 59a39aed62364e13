// Where a frame is drawn with OpenGL ES 1.1: an offscreen framebuffer of a
// surfaceless EGL context (headless), or an SDL2 window whose context SDL
// makes through EGL.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;

class GLTarget {
public:
    virtual ~GLTarget() = default;
    int width() const { return m_width; }
    int height() const { return m_height; }
    // Binds the target for drawing and sets the viewport.
    virtual void bind() = 0;
    // Shows the frame (window) or finishes it (offscreen).
    virtual void present() = 0;
    // The last frame as RGBA bytes, top row first.
    void readPixels(std::vector<uint8_t>& rgba) const;
    static std::string glVersion();

protected:
    int m_width = 0, m_height = 0;
};

// Null (with the reason in error) when EGL or the framebuffer cannot be made.
std::unique_ptr<GLTarget> makeHeadlessTarget(int width, int height, std::string& error);
// The window must have been created with SDL_WINDOW_OPENGL after the GL
// attributes were set (see prepareWindowGL).
std::unique_ptr<GLTarget> makeWindowTarget(SDL_Window* window, std::string& error);
// Asks SDL for an OpenGL ES 1.1 context made through EGL; call before SDL_Init.
void prepareWindowGL();
