/*
 * Paints the on-screen keyboard from its arguments and the key list that UIKeyboardLayout returns.
 * drawKeyboard first moves the cairo frame, and turns it in landscape, so that the other functions
 * can work in an upright frame whose origin is the keyboard's top left corner. There the ground
 * goes down first, then each key as shadow, face and label. The frame is saved before and restored
 * after.
 */
#include "UIDrawKeyboard.h"

#include "UIDrawViews.h"
#include "UIKeyboardLayout.h"
#include "UIRenderText.h"

#include <cmath>

namespace {

void fillKey(cairo_t* cr, CGRect key, double shade)
{
    // The same shape one point lower: once the face covers it, a thin edge remains below the key.
    roundedRectPath(cr, CGRectMake(key.origin.x, key.origin.y + 1, key.size.width, key.size.height), 5);
    cairo_set_source_rgba(cr, 0.35, 0.37, 0.42, 0.9); // the key's shadow
    cairo_fill(cr);
    roundedRectPath(cr, key, 5);
    cairo_set_source_rgb(cr, shade, shade, shade + 0.02);
    cairo_fill(cr);
}

void drawGround(cairo_t* cr, CGSize size)
{
    cairo_pattern_t* ground = cairo_pattern_create_linear(0, 0, 0, size.height);
    cairo_pattern_add_color_stop_rgb(ground, 0, 0.78, 0.80, 0.84);
    cairo_pattern_add_color_stop_rgb(ground, 1, 0.62, 0.65, 0.70);
    cairo_rectangle(cr, 0, 0, size.width, size.height);
    cairo_set_source(cr, ground);
    cairo_fill(cr);
    // cairo holds its own reference while the pattern is its source; this drops ours.
    cairo_pattern_destroy(ground);
    cairo_rectangle(cr, 0, 0, size.width, 1);
    cairo_set_source_rgb(cr, 0.45, 0.47, 0.52);
    cairo_fill(cr);
}

// The keyboard in its own upright frame; shift lit while it is on.
void drawUpright(cairo_t* cr, CGSize size, UIKeyboardType type, bool shifted, UIKeyboardLayout::Page page)
{
    drawGround(cr, size);
    for (const UIKeyboardKey& key : UIKeyboardLayout::keys(type, size, page)) {
        const bool lit = key.kind == UIKeyboardKey::Kind::Shift && shifted;
        // Function keys are darker, but a lit shift takes the letters' light shade.
        fillKey(cr, key.frame, key.functionKey && !lit ? 0.70 : 0.99);
        TextStyle style{{"DejaVu Sans", key.labelSize, key.boldLabel}, UIColor::white(0.1), UITextAlignment::Center};
        style.ellipsize = false;
        drawText(cr, key.label, key.frame, style);
    }
}

} // namespace

void drawKeyboard(cairo_t* cr, CGSize screen, bool landscape, UIKeyboardType type, bool shifted,
                  UIKeyboardLayout::Page page)
{
    const CGSize upright = UIKeyboardLayout::uprightSize(screen, landscape);
    cairo_save(cr);
    if (landscape) {
        // The screen turned a quarter clockwise: its bottom is the left edge.
        cairo_translate(cr, upright.height, 0);
        // Upright (x, y) lands at (height - y, x): with height 160 the top left goes to (160, 0)
        // and the bottom left to (0, 0).
        cairo_rotate(cr, M_PI / 2);
    } else {
        cairo_translate(cr, 0, screen.height - upright.height);
    }
    drawUpright(cr, upright, type, shifted, page);
    cairo_restore(cr);
}
