// Pango layouts with the project's fixed font options, and the shared
// measuring context.
#include "text_layout.h"

#include <pango/pangocairo.h>

namespace {

const cairo_font_options_t* fontOptions()
{
    static cairo_font_options_t* options = [] {
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_subpixel_order(o, CAIRO_SUBPIXEL_ORDER_DEFAULT);
        return o;
    }();
    return options;
}

} // namespace

PangoLayout* text_layout_create(cairo_t* cr)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoContext* context = pango_layout_get_context(layout);
    pango_cairo_context_set_font_options(context, fontOptions());
    pango_cairo_context_set_resolution(context, 72);
    pango_layout_context_changed(layout);
    return layout;
}

void text_layout_set_text(PangoLayout* layout, const char* text, int length)
{
    pango_layout_set_text(layout, text, length);
    // Pango swaps left and right for a paragraph that runs against its
    // context's direction: the context takes the direction of the text's
    // first paragraph, as pango resolves it.
    PangoContext* context = pango_layout_get_context(layout);
    const auto direction = PangoDirection(pango_layout_get_line_readonly(layout, 0)->resolved_dir);
    if (pango_context_get_base_dir(context) != direction) {
        pango_context_set_base_dir(context, direction);
        pango_layout_context_changed(layout);
    }
}

cairo_t* text_measuring_context()
{
    static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    static cairo_t* cr = cairo_create(surface);
    return cr;
}
