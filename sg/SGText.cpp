// Text textures: a cairo bitmap drawn with pango and uploaded as
// premultiplied RGBA, rows ordered so the text shows upright in 2-D mode.
#include "SGText.h"

#include <algorithm>

#include "SGDrawHelpers.h"
#include "SGLog.h"
#include "SGTexture.h"
#include "text_layout.h"

#include <GLES/gl.h>
#include <cstring>
#include <pango/pangocairo.h>
#include <string>
#include <strings.h>

const float SGText::coordinates[8] = {0, 1, 1, 1, 0, 0, 1, 0};

namespace {

bool familyInstalled(const std::string& family)
{
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoFontFamily** families = nullptr;
    int count = 0;
    pango_font_map_list_families(map, &families, &count);
    bool found = false;
    for (int i = 0; i < count && !found; ++i)
        found = strcasecmp(pango_font_family_get_name(families[i]), family.c_str()) == 0;
    g_free(families);
    return found;
}

// "Family-Style" names of the phone's fonts become a family installed here
// and a weight and slant; null when the family is not installed.
PangoFontDescription* describeFont(const std::string& name, float size)
{
    std::string family = name, style;
    size_t dash = name.find('-');
    if (dash != std::string::npos) {
        family = name.substr(0, dash);
        style = name.substr(dash + 1);
    }
    static const struct {
        const char* from;
        const char* to;
    } aliases[] = {{"Helvetica", "DejaVu Sans"},      {"HelveticaNeue", "DejaVu Sans"},
                   {"Helvetica Neue", "DejaVu Sans"}, {"Arial", "DejaVu Sans"},
                   {"ArialMT", "DejaVu Sans"},        {"Verdana", "DejaVu Sans"},
                   {"Courier", "DejaVu Sans Mono"},   {"CourierNewPSMT", "DejaVu Sans Mono"},
                   {"Times", "DejaVu Serif"},         {"TimesNewRomanPSMT", "DejaVu Serif"},
                   {"Georgia", "DejaVu Serif"}};
    for (const auto& alias : aliases)
        if (strcasecmp(family.c_str(), alias.from) == 0)
            family = alias.to;
    if (!familyInstalled(family))
        return nullptr;
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, family.c_str());
    if (strcasestr(style.c_str(), "bold"))
        pango_font_description_set_weight(desc, PANGO_WEIGHT_BOLD);
    if (strcasestr(style.c_str(), "italic") || strcasestr(style.c_str(), "oblique"))
        pango_font_description_set_style(desc, PANGO_STYLE_OBLIQUE);
    if (strcasestr(style.c_str(), "condensed"))
        pango_font_description_set_stretch(desc, PANGO_STRETCH_CONDENSED);
    pango_font_description_set_absolute_size(desc, double(size) * PANGO_SCALE);
    return desc;
}

PangoLayout* makeLayout(cairo_t* cr, const char* text, const PangoFontDescription* font)
{
    PangoLayout* layout = text_layout_create(cr);
    pango_layout_set_font_description(layout, font);
    text_layout_set_text(layout, text, -1);
    return layout;
}

PangoLayout* wrappedLayout(cairo_t* cr, const char* text, const PangoFontDescription* font, float width)
{
    PangoLayout* layout = makeLayout(cr, text, font);
    pango_layout_set_width(layout, int(width * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
    return layout;
}

// How many of the layout's first lines end within `height` pixels, read
// from one layout: the first lines lie where they lie in the whole text,
// so each count needs no layout of its own.
int linesWithin(PangoLayout* layout, float height)
{
    int lines = 0;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        if (PANGO_PIXELS_CEIL(logical.y + logical.height) > height)
            break;
        ++lines;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return lines;
}

// Lines close up as far as they stay legible; lines that still do not fit
// the height are left out, the last one shown ending in an ellipsis.
// Whether every line fits.
bool closeUpLines(PangoLayout* layout, float height)
{
    constexpr float kClosestLines = 0.85f;
    int textWidth = 0, textHeight = 0;
    pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
    if (textHeight <= height)
        return true;
    const int lineCount = pango_layout_get_line_count(layout);
    if (lineCount < 2)
        return false;
    // The last line keeps its whole height; the steps between baselines
    // shrink by the factor.
    const float line = float(textHeight) / float(lineCount);
    const float factor = (height - line) / (float(lineCount - 1) * line);
    pango_layout_set_line_spacing(layout, std::clamp(factor, kClosestLines, 1.0f));
    const int lines = linesWithin(layout, height);
    if (lines >= lineCount)
        return true;
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    pango_layout_set_height(layout, -std::max(lines, 1)); // at most that many lines
    return false;
}

} // namespace

SGText::~SGText()
{
    releaseBitmap();
    if (font)
        pango_font_description_free(font);
}

void SGText::releaseBitmap()
{
    if (context)
        cairo_destroy(context);
    if (m_surface)
        cairo_surface_destroy(m_surface);
    context = nullptr;
    m_surface = nullptr;
    pixels.clear();
}

void SGText::init(int w, int h)
{
    width = w;
    height = h;
    releaseBitmap();
    cairo_surface_t* surface = w > 0 && h > 0 ? cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h) : nullptr;
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        if (surface)
            cairo_surface_destroy(surface);
        SG_log("Failed creating CGBitmapContext");
        return;
    }
    m_surface = surface;
    context = cairo_create(surface);
    pixels.assign(size_t(w) * h * 4, 0);
    const float corners[8] = {0, 0, float(w), 0, 0, float(h), float(w), float(h)};
    std::memcpy(quad, corners, sizeof quad);
}

