// Filtered images kept in device pixels, per thread.
#include "UIScaledImageCache.h"

#include "UIImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

cairo_surface_t* imageSurface(const UIImage& image)
{
    return cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(image.pixels().data())), CAIRO_FORMAT_ARGB32,
        image.pixelWidth(), image.pixelHeight(), image.pixelWidth() * 4);
}

size_t UIScaledImageCache::KeyHash::operator()(const Key& k) const
{
    size_t h = std::hash<uint64_t>{}(k.image) ^ size_t(k.filter) << 1;
    for (double v : k.matrix)
        h ^= std::hash<double>{}(v) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

cairo_surface_t* UIScaledImageCache::scratch(int width, int height)
{
    if (m_scratch && cairo_image_surface_get_width(m_scratch) >= width &&
        cairo_image_surface_get_height(m_scratch) >= height)
        return m_scratch;
    if (m_scratch) {
        width = std::max(width, cairo_image_surface_get_width(m_scratch));
        height = std::max(height, cairo_image_surface_get_height(m_scratch));
        cairo_surface_destroy(m_scratch);
    }
    m_scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    return m_scratch;
}

void UIScaledImageCache::paint(cairo_t* cr, const UIImage& image, cairo_filter_t filter, double alpha)
{
    // The transform to the pixels of the surface drawn into (a group's
    // pixels start at its own corner).
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    double offsetX = 0, offsetY = 0;
    cairo_surface_get_device_offset(cairo_get_group_target(cr), &offsetX, &offsetY);
    cairo_matrix_t toPixels = m;
    toPixels.x0 += offsetX;
    toPixels.y0 += offsetY;
    const Key key{
        image.serial(), int(filter), {toPixels.xx, toPixels.yx, toPixels.xy, toPixels.yy, toPixels.x0, toPixels.y0}};
    auto found = m_entries.find(key);
    if (found == m_entries.end()) {
        // Seen for the first time: drawn as it stands, and noted. A
        // transform that comes back (a screen standing still) is kept the
        // second time; one that changes every frame (a list scrolling)
        // costs no more than the plain paint.
        if (m_entries.size() >= kMaxEntries)
            clear();
        m_entries.emplace(key, Scaled{nullptr, 0, 0});
        cairo_surface_t* source = imageSurface(image);
        cairo_set_source_surface(cr, source, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), filter);
        cairo_paint_with_alpha(cr, alpha);
        cairo_surface_destroy(source);
        return;
    }
    if (!found->second.surface) {
        // The image's corners in pixels, widened by the filter's reach (two
        // source pixels and two pixels, more than any of cairo's filters
        // reaches), within the pixels a surface has.
        const double w = image.pixelWidth(), h = image.pixelHeight();
        const double xs[4] = {0, w, 0, w}, ys[4] = {0, 0, h, h};
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (int i = 0; i < 4; ++i) {
            double x = xs[i], y = ys[i];
            cairo_matrix_transform_point(&toPixels, &x, &y);
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
        const double reach = 2 * std::max(std::hypot(m.xx, m.yx), std::hypot(m.xy, m.yy)) + 2;
        const int left = std::max(0, int(std::floor(x0 - reach))), top = std::max(0, int(std::floor(y0 - reach)));
        const int right = std::max(left + 1, int(std::ceil(x1 + reach)));
        const int bottom = std::max(top + 1, int(std::ceil(y1 + reach)));
        const int width = right - left, height = bottom - top;
        // Filtered onto cleared pixels at the same pixel positions, as the
        // paint onto the target (or a fresh group) would filter it.
        cairo_surface_t* pad = scratch(right, bottom);
        cairo_t* scr = cairo_create(pad);
        cairo_rectangle(scr, left, top, width, height);
        cairo_clip(scr);
        cairo_set_operator(scr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(scr);
        cairo_set_operator(scr, CAIRO_OPERATOR_OVER);
        cairo_set_matrix(scr, &toPixels);
        cairo_surface_t* source = imageSurface(image);
        cairo_set_source_surface(scr, source, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(scr), filter);
        cairo_paint(scr);
        cairo_destroy(scr);
        cairo_surface_destroy(source);
        cairo_surface_flush(pad);
        cairo_surface_t* kept = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        const int padStride = cairo_image_surface_get_stride(pad), keptStride = cairo_image_surface_get_stride(kept);
        const unsigned char* from =
            cairo_image_surface_get_data(pad) + size_t(top) * size_t(padStride) + size_t(left) * 4;
        unsigned char* to = cairo_image_surface_get_data(kept);
        for (int row = 0; row < height; ++row)
            std::memcpy(to + size_t(row) * size_t(keptStride), from + size_t(row) * size_t(padStride),
                        size_t(width) * 4);
        cairo_surface_mark_dirty(kept);
        found->second = Scaled{kept, left, top};
    }
    const Scaled& s = found->second;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, s.surface, s.x - offsetX, s.y - offsetY);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

void UIScaledImageCache::clear()
{
    for (auto& [key, scaled] : m_entries)
        if (scaled.surface)
            cairo_surface_destroy(scaled.surface);
    m_entries.clear();
}

UIScaledImageCache::~UIScaledImageCache()
{
    clear();
    if (m_scratch)
        cairo_surface_destroy(m_scratch);
}

UIScaledImageCache& UIScaledImageCache::forThisThread()
{
    thread_local UIScaledImageCache cache;
    return cache;
}
