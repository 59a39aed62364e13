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

// Gives frames a framebuffer object to be drawn in, either with no window at all or behind an SDL
// window. A factory builds the target and runs its `create`, which makes the context, loads the
// extension's calls and checks the framebuffer; a failed step drops the target, so the destructors
// must cope with a half-made one. After that `bind` comes before a frame and `present` ends it.
// `readPixels` gets the rows bottom first, as OpenGL orders them, and turns them over: in a frame
// 3 high, row 0 of the result is row 2 as read.
void GLTarget::readPixels(std::vector<uint8_t>& rgba) const
{
    bindForReading();
    const size_t row = size_t(m_width) * 4;
    std::vector<uint8_t> flipped(row * size_t(m_height));
    // A row of 4-byte pixels is a multiple of 4 long, so this alignment adds no padding and the
    // rows lie exactly `row` bytes apart.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
    rgba.resize(flipped.size());
    for (int y = 0; y < m_height; ++y)
        std::memcpy(&rgba[size_t(y) * row], &flipped[size_t(m_height - 1 - y) * row], row);
}

std::string GLTarget::glVersion()
{
    // Null when no context is current; a string must not be built from that.
    const GLubyte* v = glGetString(GL_VERSION);
    return v ? reinterpret_cast<const char*>(v) : "";
}

namespace {

// Keeps the loaded GL driver in memory until the process ends: unloaded at
// shutdown, the few allocations it never frees could not be told apart from
// ours by the leak checker of the sanitizer builds.
void pinDriverLibraries()
{
    // Finds only what is loaded already, so both targets call this once their context exists and
    // has brought the driver in.
    dl_iterate_phdr(
        [](struct dl_phdr_info* info, size_t, void*) {
            // RTLD_NOLOAD loads nothing new, it only reaches the library in memory; RTLD_NODELETE
            // then marks it to stay. The handle is not needed afterwards.
            if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            // Any other value would end the walk at this library.
            return 0;
        },
        nullptr);
}

// OpenGL ES 1.1 reaches framebuffer objects through an extension's calls.
struct FramebufferCalls {
    // All null until `load` fills them, so no call may be made through this struct before `load`
    // has returned true.
    PFNGLGENFRAMEBUFFERSOESPROC genFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFEROESPROC bindFramebuffer = nullptr;
    PFNGLDELETEFRAMEBUFFERSOESPROC deleteFramebuffers = nullptr;
    PFNGLGENRENDERBUFFERSOESPROC genRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFEROESPROC bindRenderbuffer = nullptr;
    PFNGLDELETERENDERBUFFERSOESPROC deleteRenderbuffers = nullptr;
    PFNGLRENDERBUFFERSTORAGEOESPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFEROESPROC framebufferRenderbuffer = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DOESPROC framebufferTexture2D = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSOESPROC checkFramebufferStatus = nullptr;

    // False when a call is missing.
    template <class GetProc>
    bool load(GetProc get)
    {
        // `get` is EGL's lookup for the headless target and SDL's for the window. One returns a
        // function pointer and the other a plain pointer; the casts accept both.
        genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSOESPROC>(get("glGenFramebuffersOES"));
        bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFEROESPROC>(get("glBindFramebufferOES"));
        deleteFramebuffers = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSOESPROC>(get("glDeleteFramebuffersOES"));
        genRenderbuffers = reinterpret_cast<PFNGLGENRENDERBUFFERSOESPROC>(get("glGenRenderbuffersOES"));
        bindRenderbuffer = reinterpret_cast<PFNGLBINDRENDERBUFFEROESPROC>(get("glBindRenderbufferOES"));
        deleteRenderbuffers = reinterpret_cast<PFNGLDELETERENDERBUFFERSOESPROC>(get("glDeleteRenderbuffersOES"));
        renderbufferStorage = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEOESPROC>(get("glRenderbufferStorageOES"));
        framebufferRenderbuffer =
            reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFEROESPROC>(get("glFramebufferRenderbufferOES"));
        framebufferTexture2D = reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DOESPROC>(get("glFramebufferTexture2DOES"));
        checkFramebufferStatus =
            reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSOESPROC>(get("glCheckFramebufferStatusOES"));
        return genFramebuffers && bindFramebuffer && deleteFramebuffers && genRenderbuffers && bindRenderbuffer &&
               deleteRenderbuffers && renderbufferStorage && framebufferRenderbuffer && framebufferTexture2D &&
               checkFramebufferStatus;
    }

