// OpenGL ES 1.1 targets: EGL surfaceless with a framebuffer object, and the
// SDL2 window.
#include "gl_target.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <SDL2/SDL.h>
#include <cstring>
#include <dlfcn.h>
#include <link.h>

void GLTarget::readPixels(std::vector<uint8_t>& rgba) const
{
    const size_t row = size_t(m_width) * 4;
    std::vector<uint8_t> flipped(row * size_t(m_height));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
    rgba.resize(flipped.size());
    for (int y = 0; y < m_height; ++y)
        std::memcpy(&rgba[size_t(y) * row], &flipped[size_t(m_height - 1 - y) * row], row);
}

std::string GLTarget::glVersion()
{
    const GLubyte* v = glGetString(GL_VERSION);
    return v ? reinterpret_cast<const char*>(v) : "";
}

namespace {

// Keeps the loaded GL driver in memory until the process ends: unloaded at
// shutdown, the few allocations it never frees could not be told apart from
// ours by the leak checker of the sanitizer builds.
void pinDriverLibraries()
{
    dl_iterate_phdr(
        [](struct dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

class HeadlessTarget final : public GLTarget {
public:
    ~HeadlessTarget() override
    {
        if (m_display != EGL_NO_DISPLAY) {
            if (m_framebuffer) {
                m_deleteFramebuffers(1, &m_framebuffer);
                m_deleteRenderbuffers(2, m_renderbuffers);
            }
            eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (m_context != EGL_NO_CONTEXT)
                eglDestroyContext(m_display, m_context);
            eglTerminate(m_display);
        }
    }

    bool create(int width, int height, std::string& error)
    {
        m_width = width;
        m_height = height;
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay)
            return fail(error, "EGL has no eglGetPlatformDisplayEXT");
        m_display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (m_display == EGL_NO_DISPLAY || !eglInitialize(m_display, &major, &minor))
            return fail(error, "cannot open the surfaceless EGL display");
        if (!eglBindAPI(EGL_OPENGL_ES_API))
            return fail(error, "EGL has no OpenGL ES");
        const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        // Surfaceless displays may offer no configuration with the ES 1
        // bit; a context without one renders into framebuffer objects alike.
        if (!eglChooseConfig(m_display, configAttributes, &config, 1, &count) || count < 1)
            config = EGL_NO_CONFIG_KHR;
        const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
        m_context = eglCreateContext(m_display, config, EGL_NO_CONTEXT, contextAttributes);
        if (m_context == EGL_NO_CONTEXT)
            return fail(error, "cannot create an OpenGL ES 1.1 context");
        if (!eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context))
            return fail(error, "cannot make the surfaceless context current");
        pinDriverLibraries();
        m_genFramebuffers = load<PFNGLGENFRAMEBUFFERSOESPROC>("glGenFramebuffersOES");
        m_bindFramebuffer = load<PFNGLBINDFRAMEBUFFEROESPROC>("glBindFramebufferOES");
        m_deleteFramebuffers = load<PFNGLDELETEFRAMEBUFFERSOESPROC>("glDeleteFramebuffersOES");
        m_genRenderbuffers = load<PFNGLGENRENDERBUFFERSOESPROC>("glGenRenderbuffersOES");
        m_bindRenderbuffer = load<PFNGLBINDRENDERBUFFEROESPROC>("glBindRenderbufferOES");
        m_deleteRenderbuffers = load<PFNGLDELETERENDERBUFFERSOESPROC>("glDeleteRenderbuffersOES");
        m_renderbufferStorage = load<PFNGLRENDERBUFFERSTORAGEOESPROC>("glRenderbufferStorageOES");
        m_framebufferRenderbuffer = load<PFNGLFRAMEBUFFERRENDERBUFFEROESPROC>("glFramebufferRenderbufferOES");
        m_checkFramebufferStatus = load<PFNGLCHECKFRAMEBUFFERSTATUSOESPROC>("glCheckFramebufferStatusOES");
        if (!m_genFramebuffers || !m_bindFramebuffer || !m_deleteFramebuffers || !m_genRenderbuffers ||
            !m_bindRenderbuffer || !m_deleteRenderbuffers || !m_renderbufferStorage || !m_framebufferRenderbuffer ||
            !m_checkFramebufferStatus)
            return fail(error, "OpenGL ES has no framebuffer objects");
        m_genFramebuffers(1, &m_framebuffer);
        m_bindFramebuffer(GL_FRAMEBUFFER_OES, m_framebuffer);
        m_genRenderbuffers(2, m_renderbuffers);
        m_bindRenderbuffer(GL_RENDERBUFFER_OES, m_renderbuffers[0]);
        m_renderbufferStorage(GL_RENDERBUFFER_OES, GL_RGBA8_OES, width, height);
        m_framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, m_renderbuffers[0]);
        m_bindRenderbuffer(GL_RENDERBUFFER_OES, m_renderbuffers[1]);
        m_renderbufferStorage(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, width, height);
        m_framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, m_renderbuffers[1]);
        GLenum status = m_checkFramebufferStatus(GL_FRAMEBUFFER_OES);
        if (status != GL_FRAMEBUFFER_COMPLETE_OES) {
            char text[64];
            std::snprintf(text, sizeof text, "failed to make complete framebuffer object %x", status);
            return fail(error, text);
        }
        return true;
    }

