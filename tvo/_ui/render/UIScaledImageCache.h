// Images kept as they were last drawn through a transform: an image view
// scaled to its bounds (a list row's bar, say) is filtered anew by pixman
// on every frame, the dearest part of a list screen. The filtered pixels
// depend only on the image and on the whole transform to the target's
// pixels (pixman's fixed-point sampling positions carry the offset too), so
// they are filtered once, onto transparent pixels at the very same pixel
// positions of a scratch surface, copied out and from then on only
// composited at whole pixels, which gives the pixels the filtered paint
// gives. A transform is kept when it is met a second time. Per thread; let
// go all at once when there are too many.
#pragma once

#include <cairo.h>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

class UIImage;

class UIScaledImageCache {
public:
    static constexpr size_t kMaxEntries = 128;

    // Paints the image (its pixels at 0,0 in the current user space) with
    // the alpha, as cairo paints the image's surface pattern with `filter`.
    void paint(cairo_t* cr, const UIImage& image, cairo_filter_t filter, double alpha);

    static UIScaledImageCache& forThisThread();
    ~UIScaledImageCache();

private:
    struct Key {
        uint64_t image;
        int filter;
        double matrix[6]; // user to the target's pixels
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };
    struct Scaled {
        cairo_surface_t* surface; // owned; null: seen once, not kept yet
        int x, y;                 // its place in the target's pixels
    };
    void clear();
    cairo_surface_t* scratch(int width, int height);

    std::unordered_map<Key, Scaled, KeyHash> m_entries;
    cairo_surface_t* m_scratch = nullptr;
};

// A cairo surface on the image's pixels (not copied; the image outlives it).
cairo_surface_t* imageSurface(const UIImage& image);
