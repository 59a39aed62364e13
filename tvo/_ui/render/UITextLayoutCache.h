// Laid-out text kept between frames: a screen draws and measures the same
// strings every frame, and shaping them again each time is most of the cost
// of its text. An entry is found by everything the layout depends on (the
// text, the font, the box, the wrapping and the linear part of the cairo
// transform), without allocating on a hit. Each thread has its own entries,
// as pango's font map is per thread; they are all let go when there are
// too many.
#pragma once

#include "UIColor.h"
#include "UITextMeasure.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

typedef struct _PangoLayout PangoLayout;

struct TextLayoutKey {
    std::string_view text;
    const UIFont* font;
    double width;
    int maxLines;
    bool wrap;
    bool ellipsize;
    UITextAlignment alignment;
    double matrix[4]; // xx, yx, xy, yy; all zero for measuring

    size_t hash() const;
};

class UITextLayoutCache {
public:
    static constexpr size_t kMaxEntries = 1024;

    struct Entry {
        PangoLayout* layout = nullptr; // owned
        double width = 0, height = 0;  // logical extents in points
    };

    // The entry for the key, or null.
    Entry* find(const TextLayoutKey& key);
    // Stores a new layout (the cache takes the reference) and its extents.
    Entry& add(const TextLayoutKey& key, PangoLayout* layout, double width, double height);

    static UITextLayoutCache& forThisThread();
    ~UITextLayoutCache();

private:
    struct Stored {
        std::string text, family;
        double pointSize;
        bool bold;
        double width;
        int maxLines;
        bool wrap, ellipsize;
        UITextAlignment alignment;
        double matrix[4];
        Entry entry;

        bool matches(const TextLayoutKey& key) const;
    };
    void clear();

    std::unordered_multimap<size_t, Stored> m_entries;
};