void SGText::setFont(const char* name, float size)
{
    PangoFontDescription* desc = name ? describeFont(name, size) : nullptr;
    if (!desc) {
        SG_log("could not load font %s", name ? name : "(null)");
        return;
    }
    if (font)
        pango_font_description_free(font);
    font = desc;
}

void SGText::setColor(float red, float green, float blue, float alpha)
{
    textColor[0] = red;
    textColor[1] = green;
    textColor[2] = blue;
    textColor[3] = alpha;
}

void SGText::drawStringAtPoint(const char* text, float x, float y)
{
    if (!text || !context || !font)
        return;
    PangoLayout* layout = makeLayout(context, text, font);
    cairo_set_source_rgba(context, textColor[0], textColor[1], textColor[2], textColor[3]);
    cairo_move_to(context, x, y);
    pango_cairo_show_layout(context, layout);
    g_object_unref(layout);
}

void SGText::drawStringInRect(const char* text, float x, float y, float w, float h)
{
    drawInRect(text, x, y, w, h, false);
}

void SGText::drawWholeLinesInRect(const char* text, float x, float y, float w, float h)
{
    drawInRect(text, x, y, w, h, true);
}

void SGText::drawInRect(const char* text, float x, float y, float w, float h, bool wholeLines)
{
    if (!text || !context || !font)
        return;
    PangoLayout* layout = wrappedLayout(context, text, font, w);
    if (wholeLines)
        closeUpLines(layout, h);
    cairo_save(context);
    cairo_rectangle(context, x, y, w, h);
    cairo_clip(context);
    cairo_set_source_rgba(context, textColor[0], textColor[1], textColor[2], textColor[3]);
    cairo_move_to(context, x, y);
    pango_cairo_show_layout(context, layout);
    cairo_restore(context);
    g_object_unref(layout);
}

bool SGText::wholeLinesFitInRect(const char* text, float w, float h) const
{
    if (!text || !font)
        return false;
    PangoLayout* layout = wrappedLayout(text_measuring_context(), text, font, w);
    const bool fit = closeUpLines(layout, h);
    g_object_unref(layout);
    return fit;
}

void SGText::sizeWithCurrentFont(const char* text, float* w, float* h) const
{
    if (!text || !font)
        return;
    PangoLayout* layout = makeLayout(text_measuring_context(), text, font);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    *w = float(logical.width) / PANGO_SCALE;
    *h = float(logical.height) / PANGO_SCALE;
}

void SGText::clear()
{
    if (!context)
        return;
    cairo_save(context);
    cairo_set_operator(context, CAIRO_OPERATOR_CLEAR);
    cairo_paint(context);
    cairo_restore(context);
}

void SGText::offset(float dx, float dy)
{
    for (int i = 0; i < 8; i += 2) {
        quad[i] += dx;
        quad[i + 1] += dy;
    }
}

void SGText::updateTexture()
{
    if (!context)
        return;
    // Bitmap row r goes to texture row height - 1 - r: the texture
    // coordinates put t = 1 at the quad's top edge.
    SG_copyCairoToRGBA(m_surface, pixels.data(), true);
    m_ink = SG_findInk(pixels.data(), width, height);
    if (texture)
        SGTexture::releaseTexture(texture);
    texture = SGTexture::createRGBATextureFromData(pixels.data(), width, height);
}

void SGText::render()
{
    // Without a texture (never updated, or no bitmap) there is nothing to show.
    if (!m_visible || !texture)
        return;
    // Blended, the clear texels change nothing: a text without ink is not
    // drawn and one with ink only within the rectangle its ink can reach,
    // which spares the rasteriser the quad's empty rest.
    int rect[4];
    const bool blendedAway = SG_clearTexelsLeaveNoTrace();
    if (blendedAway && m_ink.empty())
        return;
    if (!blendedAway || !SG_inkWindowRect(quad, m_ink, width, height, rect)) {
        SG_drawTexturedStrip(texture, quad, coordinates);
        return;
    }
    glScissor(rect[0], rect[1], rect[2], rect[3]);
    glEnable(GL_SCISSOR_TEST);
    SG_drawTexturedStrip(texture, quad, coordinates);
    glDisable(GL_SCISSOR_TEST);
}
