// The estimated text measurer and the UTF-8 helpers.
#include "UITextMeasure.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace {

// Average advance of the system font: about 0.6 of the size per character.
class EstimateMeasurer final : public UITextMeasurer {
public:
    CGSize measure(const std::string& text, const UIFont& font, CGFloat maxWidth, int maxLines) const override
    {
        const CGFloat advance = font.pointSize * (font.bold ? 0.65 : 0.6);
        const CGFloat lineHeight = font.pointSize * 1.2;
        std::vector<CGFloat> lines;
        std::istringstream paragraphs(text);
        std::string paragraph;
        while (std::getline(paragraphs, paragraph)) {
            CGFloat width = 0;
            std::istringstream words(paragraph);
            std::string word;
            // Runs of spaces count as one. A blank paragraph has no words but still adds a line of
            // zero width.
            while (words >> word) {
                CGFloat w = utf8Length(word) * advance;
                CGFloat withSpace = width > 0 ? width + advance + w : w;
                // A word is not wrapped when its line is empty, so one wider than maxWidth gets
                // its own line and the result is capped below.
                if (maxWidth > 0 && width > 0 && withSpace > maxWidth) {
                    lines.push_back(width);
                    width = w;
                } else {
                    width = withSpace;
                }
            }
            lines.push_back(width);
        }
        if (lines.empty())
            return {0, text.empty() ? 0 : lineHeight};
        if (maxLines > 0 && lines.size() > size_t(maxLines))
            lines.resize(size_t(maxLines));
        CGFloat widest = 0;
        for (CGFloat w : lines)
            widest = std::max(widest, w);
        if (maxWidth > 0)
            widest = std::min(widest, maxWidth);
        return {widest, lines.size() * lineHeight};
    }
};

const EstimateMeasurer g_estimate;
const UITextMeasurer* g_measurer = nullptr;

} // namespace

// Only the pointer is kept, so the measurer must outlive its use here or be replaced first.
void setTextMeasurer(const UITextMeasurer* measurer) { g_measurer = measurer; }

const UITextMeasurer& textMeasurer() { return g_measurer ? *g_measurer : g_estimate; }

UIFont fontToFitWidth(const std::string& text, const UIFont& font, CGFloat width, double minimumSize)
{
    UIFont f = font;
    while (f.pointSize > minimumSize && sizeWithFont(text, f).width > width) {
        // The last step lands exactly on the minimum: from 12.5 with minimum 12 it goes to 12.
        // Text may still be too wide there.
        double next = std::max(minimumSize, f.pointSize - 1);
        if (next <= 0)
            break;
        f = f.fontWithSize(next);
    }
    return f;
}

size_t utf8Length(const std::string& text)
{
    size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

size_t utf8Offset(const std::string& text, size_t codePoints)
{
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == codePoints)
                return i;
            ++seen;
        }
    }
    // A position at or past the end gives the byte size, so it can serve as the end of a range.
    return text.size();
}