    // The bound framebuffer's completeness; false with the status in error.
    bool complete(std::string& error) const
    {
        // Judges whichever framebuffer is bound, so `create` asks last, with its own still bound.
        // The status is given in hexadecimal: a framebuffer with nothing attached reads 8cd7.
        const GLenum status = checkFramebufferStatus(GL_FRAMEBUFFER_OES);
        if (status == GL_FRAMEBUFFER_COMPLETE_OES)
            return true;
        char text[64];
        std::snprintf(text, sizeof text, "failed to make complete framebuffer object %x", status);
        error = text;
        return false;
    }
};

// Renders with no surface of any kind: colour and depth are two renderbuffers of the frame's exact
// size, and the context is made current without a window or pbuffer.
class HeadlessTarget final : public GLTarget {
public:
    // Undoes whatever `create` reached. A nonzero framebuffer name means that the calls were
    // loaded, so they can be used here. The deletions go through the current context, which must
    // still be this target's; only then is it released and destroyed, and the display closed last.
    ~HeadlessTarget() override
    {
        if (m_display != EGL_NO_DISPLAY) {
            if (m_framebuffer) {
                m_fb.deleteFramebuffers(1, &m_framebuffer);
                m_fb.deleteRenderbuffers(2, m_renderbuffers);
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
        // This lookup works before any display is open, which is needed here since its result is
        // what opens one.
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay)
            return fail(error, "EGL has no eglGetPlatformDisplayEXT");
        m_display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (m_display == EGL_NO_DISPLAY || !eglInitialize(m_display, &major, &minor))
            return fail(error, "cannot open the surfaceless EGL display");
        // The bound API decides what kind of context eglCreateContext makes, so this comes before
        // it.
        if (!eglBindAPI(EGL_OPENGL_ES_API))
            return fail(error, "EGL has no OpenGL ES");
        const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        // eglChooseConfig also succeeds when nothing matches and then leaves 0 here, so both its
        // answer and the count are looked at.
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
        if (!m_fb.load([](const char* name) { return eglGetProcAddress(name); }))
            return fail(error, "OpenGL ES has no framebuffer objects");
        m_fb.genFramebuffers(1, &m_framebuffer);
        m_fb.bindFramebuffer(GL_FRAMEBUFFER_OES, m_framebuffer);
        m_fb.genRenderbuffers(2, m_renderbuffers);
        m_fb.bindRenderbuffer(GL_RENDERBUFFER_OES, m_renderbuffers[0]);
        m_fb.renderbufferStorage(GL_RENDERBUFFER_OES, GL_RGBA8_OES, width, height);
        m_fb.framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                     m_renderbuffers[0]);
        // Taking over the binding point does not detach the colour buffer: the framebuffer holds
        // its attachments by name.
        m_fb.bindRenderbuffer(GL_RENDERBUFFER_OES, m_renderbuffers[1]);
        m_fb.renderbufferStorage(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, width, height);
        m_fb.framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES,
                                     m_renderbuffers[1]);
        return m_fb.complete(error);
    }

    // Leaves the context alone, unlike the window's `bind`: it relies on the one `create` made
    // current.
    void bind() override
    {
        m_fb.bindFramebuffer(GL_FRAMEBUFFER_OES, m_framebuffer);
        glViewport(0, 0, m_width, m_height);
    }
    // There is nothing to swap; waiting for the drawing to finish is all that ends a frame here.
    void present() override { glFinish(); }

private:
    static bool fail(std::string& error, const char* why)
    {
        error = why;
        return false;
    }

    // While this holds EGL_NO_DISPLAY the destructor has nothing to undo.
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
    GLuint m_framebuffer = 0;
    GLuint m_renderbuffers[2] = {0, 0};
    FramebufferCalls m_fb;
};

// The smallest power of two not below `n`: 320 gives 512, 256 stays 256, and 1 or less gives 1.
int nextPowerOfTwo(int n)
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// Frames are drawn into a framebuffer of their own (a texture, so that the
// window can show them), then drawn once more, whole, into the window:
// upright, or turned a quarter to the left. Pixels stay pixels (nearest
// texels, the window's size a whole multiple of the frame's points).
class WindowTarget final : public GLTarget {
public:
    // Makes its own context current first, since the deletions would otherwise act on whichever
    // one is. The window is borrowed and is not destroyed here, but it must still exist at this
    // point.
    ~WindowTarget() override
    {
        if (m_context) {
            SDL_GL_MakeCurrent(m_window, m_context);
            if (m_framebuffer) {
                m_fb.deleteFramebuffers(1, &m_framebuffer);
                m_fb.deleteRenderbuffers(1, &m_depth);
                glDeleteTextures(1, &m_texture);
            }
            SDL_GL_DeleteContext(m_context);
        }
    }

