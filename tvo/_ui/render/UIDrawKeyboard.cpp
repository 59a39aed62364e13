#include "UIDrawKeyboard.h"

#include "UIDrawViews.h"
#include "UIRenderText.h"

#include <array>
#include <cmath>
#include <string>

namespace {

constexpr CGFloat kPortraitHeight = 216;
constexpr CGFloat kLandscapeHeight = 162;

void fillKey(cairo_t* cr, CGRect key, double shade)
{
    roundedRectPath(cr, CGRectMake(key.origin.x, key.origin.y + 1, key.size.width, key.size.height), 5);
    cairo_set_source_rgba(cr, 0.35, 0.37, 0.42, 0.9); // the key's shadow
    cairo_fill(cr);
    roundedRectPath(cr, key, 5);
    cairo_set_source_rgb(cr, shade, shade, shade + 0.02);
    cairo_fill(cr);
}

void label(cairo_t* cr, const std::string& text, CGRect key, double size, bool bold)
{
    TextStyle style{{"DejaVu Sans", size, bold}, UIColor::white(0.1), UITextAlignment::Center};
    style.ellipsize = false;
    drawText(cr, text, key, style);
}

void drawGround(cairo_t* cr, CGFloat width, CGFloat height)
{
    cairo_pattern_t* ground = cairo_pattern_create_linear(0, 0, 0, height);
    cairo_pattern_add_color_stop_rgb(ground, 0, 0.78, 0.80, 0.84);
    cairo_pattern_add_color_stop_rgb(ground, 1, 0.62, 0.65, 0.70);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_set_source(cr, ground);
    cairo_fill(cr);
    cairo_pattern_destroy(ground);
    cairo_rectangle(cr, 0, 0, width, 1);
    cairo_set_source_rgb(cr, 0.45, 0.47, 0.52);
    cairo_fill(cr);
}

// The number pad in its own upright frame: three columns of four rows,
// the digits 1 to 9, then 0 between an empty key and delete.
void drawNumberPad(cairo_t* cr, CGFloat width, CGFloat height)
{
    drawGround(cr, width, height);
    const std::array<const char*, 12> keys = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "", "0", "\u232B"};
    const CGFloat gap = 6, keyWidth = (width - gap * 4) / 3, rowHeight = (height - gap) / 4;
    const CGFloat keyHeight = rowHeight - gap;
    for (size_t k = 0; k < keys.size(); ++k) {
        const CGRect key = CGRectMake(gap + (keyWidth + gap) * CGFloat(k % 3), gap + rowHeight * CGFloat(k / 3),
                                      keyWidth, keyHeight);
        const bool digit = keys[k][0] >= '0' && keys[k][0] <= '9';
        fillKey(cr, key, digit ? 0.99 : 0.70);
        label(cr, keys[k], key, keyHeight * 0.5, digit);
    }
}

// The keyboard in its own upright frame, width x height.
void drawUpright(cairo_t* cr, CGFloat width, CGFloat height)
{
    drawGround(cr, width, height);

    const std::array<std::string, 3> rows = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    const CGFloat pitch = width / 10;      // one letter key and its gap
    const CGFloat gap = pitch * 0.12;
    const CGFloat rowHeight = height / 4;
    const CGFloat keyHeight = rowHeight * 0.78;
    const double letterSize = keyHeight * 0.5;
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::string& row = rows[r];
        const CGFloat left = (width - pitch * CGFloat(row.size())) / 2;
        const CGFloat top = rowHeight * CGFloat(r) + (rowHeight - keyHeight) / 2 + 2;
        for (size_t k = 0; k < row.size(); ++k) {
            CGRect key = CGRectMake(left + pitch * CGFloat(k) + gap / 2, top, pitch - gap, keyHeight);
            fillKey(cr, key, 0.99);
            label(cr, row.substr(k, 1), key, letterSize, false);
        }
    }
    // Shift and delete beside the last letter row, then the bottom row.
    const CGFloat third = rowHeight * 2 + (rowHeight - keyHeight) / 2 + 2;
    const CGFloat side = (width - pitch * 7) / 2 - gap;
    CGRect shift = CGRectMake(gap / 2, third, side - gap / 2, keyHeight);
    CGRect erase = CGRectMake(width - side, third, side - gap / 2, keyHeight);
    fillKey(cr, shift, 0.70);
    label(cr, "\u21E7", shift, letterSize, false);
    fillKey(cr, erase, 0.70);
    label(cr, "\u232B", erase, letterSize, false);
    const CGFloat bottom = rowHeight * 3 + (rowHeight - keyHeight) / 2 + 2;
    CGRect numbers = CGRectMake(gap / 2, bottom, pitch * 2.5 - gap, keyHeight);
    CGRect space = CGRectMake(pitch * 2.5 + gap / 2, bottom, pitch * 5 - gap, keyHeight);
    CGRect enter = CGRectMake(pitch * 7.5 + gap / 2, bottom, pitch * 2.5 - gap, keyHeight);
    fillKey(cr, numbers, 0.70);
    label(cr, "123", numbers, letterSize * 0.75, false);
    fillKey(cr, space, 0.99);
    label(cr, "space", space, letterSize * 0.75, false);
    fillKey(cr, enter, 0.70);
    label(cr, "return", enter, letterSize * 0.75, false);
}

} // namespace

void drawKeyboard(cairo_t* cr, CGSize screen, bool landscape, UIKeyboardType type)
{
    const auto draw = type == UIKeyboardType::NumberPad ? drawNumberPad : drawUpright;
    cairo_save(cr);
    if (landscape) {
        // The screen turned a quarter clockwise: its bottom is the left edge.
        cairo_translate(cr, kLandscapeHeight, 0);
        cairo_rotate(cr, M_PI / 2);
        draw(cr, screen.height, kLandscapeHeight);
    } else {
        cairo_translate(cr, 0, screen.height - kPortraitHeight);
        draw(cr, screen.width, kPortraitHeight);
    }
    cairo_restore(cr);
}
