// Labels: fitting the font and measuring the text.
#include "UILabel.h"

#include "UITextMeasure.h"

#include <cstdio>

// Measures a label's text and chooses its drawing font; the label takes no touches and is not
// opaque.
UILabel::UILabel(CGRect frame) : UIView(frame)
{
    userInteractionEnabled = false;
    opaque = false;
}

UIFont UILabel::fittedFont() const
{
    // Shrinking applies to one-line labels only; others keep their font.
    if (!adjustsFontSizeToFitWidth || numberOfLines != 1 || text.empty())
        return font;
    return fontToFitWidth(text, font, bounds().size.width, minimumFontSize);
}

CGSize UILabel::sizeThatFits(CGSize size) const
{
    // A one-line label ignores the offered width and measures with the unshrunk font.
    CGFloat width = numberOfLines == 1 ? 0 : size.width;
    CGSize s = sizeWithFont(text, font, width, numberOfLines);
    // Rounded up so a fractional measurement, such as 40.2 to 41, does not leave the text short of
    // room.
    return {std::ceil(s.width), std::ceil(s.height)};
}

void UILabel::describe(std::string& out) const
{
    char size[48];
    std::snprintf(size, sizeof size, " font=%g%s", font.pointSize, font.bold ? "b" : "");
    out += " text=\"" + text + "\"" + size;
    if (numberOfLines != 1)
        out += " lines=" + std::to_string(numberOfLines);
    if (textAlignment == UITextAlignment::Center)
        out += " center";
    else if (textAlignment == UITextAlignment::Right)
        out += " right";
    UIFont fitted = fittedFont();
    // Printed only when shrinking really changed the size.
    if (fitted.pointSize != font.pointSize) {
        std::snprintf(size, sizeof size, " fitted=%g", fitted.pointSize);
        out += size;
    }
}
