// What the renderer lends the model: exact text measurement and PNG images;
// and PNG reading and writing of premultiplied RGBA for the hosts and tests.
#include "UIRenderer.h"

#include "UIImage.h"
#include "UIRenderText.h"

#include <cairo.h>
#include <mutex>

namespace {

class PangoMeasurer final : public UITextMeasurer {
public:
    CGSize measure(const std::string& text, const UIFont& font, CGFloat maxWidth, int maxLines) const override
    {
        return measureText(text, font, maxWidth, maxLines);
    }
};

std::shared_ptr<UIImage> loadPNG(const std::string& path)
{
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    // Redraw into our own ARGB32 surface: PNGs may load as RGB24 or A8.
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(argb);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(argb);
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    const unsigned char* data = cairo_image_surface_get_data(argb);
    const int stride = cairo_image_surface_get_stride(argb);
    for (int y = 0; y < h; ++y)
        std::copy_n(reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride)), w,
                    pixels.begin() + long(size_t(y) * size_t(w)));
    cairo_surface_destroy(argb);
    cairo_surface_destroy(s);
    std::string name = path.substr(path.find_last_of('/') + 1);
    return std::make_shared<UIImage>(w, h, 1.0, std::move(pixels), name);
}

} // namespace

void installRendererServices()
{
    static std::once_flag once;
    std::call_once(once, [] {
        static const PangoMeasurer measurer;
        setTextMeasurer(&measurer);
        UIImage::setLoader(loadPNG);
    });
}

bool readPNG(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba)
{
    auto image = loadPNG(path);
    if (!image)
        return false;
    width = image->pixelWidth();
    height = image->pixelHeight();
    rgba.resize(size_t(width) * size_t(height) * 4);
    uint8_t* o = rgba.data();
    for (uint32_t p : image->pixels()) {
        *o++ = uint8_t(p >> 16);
        *o++ = uint8_t(p >> 8);
        *o++ = uint8_t(p);
        *o++ = uint8_t(p >> 24);
    }
    return true;
}

bool writePNG(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba)
{
    if (rgba.size() < size_t(width) * size_t(height) * 4)
        return false;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    const uint8_t* in = rgba.data();
    for (int y = 0; y < height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < width; ++x, in += 4)
            row[x] = uint32_t(in[3]) << 24 | uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
    }
    cairo_surface_mark_dirty(s);
    bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

// System libraries that keep memory until the process ends and never free
// it (fontconfig's font cache; the GL driver and the desktop bus the hosts
// load): leak checking (sanitizer builds) is told so, not about our memory.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:_dri.so\nleak:libdbus-1.so\n";
}
