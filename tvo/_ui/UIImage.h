// An image of the screen-object model: premultiplied 32-bit pixels
// (0xAARRGGBB in native order) and a scale from pixels to points. Files are
// read through a loader that the renderer installs, so the model itself
// needs no image library.
#pragma once

#include "UIGeometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class UIImage {
public:
    UIImage(int width, int height, double scale, std::vector<uint32_t> pixels, std::string name = "");

    // A resource image by file name, cached by name; null when missing.
    static std::shared_ptr<UIImage> imageNamed(const std::string& name);
    // An image file by path, not cached; null when unreadable.
    static std::shared_ptr<UIImage> imageWithContentsOfFile(const std::string& path);
    // One colour everywhere (tests, placeholders).
    static std::shared_ptr<UIImage> filled(int width, int height, uint32_t argb, double scale = 1);

    // The pixel size a PNG's header declares, read from the first 24 bytes
    // without decoding anything; false when the bytes do not begin as a PNG.
    static bool pngPixelSize(std::string_view bytes, int& width, int& height);

    using Loader = std::function<std::shared_ptr<UIImage>(const std::string& path)>;
    static void setLoader(Loader loader);
    static void clearCache();

    CGSize size() const { return {m_width / m_scale, m_height / m_scale}; }
    int pixelWidth() const { return m_width; }
    int pixelHeight() const { return m_height; }
    double scale() const { return m_scale; }
    const std::vector<uint32_t>& pixels() const { return m_pixels; }
    const std::string& name() const { return m_name; }
    // A number no other image of the process has, to key what is made from
    // the pixels (which never change).
    uint64_t serial() const { return m_serial; }

private:
    int m_width, m_height;
    double m_scale;
    std::vector<uint32_t> m_pixels;
    std::string m_name;
    uint64_t m_serial;
};
