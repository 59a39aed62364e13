// The view-tree renderer: walks the tree as it is shown at a time and draws
// each kind of view with cairo.
#include "UIRenderer.h"

#include "UIDrawKeyboard.h"
#include "UIDrawViews.h"
#include "UIKeyboard.h"
#include "UIView.h"
#include "UIWindow.h"

#include <bit>
#include <cairo.h>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

// What is drawn over a window's views and under its alert layer.
using BeneathAlerts = std::function<void(cairo_t*)>;

void drawTree(cairo_t* cr, UIView& view, double now, const BeneathAlerts* beneathAlerts = nullptr)
{
    if (view.isHidden())
        return;
    const UIView::Presentation shown = view.presentation(now);
    if (shown.alpha <= 0.001)
        return;
    cairo_save(cr);
    cairo_translate(cr, shown.center.x, shown.center.y);
    const CGAffineTransform& t = shown.transform;
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(cr, &m);
    cairo_translate(cr, -shown.bounds.size.width / 2 - shown.bounds.origin.x,
                    -shown.bounds.size.height / 2 - shown.bounds.origin.y);
    const bool faded = shown.alpha < 0.999;
    if (faded) {
        // A faded view is drawn into a group the size of the clip, then
        // painted with its alpha: a view that draws nothing (an empty image
        // view, say) would only clear and paint the group.
        if (view.subviews().empty() && drawsNothing(view, shown.bounds)) {
            cairo_restore(cr);
            return;
        }
        cairo_push_group(cr);
    }
    if (view.clipsToBounds) {
        cairo_rectangle(cr, shown.bounds.origin.x, shown.bounds.origin.y, shown.bounds.size.width,
                        shown.bounds.size.height);
        cairo_clip(cr);
    }
    drawViewContent(cr, view, shown.bounds);
    auto subviews = view.subviews(); // hold them: drawing must not lose one midway
    const auto* window = beneathAlerts ? dynamic_cast<const UIWindow*>(&view) : nullptr;
    const size_t alertsFrom = window ? window->alertLayerStart() : subviews.size();
    for (size_t i = 0; i < subviews.size(); ++i) {
        if (window && i == alertsFrom)
            (*beneathAlerts)(cr);
        drawTree(cr, *subviews[i], now);
    }
    if (window && alertsFrom >= subviews.size())
        (*beneathAlerts)(cr);
    drawViewOverlay(cr, view, shown.bounds);
    if (faded) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, shown.alpha);
    }
    cairo_restore(cr);
}

} // namespace

UIRenderer::UIRenderer(int widthPoints, int heightPoints, double scale)
    : m_width(int(std::lround(widthPoints * scale))), m_height(int(std::lround(heightPoints * scale))),
      m_scale(scale > 0 ? scale : 1)
{
    installRendererServices();
    m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, m_width, m_height);
}

UIRenderer::~UIRenderer()
{
    cairo_surface_destroy(m_surface);
}

void UIRenderer::render(UIView& root, double now)
{
    cairo_t* cr = cairo_create(m_surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_scale(cr, m_scale, m_scale);
    // The root is drawn where the window is: at the origin, untransformed.
    cairo_translate(cr, -root.frame().origin.x, -root.frame().origin.y);
    // The keyboard stands above every view of the window while it is shown,
    // under the window's alert layer.
    const CGSize screen = root.bounds().size;
    const BeneathAlerts keyboard = [screen](cairo_t* to) {
        const UIKeyboard& keyboard = UIKeyboard::shared();
        if (keyboard.isVisible())
            drawKeyboard(to, screen, UIKeyboard::drawnLandscape(), keyboard.type(), keyboard.isShifted(),
                         keyboard.page());
    };
    drawTree(cr, root, now, &keyboard);
    cairo_destroy(cr);
    cairo_surface_flush(m_surface);
}

void UIRenderer::copyRGBA(std::vector<uint8_t>& out) const
{
    static_assert(std::endian::native == std::endian::little, "pixels are turned as little-endian words");
    const unsigned char* data = cairo_image_surface_get_data(m_surface);
    const int stride = cairo_image_surface_get_stride(m_surface);
    out.resize(size_t(m_width) * size_t(m_height) * 4);
    uint8_t* o = out.data();
    for (int y = 0; y < m_height; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        uint8_t* to = o + size_t(y) * size_t(m_width) * 4;
        // 0xAARRGGBB in the word to the bytes R, G, B, A: one word each.
        for (int x = 0; x < m_width; ++x) {
            const uint32_t p = row[x];
            const uint32_t rgba = (p & 0xff00ff00u) | (p >> 16 & 0xffu) | (p & 0xffu) << 16;
            std::memcpy(to + size_t(x) * 4, &rgba, 4);
        }
    }
}

bool UIRenderer::writePNG(const std::string& path) const
{
    return cairo_surface_write_to_png(m_surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}
