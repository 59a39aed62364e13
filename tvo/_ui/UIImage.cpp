// Images: the pixel holder, the resource cache and the installable loader.
#include "UIImage.h"

#include "resources_dir.h"

#include <atomic>
#include <map>
#include <mutex>

namespace {

// Loads images through an installed loader and keeps those asked for by name in a cache shared by
// the process. A named request looks in the cache, then goes by path to the loader, and a result
// is stored under its name. This lock guards both the loader and the cache; the serial counter is
// atomic and needs no lock.
std::mutex g_lock;
UIImage::Loader g_loader;
std::map<std::string, std::shared_ptr<UIImage>> g_cache;
std::atomic<uint64_t> g_serials{0};

} // namespace

UIImage::UIImage(int width, int height, double scale, std::vector<uint32_t> pixels, std::string name)
    : m_width(std::max(0, width)), m_height(std::max(0, height)), m_scale(scale > 0 ? scale : 1),
      m_pixels(std::move(pixels)), m_name(std::move(name)), m_serial(++g_serials)
{
    // Makes the buffer exactly width times height: missing pixels become 0, surplus ones are
    // dropped.
    m_pixels.resize(size_t(m_width) * size_t(m_height));
}

void UIImage::setLoader(Loader loader)
{
    std::lock_guard lock(g_lock);
    g_loader = std::move(loader);
    g_cache.clear();
}

void UIImage::clearCache()
{
    std::lock_guard lock(g_lock);
    g_cache.clear();
}

std::shared_ptr<UIImage> UIImage::imageWithContentsOfFile(const std::string& path)
{
    Loader loader;
    {
        std::lock_guard lock(g_lock);
        // Copied so that the loader runs with the lock released and may itself ask for images; the
        // mutex is not recursive.
        loader = g_loader;
    }
    return loader && !path.empty() ? loader(path) : nullptr;
}

std::shared_ptr<UIImage> UIImage::imageNamed(const std::string& name)
{
    {
        std::lock_guard lock(g_lock);
        if (auto found = g_cache.find(name); found != g_cache.end())
            return found->second;
    }
    if (name.empty() || name.find("..") != std::string::npos)
        return nullptr;
    auto image = imageWithContentsOfFile(resource_path(name));
    // A failed load is not stored, so the next call for that name tries again.
    if (image) {
        std::lock_guard lock(g_lock);
        g_cache[name] = image;
    }
    return image;
}

std::shared_ptr<UIImage> UIImage::filled(int width, int height, uint32_t argb, double scale)
{
    return std::make_shared<UIImage>(width, height, scale,
                                     std::vector<uint32_t>(size_t(std::max(0, width)) * size_t(std::max(0, height)), argb));
}

bool UIImage::pngPixelSize(std::string_view bytes, int& width, int& height)
{
    // The signature, then the IHDR chunk: its length (13), type, width, height.
    static constexpr std::string_view signature("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    if (bytes.size() < 24 || bytes.substr(0, 16) != signature)
        return false;
    // Bytes 00 00 01 40 give 320. The unsigned cast keeps a byte of 0x80 or more from
    // sign-extending into the higher bits.
    auto big_endian = [&](size_t at) {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i)
            v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    const uint32_t w = big_endian(16), h = big_endian(20);
    // The format allows up to 2^31 - 1 each way; none is zero.
    if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}
