// The host's frame loop, the view-tree overlay and the routing of fingers.
#include "host.h"

#include "PSLAppDelegate.h"
#include "UIWindow.h"

#include <GLES/gl.h>
#include <algorithm>

namespace {

int nextPowerOfTwo(int n)
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

} // namespace

PetalHost::PetalHost(RunLoop& loop, GLTarget& target, UIWindow& window, HostScene& scene, double scale)
    : m_loop(loop), m_target(target), m_window(window), m_scene(scene), m_renderer(kPoints[0], kPoints[1], scale),
      m_step(m_mediaClock)
{
}

PetalHost::~PetalHost()
{
    stopAnimation();
    if (m_texture)
        glDeleteTextures(1, &m_texture);
}

void PetalHost::startAnimation()
{
    if (!m_timer)
        m_timer = m_loop.scheduleTimer(kFrameInterval, true, [this] { drawView(); });
}

void PetalHost::stopAnimation()
{
    if (m_timer)
        m_loop.invalidate(m_timer);
    m_timer = 0;
}

void PetalHost::drawView()
{
    m_target.bind();
    // The step is the media time since the last update; 1/30 s on the first
    // frame and after a stall of more than a second. While the application
    // is not animating the scene is drawn as it stands.
    if (getAppDelegate()->isAnimating())
        m_scene.update(m_step.next());
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    m_scene.render();
    drawOverlay();
    m_target.present();
    ++m_frames;
    if (onFrame)
        onFrame(m_frames);
}

void PetalHost::drawOverlay()
{
    m_renderer.render(m_window, m_loop.now());
    const int w = m_renderer.pixelWidth(), h = m_renderer.pixelHeight();
    if (!m_texture) {
        glGenTextures(1, &m_texture);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        m_textureWidth = nextPowerOfTwo(w);
        m_textureHeight = nextPowerOfTwo(h);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, m_textureWidth, m_textureHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        m_overlay.valid = false;
    }
    glBindTexture(GL_TEXTURE_2D, m_texture);
    // Transparent pixels leave the scene as it is. When a pixel of the
    // overlay is a pixel of the target (scale 1), the quad covers only the
    // rows that show something; otherwise all of them, so that every
    // sample falls where it always did. Nothing is drawn when nothing shows
    // (the state is set all the same: the next frame starts from it).
    const bool changed = m_overlay.update(m_renderer.surface());
    const bool rowsOnly = m_renderer.scale() == 1 && m_target.width() == kPoints[0] && m_target.height() == kPoints[1];
    const int top = rowsOnly ? m_overlay.top : 0, bottom = rowsOnly ? m_overlay.bottom : h;
    // The texture is sent again only when the drawing changed.
    if (changed && !m_overlay.empty()) {
        m_renderer.copyRGBA(m_rgba);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, top, w, bottom - top, GL_RGBA, GL_UNSIGNED_BYTE,
                        m_rgba.data() + size_t(top) * size_t(w) * 4);
    }

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrthof(0, float(kPoints[0]), float(kPoints[1]), 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    if (!m_overlay.opaque) // an opaque overlay's pixels replace the scene's
        glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); // the overlay is premultiplied
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1, 1, 1, 1);
    const float u = float(w) / float(m_textureWidth);
    const float vTop = float(top) / float(m_textureHeight), vBottom = float(bottom) / float(m_textureHeight);
    const float W = float(kPoints[0]);
    const float yTop = rowsOnly ? float(top) : 0, yBottom = rowsOnly ? float(bottom) : float(kPoints[1]);
    const GLfloat vertices[] = {0, yTop, W, yTop, 0, yBottom, W, yBottom};
    const GLfloat coords[] = {0, vTop, u, vTop, 0, vBottom, u, vBottom};
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, coords);
    if (!m_overlay.empty())
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void PetalHost::touch(int finger, UITouchPhase phase, double x, double y)
{
    changeFinger(finger, phase, x, y, false);
}

void PetalHost::sceneTouch(int finger, UITouchPhase phase, double x, double y)
{
    changeFinger(finger, phase, x, y, true);
}

void PetalHost::changeFinger(int finger, UITouchPhase phase, double x, double y, bool sceneOnly)
{
    // The record and the views belong to the loop's thread, which also draws:
    // a finger reported elsewhere waits there until the frame is done.
    if (!m_loop.isLoopThread()) {
        m_loop.post([this, finger, phase, x, y, sceneOnly] { changeFinger(finger, phase, x, y, sceneOnly); });
        return;
    }
    x = std::clamp(x, 0.0, double(kPoints[0]));
    y = std::clamp(y, 0.0, double(kPoints[1]));
    auto found = m_fingers.find(finger);
    if (phase == UITouchPhase::Began) {
        if (found != m_fingers.end())
            changeFinger(finger, UITouchPhase::Cancelled, x, y, sceneOnly);
        bool toView = !sceneOnly && m_window.sendTouch(finger, phase, {x, y}, m_loop.now()) != nullptr;
        if (!toView && sceneFingers() >= CurrentTouches::kMaxTouches)
            return; // a sixth finger on the scene is ignored
        m_fingers[finger] = {toView, x, y, m_nextOrder++};
        if (!toView)
            rebuildTouchRecord();
        return;
    }
    if (found == m_fingers.end())
        return;
    Finger& f = found->second;
    f.x = x;
    f.y = y;
    const bool toView = f.toView;
    const bool over = phase == UITouchPhase::Ended || phase == UITouchPhase::Cancelled;
    if (over)
        m_fingers.erase(found);
    if (toView)
        m_window.sendTouch(finger, phase, {x, y}, m_loop.now());
    else
        rebuildTouchRecord();
}

int PetalHost::sceneFingers() const
{
    int n = 0;
    for (auto& [id, f] : m_fingers)
        n += f.toView ? 0 : 1;
    return n;
}

// The record holds every scene finger still down, in the order they landed.
void PetalHost::rebuildTouchRecord()
{
    std::vector<const Finger*> down;
    for (auto& [id, f] : m_fingers)
        if (!f.toView)
            down.push_back(&f);
    std::sort(down.begin(), down.end(), [](auto* a, auto* b) { return a->order < b->order; });
    currentTouches.clear();
    for (auto* f : down)
        currentTouches.add(float(f->x), float(f->y));
    m_scene.touchEvent(currentTouches);
}
