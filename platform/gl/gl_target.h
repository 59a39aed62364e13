// Where a frame is drawn with OpenGL ES 1.1: an offscreen framebuffer of a
// surfaceless EGL context (headless), or one in an SDL2 window's context
// (which SDL makes through EGL) that the window shows, turned or not.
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
    // The last frame as drawn (width x height), RGBA bytes, top row first.
    void readPixels(std::vector<uint8_t>& rgba) const;
    static std::string glVersion();
    // A window shows the frame turned a quarter to the left, landscape:
    // the drawing's right edge along the window's top (the phone turned on
    // its side for the screens laid out in landscape). Offscreen targets
    // have nothing to turn.
    virtual void setTurned(bool) {}

protected:
    // Makes the drawing's framebuffer the one read.
    virtual void bindForReading() const {}
    int m_width = 0, m_height = 0;
};

// Null (with the reason in error) when EGL or the framebuffer cannot be made.
std::unique_ptr<GLTarget> makeHeadlessTarget(int width, int height, std::string& error);
// The window must have been created with SDL_WINDOW_OPENGL after the GL
// attributes were set (see prepareWindowGL). Frames of width x height are
// drawn offscreen, then shown filling the window, upright or turned.
std::unique_ptr<GLTarget> makeWindowTarget(SDL_Window* window, int width, int height, std::string& error);
// Asks SDL for an OpenGL ES 1.1 context made through EGL; call before SDL_Init.
void prepareWindowGL();