    void bind() override
    {
        m_bindFramebuffer(GL_FRAMEBUFFER_OES, m_framebuffer);
        glViewport(0, 0, m_width, m_height);
    }
    void present() override { glFinish(); }

private:
    template <class F>
    static F load(const char* name)
    {
        return reinterpret_cast<F>(eglGetProcAddress(name));
    }
    static bool fail(std::string& error, const char* why)
    {
        error = why;
        return false;
    }

    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
    GLuint m_framebuffer = 0;
    GLuint m_renderbuffers[2] = {0, 0};
    PFNGLGENFRAMEBUFFERSOESPROC m_genFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFEROESPROC m_bindFramebuffer = nullptr;
    PFNGLDELETEFRAMEBUFFERSOESPROC m_deleteFramebuffers = nullptr;
    PFNGLGENRENDERBUFFERSOESPROC m_genRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFEROESPROC m_bindRenderbuffer = nullptr;
    PFNGLDELETERENDERBUFFERSOESPROC m_deleteRenderbuffers = nullptr;
    PFNGLRENDERBUFFERSTORAGEOESPROC m_renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFEROESPROC m_framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSOESPROC m_checkFramebufferStatus = nullptr;
};

class WindowTarget final : public GLTarget {
public:
    ~WindowTarget() override
    {
        if (m_context)
            SDL_GL_DeleteContext(m_context);
    }

    bool create(SDL_Window* window, std::string& error)
    {
        m_window = window;
        m_context = SDL_GL_CreateContext(window);
        if (!m_context) {
            error = std::string("cannot create an OpenGL ES 1.1 context: ") + SDL_GetError();
            return false;
        }
        pinDriverLibraries();
        SDL_GL_SetSwapInterval(0); // the 30 Hz timer paces the frames
        SDL_GL_GetDrawableSize(window, &m_width, &m_height);
        return true;
    }

    void bind() override
    {
        SDL_GL_MakeCurrent(m_window, m_context);
        glViewport(0, 0, m_width, m_height);
    }
    void present() override { SDL_GL_SwapWindow(m_window); }

private:
    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
};

} // namespace

std::unique_ptr<GLTarget> makeHeadlessTarget(int width, int height, std::string& error)
{
    auto target = std::make_unique<HeadlessTarget>();
    if (!target->create(width, height, error))
        return nullptr;
    return target;
}

void prepareWindowGL()
{
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
}

std::unique_ptr<GLTarget> makeWindowTarget(SDL_Window* window, std::string& error)
{
    auto target = std::make_unique<WindowTarget>();
    if (!target->create(window, error))
        return nullptr;
    return target;
}