    bool create(SDL_Window* window, int width, int height, std::string& error)
    {
        m_window = window;
        m_width = width;
        m_height = height;
        // SDL makes the new context current too, so the calls below already act on it.
        m_context = SDL_GL_CreateContext(window);
        if (!m_context) {
            error = std::string("cannot create an OpenGL ES 1.1 context: ") + SDL_GetError();
            return false;
        }
        pinDriverLibraries();
        SDL_GL_SetSwapInterval(0); // the 30 Hz timer paces the frames
        if (!m_fb.load([](const char* name) { return SDL_GL_GetProcAddress(name); })) {
            error = "OpenGL ES has no framebuffer objects";
            return false;
        }
        // OpenGL ES 1.1 textures have sides of powers of two: the frame
        // takes the lower left corner of one.
        m_textureWidth = nextPowerOfTwo(width);
        m_textureHeight = nextPowerOfTwo(height);
        glGenTextures(1, &m_texture);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, m_textureWidth, m_textureHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        // The default minifying filter expects mipmaps; without any, the texture would count as
        // incomplete and would not be shown.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Frames are drawn into this texture, so it must not stay bound as one they could read
        // from at the same time.
        glBindTexture(GL_TEXTURE_2D, 0);
        m_fb.genFramebuffers(1, &m_framebuffer);
        m_fb.bindFramebuffer(GL_FRAMEBUFFER_OES, m_framebuffer);
        m_fb.framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, m_texture, 0);
        m_fb.genRenderbuffers(1, &m_depth);
        m_fb.bindRenderbuffer(GL_RENDERBUFFER_OES, m_depth);
        // As large as the texture, not the frame: the extension wants all attachments of a
        // framebuffer to have the same size.
        m_fb.renderbufferStorage(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, m_textureWidth, m_textureHeight);
        m_fb.framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, m_depth);
        return m_fb.complete(error);
    }

    void bind() override
    {
        SDL_GL_MakeCurrent(m_window, m_context);
        m_fb.bindFramebuffer(GL_FRAMEBUFFER_OES, m_framebuffer);
        // Confines drawing to the frame's corner of the texture. glClear does not heed the
        // viewport and covers the whole texture.
        glViewport(0, 0, m_width, m_height);
    }

    // Copies the finished frame to the window and swaps. It needs the context that `bind` made
    // current.
    void present() override
    {
        m_fb.bindFramebuffer(GL_FRAMEBUFFER_OES, 0);
        int width = 0, height = 0;
        // Asked at every frame and in pixels, so a resized window or a dense display is followed.
        SDL_GL_GetDrawableSize(m_window, &width, &height);
        glViewport(0, 0, width, height);
        drawFrameTexture();
        SDL_GL_SwapWindow(m_window);
        // What is drawn or read next goes to the frame again, not to the window. The viewport
        // keeps the window's size until the next `bind`.
        m_fb.bindFramebuffer(GL_FRAMEBUFFER_OES, m_framebuffer);
    }

    // Takes effect at the next `present`. The frame in the texture stays upright, and so does what
    // `readPixels` returns.
    void setTurned(bool turned) override { m_turned = turned; }

protected:
    // The framebuffer holds the frame before it is scaled or turned, so a reading has the frame's
    // own size whatever the window's.
    void bindForReading() const override { m_fb.bindFramebuffer(GL_FRAMEBUFFER_OES, m_framebuffer); }

