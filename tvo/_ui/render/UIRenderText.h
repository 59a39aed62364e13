// Text on cairo through pango, shared by the drawing and the measuring.
#pragma once

#include "UIColor.h"
#include "UIGeometry.h"
#include "UITextMeasure.h"

#include <cairo.h>
#include <string>

struct TextStyle {
    UIFont font;
    UIColor color;
    UITextAlignment alignment = UITextAlignment::Left;
    int maxLines = 1;           // 0: no limit
    bool wrap = false;          // wrap at words to the width
    bool ellipsize = true;      // end a cut line with an ellipsis
    bool centerVertically = true;
};

// Size of the text laid out as drawText would.
CGSize measureText(const std::string& text, const UIFont& font, CGFloat maxWidth, int maxLines);
// Draws the text inside the rectangle (current cairo transform applies).
void drawText(cairo_t* cr, const std::string& text, CGRect rect, const TextStyle& style);
