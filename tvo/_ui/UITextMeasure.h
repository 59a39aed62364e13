// Measuring text for layout (labels that shrink to fit, sizeToFit, multi-
// line fitting). The model ships a plain estimate; the renderer installs a
// measurer that lays the text out exactly as it will be drawn.
#pragma once

#include "UIColor.h"
#include "UIGeometry.h"

#include <string>

enum class UITextAlignment { Left = 0, Center = 1, Right = 2 };
enum class UILineBreakMode { WordWrap = 0, CharacterWrap, Clip, HeadTruncation, TailTruncation, MiddleTruncation };

class UITextMeasurer {
public:
    virtual ~UITextMeasurer() = default;
    // Size of the text in the font, wrapped at words to maxWidth (no wrapping
    // when maxWidth <= 0) and cut to maxLines (0: no limit).
    virtual CGSize measure(const std::string& text, const UIFont& font, CGFloat maxWidth, int maxLines) const = 0;
};

// Null restores the estimate.
void setTextMeasurer(const UITextMeasurer* measurer);
const UITextMeasurer& textMeasurer();

inline CGSize sizeWithFont(const std::string& text, const UIFont& font, CGFloat maxWidth = 0, int maxLines = 0)
{
    return textMeasurer().measure(text, font, maxWidth, maxLines);
}

// The font at the largest size, one point at a time down to `minimumSize`,
// at which the text fits `width` on one line.
UIFont fontToFitWidth(const std::string& text, const UIFont& font, CGFloat width, double minimumSize);

// Number of Unicode code points in a UTF-8 text, and the byte offset of a code point.
size_t utf8Length(const std::string& text);
size_t utf8Offset(const std::string& text, size_t codePoints);