private:
    // The frame's texture over the whole window, leaving the state the
    // frames rely on as it was.
    void drawFrameTexture()
    {
        // Asked of OpenGL each time, so frames may change any of this freely. The clear colour,
        // the matrix mode and the array pointers are not put back: a frame has to set those
        // itself.
        const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST), blend = glIsEnabled(GL_BLEND),
                        lighting = glIsEnabled(GL_LIGHTING), cull = glIsEnabled(GL_CULL_FACE),
                        texture2D = glIsEnabled(GL_TEXTURE_2D), vertexArray = glIsEnabled(GL_VERTEX_ARRAY),
                        coordArray = glIsEnabled(GL_TEXTURE_COORD_ARRAY), colorArray = glIsEnabled(GL_COLOR_ARRAY);
        GLint boundTexture = 0, envMode = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
        GLfloat color[4];
        glGetFloatv(GL_CURRENT_COLOR, color);

        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        // OpenGL ES promises only two levels on the projection stack, so a frame must have popped
        // its own before `present`.
        glPushMatrix();
        glLoadIdentity();
        // Makes the window a unit square: (0, 0) is its lower left corner and (1, 1) its upper
        // right, whatever its size in pixels.
        glOrthof(0, 1, 0, 1, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_LIGHTING);
        glDisable(GL_CULL_FACE);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glColor4f(1, 1, 1, 1);
        // The share of the texture the frame fills: 320 by 480 points in a 512 by 512 texture give
        // u = 0.625 and v = 0.9375. Going up to 1 would show the unused rest.
        const GLfloat u = GLfloat(m_width) / GLfloat(m_textureWidth);
        const GLfloat v = GLfloat(m_height) / GLfloat(m_textureHeight);
        // The window's corners, lower left first, then lower right, upper
        // left, upper right; each takes the frame's texel it shows. Turned,
        // the window's left edge shows the frame's top row and its bottom
        // edge the frame's left column.
        const GLfloat corners[] = {0, 0, 1, 0, 0, 1, 1, 1};
        const GLfloat upright[] = {0, 0, u, 0, 0, v, u, v};
        // Pairs in the order of `corners`: the window's lower left takes (0, v), the frame's upper
        // left, and its lower right takes (0, 0), the frame's lower left. A 320 by 480 frame thus
        // suits a window shaped 480 by 320.
        const GLfloat turned[] = {0, v, 0, 0, u, v, u, 0};
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        // Left on, it would be read for these four corners too, through whatever pointer the frame
        // set last.
        glDisableClientState(GL_COLOR_ARRAY);
        glVertexPointer(2, GL_FLOAT, 0, corners);
        glTexCoordPointer(2, GL_FLOAT, 0, m_turned ? turned : upright);
        // The strip makes two triangles, of corners 0, 1, 2 and 1, 2, 3, which together cover the
        // window; another corner order would leave a gap.
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

        // Each matrix mode has a stack of its own, so each pop must be made in the mode of its
        // push.
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        auto restore = [](GLenum what, GLboolean on) { on ? glEnable(what) : glDisable(what); };
        restore(GL_DEPTH_TEST, depthTest);
        restore(GL_BLEND, blend);
        restore(GL_LIGHTING, lighting);
        restore(GL_CULL_FACE, cull);
        restore(GL_TEXTURE_2D, texture2D);
        auto restoreArray = [](GLenum what, GLboolean on) {
            on ? glEnableClientState(what) : glDisableClientState(what);
        };
        restoreArray(GL_VERTEX_ARRAY, vertexArray);
        restoreArray(GL_TEXTURE_COORD_ARRAY, coordArray);
        restoreArray(GL_COLOR_ARRAY, colorArray);
        glBindTexture(GL_TEXTURE_2D, GLuint(boundTexture));
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, envMode);
        glColor4f(color[0], color[1], color[2], color[3]);
    }

    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
    FramebufferCalls m_fb;
    // `create` makes all three with no way out in between, so a nonzero `m_framebuffer` tells the
    // destructor that the other two exist as well.
    GLuint m_framebuffer = 0, m_depth = 0, m_texture = 0;
    int m_textureWidth = 0, m_textureHeight = 0;
    bool m_turned = false;
};

} // namespace

// On failure the half-made target is destroyed on return and `error` says why; on success its
// context is current on the calling thread.
std::unique_ptr<GLTarget> makeHeadlessTarget(int width, int height, std::string& error)
{
    auto target = std::make_unique<HeadlessTarget>();
    if (!target->create(width, height, error))
        return nullptr;
    return target;
}

// To be called before SDL's video starts and the window is made, since the driver hints are looked
// at then.
void prepareWindowGL()
{
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
    // With these two, SDL makes no mouse events out of touches nor touches out of mouse events, so
    // one tap is not reported twice.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
}

// `window` must have been created with SDL's OpenGL flag, or no context can be made for it. It
// stays the caller's and has to outlive the target.
std::unique_ptr<GLTarget> makeWindowTarget(SDL_Window* window, int width, int height, std::string& error)
{
    auto target = std::make_unique<WindowTarget>();
    if (!target->create(window, width, height, error))
        return nullptr;
    return target;
}
