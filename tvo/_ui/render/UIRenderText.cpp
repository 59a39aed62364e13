// Pango layouts with fixed font options, so text is drawn and measured the
// same on every machine that has the project's font installed.
#include "UIRenderText.h"
#include "UITextLayoutCache.h"
#include "text_layout.h"

#include <algorithm>
#include <pango/pangocairo.h>

namespace {

// Builds a new layout that the caller owns. A width of zero or less sets no width, so wrapping,
// line limit and ellipsis are all skipped and lines break only where the text itself breaks.
PangoLayout* makeLayout(cairo_t* cr, const std::string& text, const UIFont& font, CGFloat width, int maxLines,
                        bool wrap, bool ellipsize, UITextAlignment alignment)
{
    PangoLayout* layout = text_layout_create(cr);
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, font.family.c_str());
    pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // An absolute size is in device units, so the font map's resolution does not scale it: a
    // pointSize of 13 becomes 13 * 1024 = 13312 pango units.
    pango_font_description_set_absolute_size(desc, font.pointSize * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    text_layout_set_text(layout, text.c_str(), int(text.size()));
    if (width > 0) {
        pango_layout_set_width(layout, int(width * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        // A negative height counts lines per paragraph instead of units, and pango heeds it only
        // while ellipsizing.
        if (!wrap || maxLines == 1) {
            pango_layout_set_height(layout, -1);
        } else if (maxLines > 0) {
            pango_layout_set_height(layout, -maxLines);
        }
        // Wrapped text without a line limit must stay out of here: its height is still pango's
        // default of -1, so an ellipsis would cut each paragraph to one line.
        if (ellipsize && (maxLines > 0 || !wrap))
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }
    switch (alignment) {
    case UITextAlignment::Center:
        pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
        break;
    case UITextAlignment::Right:
        pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
        break;
    default:
        pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
        break;
    }
    return layout;
}

} // namespace

CGSize measureText(const std::string& text, const UIFont& font, CGFloat maxWidth, int maxLines)
{
    // Pango gives even an empty layout the height of a line, so empty text is answered before any
    // layout is made.
    if (text.empty())
        return {0, 0};
    // A single line is laid out at its natural width under a key width of 0, so one entry can
    // serve different maxWidth values. The limit is applied at the end: text 140 wide with a
    // maxWidth of 100 returns 100.
    bool wrap = maxWidth > 0 && maxLines != 1;
    // Measuring layouts are keyed with an all-zero transform, which no
    // drawing has.
    const TextLayoutKey key{text, &font, wrap ? maxWidth : 0, maxLines, wrap, false, UITextAlignment::Left, {0, 0, 0, 0}};
    UITextLayoutCache& cache = UITextLayoutCache::forThisThread();
    const UITextLayoutCache::Entry* entry = cache.find(key);
    if (!entry) {
        PangoLayout* layout = makeLayout(text_measuring_context(), text, font, key.width, maxLines, wrap, false,
                                         UITextAlignment::Left);
        if (wrap && maxLines > 0)
            pango_layout_set_height(layout, -maxLines);
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        // The layout is not unreferenced here, since the entry goes on using it.
        entry = &cache.add(key, layout, CGFloat(logical.width) / PANGO_SCALE, CGFloat(logical.height) / PANGO_SCALE);
    }
    CGFloat w = entry->width, h = entry->height;
    if (maxWidth > 0)
        w = std::min(w, maxWidth);
    return {w, h};
}

void drawText(cairo_t* cr, const std::string& text, CGRect rect, const TextStyle& style)
{
    if (text.empty() || style.color.isClear())
        return;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // The key takes the matrix without x0 and y0, so text that only moves finds its layout again,
    // while a new scale or rotation makes another.
    const TextLayoutKey key{text,        &style.font,    rect.size.width, style.maxLines, style.wrap, style.ellipsize,
                            style.alignment, {m.xx, m.yx, m.xy, m.yy}};
    UITextLayoutCache& cache = UITextLayoutCache::forThisThread();
    const UITextLayoutCache::Entry* entry = cache.find(key);
    if (entry) {
        // The same transform and surface kind: nothing to lay out again
        // (pango checks, and lays out again if the target differs).
        pango_cairo_update_layout(cr, entry->layout);
    } else {
        PangoLayout* layout = makeLayout(cr, text, style.font, rect.size.width, style.maxLines, style.wrap,
                                         style.ellipsize, style.alignment);
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        entry = &cache.add(key, layout, CGFloat(logical.width) / PANGO_SCALE, CGFloat(logical.height) / PANGO_SCALE);
    }
    CGFloat h = entry->height;
    CGFloat y = rect.origin.y;
    // A height of 16 in a rectangle of 40 starts 12 down. Text taller than the rectangle gets a
    // negative offset and sticks out equally above and below, as nothing clips here.
    if (style.centerVertically)
        y += (rect.size.height - h) / 2;
    cairo_save(cr);
    cairo_set_source_rgba(cr, style.color.red, style.color.green, style.color.blue, style.color.alpha);
    // Pango puts the layout's top left corner, not its baseline, at the current point.
    cairo_move_to(cr, rect.origin.x, y);
    pango_cairo_show_layout(cr, entry->layout);
    cairo_restore(cr);
}
