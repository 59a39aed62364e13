// The transparent button's defaults and drawing.
#include "TQTransparentButton.h"

#include "TQUIUtils.h"

#include <cstdio>

// Gives the button its translucent look and draws it through drawRoundedRect. The constructor and
// awakeFromNib() both run setDefaultValues(), so a look of one's own must be set after them or it
// is overwritten.
TQTransparentButton::TQTransparentButton(CGRect frame) : UIButton(frame, UIButtonType::Custom)
{
    setDefaultValues();
}

void TQTransparentButton::awakeFromNib() { setDefaultValues(); }

void TQTransparentButton::setDefaultValues()
{
    radius = 7;
    lineWidth = 2;
    fillColor = UIColor::white(1, 0.1);
    strokeColor = UIColor::white(1, 0.7);
    drawMode = CGPathDrawingMode::FillStroke;
    roundedCorners = kTQCornerTopLeft | kTQCornerTopRight | kTQCornerBottomLeft | kTQCornerBottomRight;
    setTitleColor(UIColor::grayColor(), UIControlStateDisabled);
}

void TQTransparentButton::drawRect(CGContext& context, CGRect rect)
{
    // Keeps the colours, and the line width and antialiasing that drawRoundedRect sets, from
    // reaching later drawing.
    context.saveGState();
    context.setFillColor(fillColor);
    context.setStrokeColor(strokeColor);
    drawRoundedRect(context, rect, radius, lineWidth, drawMode, roundedCorners);
    context.restoreGState();
}

void TQTransparentButton::describe(std::string& out) const
{
    // Large enough: 9 characters of text, at most 11 for a 32-bit int and the final zero.
    char corners[32];
    std::snprintf(corners, sizeof corners, " corners=%d", roundedCorners);
    out += corners;
    UIButton::describe(out);
}
