// Laid-out text kept between frames, per thread.
#include "UITextLayoutCache.h"

#include <cstring>
#include <functional>
#include <glib-object.h>
#include <pango/pango-layout.h>

namespace {

// Entries sit in a multimap under the hash of their key, so a lookup narrows by hash and then
// compares the fields themselves, and keys whose hashes collide can stand side by side. add() does
// not look for an equal entry, so find() has to be asked first or the same text is stored twice.
void mix(size_t& seed, size_t value) { seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2); }

size_t hashOf(double v) { return std::hash<double>{}(v); }

} // namespace

size_t TextLayoutKey::hash() const
{
    size_t h = std::hash<std::string_view>{}(text);
    mix(h, std::hash<std::string_view>{}(font->family));
    mix(h, hashOf(font->pointSize));
    // Bold takes bit 0, wrap bit 1, ellipsize bit 2 and the alignment the bits above: bold and
    // ellipsized with alignment 1 gives 1 + 4 + 8 = 13.
    mix(h, size_t(font->bold) | size_t(wrap) << 1 | size_t(ellipsize) << 2 | size_t(alignment) << 3);
    mix(h, hashOf(width));
    mix(h, size_t(maxLines));
    for (double m : matrix)
        mix(h, hashOf(m));
    return h;
}

bool UITextLayoutCache::Stored::matches(const TextLayoutKey& key) const
{
    // The matrix is compared by its bytes, so 0.0 and -0.0 differ there; that only costs a second
    // layout.
    return text == key.text && family == key.font->family && pointSize == key.font->pointSize &&
           bold == key.font->bold && width == key.width && maxLines == key.maxLines && wrap == key.wrap &&
           ellipsize == key.ellipsize && alignment == key.alignment &&
           std::memcmp(matrix, key.matrix, sizeof matrix) == 0;
}

UITextLayoutCache::Entry* UITextLayoutCache::find(const TextLayoutKey& key)
{
    auto [first, last] = m_entries.equal_range(key.hash());
    for (auto it = first; it != last; ++it)
        if (it->second.matches(key))
            return &it->second.entry;
    return nullptr;
}

UITextLayoutCache::Entry& UITextLayoutCache::add(const TextLayoutKey& key, PangoLayout* layout, double width,
                                                 double height)
{
    // At 1024 entries everything goes before the new one is stored, so Entry pointers from earlier
    // calls dangle after an add().
    if (m_entries.size() >= kMaxEntries)
        clear();
    Stored s{std::string(key.text),  key.font->family, key.font->pointSize, key.font->bold, key.width,
             key.maxLines,           key.wrap,         key.ellipsize,       key.alignment,  {},
             {layout, width, height}};
    std::memcpy(s.matrix, key.matrix, sizeof s.matrix);
    return m_entries.emplace(key.hash(), std::move(s))->second.entry;
}

void UITextLayoutCache::clear()
{
    for (auto& [hash, stored] : m_entries)
        g_object_unref(stored.entry.layout);
    m_entries.clear();
}

UITextLayoutCache::~UITextLayoutCache() { clear(); }

UITextLayoutCache& UITextLayoutCache::forThisThread()
{
    thread_local UITextLayoutCache cache;
    return cache;
}
