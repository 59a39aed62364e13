// The keyboard's keys: letters in three rows with shift and delete beside
// the last, then 123, space and return; the same frame of digits and
// symbols, with ABC in place of 123; or the number pad's three columns.
#include "UIKeyboardLayout.h"

#include <array>

namespace UIKeyboardLayout {

namespace {

using Kind = UIKeyboardKey::Kind;

// Three columns of four rows: the digits 1 to 9, then 0 between an empty
// key and delete.
std::vector<UIKeyboardKey> numberPad(CGSize size)
{
    const std::array<const char*, 12> labels = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "", "0", "\u232B"};
    const CGFloat gap = 6, keyWidth = (size.width - gap * 4) / 3, rowHeight = (size.height - gap) / 4;
    const CGFloat keyHeight = rowHeight - gap;
    std::vector<UIKeyboardKey> keys;
    for (size_t k = 0; k < labels.size(); ++k) {
        const CGRect frame =
            CGRectMake(gap + (keyWidth + gap) * CGFloat(k % 3), gap + rowHeight * CGFloat(k / 3), keyWidth, keyHeight);
        const std::string label = labels[k];
        const bool digit = !label.empty() && label[0] >= '0' && label[0] <= '9';
        const Kind kind = digit ? Kind::Character : label.empty() ? Kind::Inert : Kind::Delete;
        keys.push_back({frame, label, kind, digit ? label : "", keyHeight * 0.5, !digit, digit});
    }
    return keys;
}

// Three rows of typing keys over a bottom row of the page key, space and
// return. Each row is centred; the third has shift (letters only) and
// delete beside it, and its keys are as wide as they need to fill the width
// the letters' third row takes.
std::vector<UIKeyboardKey> typing(CGSize size, Page page)
{
    const bool letters = page == Page::Letters;
    const std::array<std::string, 3> rows = letters ? std::array<std::string, 3>{"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"}
                                                    : std::array<std::string, 3>{"1234567890", "-/:;()$&@\"", ".,?!'"};
    const CGFloat pitch = size.width / 10; // one letter key and its gap
    const CGFloat gap = pitch * 0.12;
    const CGFloat rowHeight = size.height / 4;
    const CGFloat keyHeight = rowHeight * 0.78;
    const double letterSize = keyHeight * 0.5;
    const double wordSize = letterSize * 0.75;
    const auto rowTop = [&](int row) { return rowHeight * CGFloat(row) + (rowHeight - keyHeight) / 2 + 2; };
    std::vector<UIKeyboardKey> keys;
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::string& row = rows[r];
        // The symbols' third row spreads its five keys over the letters' seven.
        const CGFloat keyPitch = r == 2 && !letters ? pitch * 7 / CGFloat(row.size()) : pitch;
        const CGFloat left = (size.width - keyPitch * CGFloat(row.size())) / 2;
        for (size_t k = 0; k < row.size(); ++k) {
            const CGRect frame =
                CGRectMake(left + keyPitch * CGFloat(k) + gap / 2, rowTop(int(r)), keyPitch - gap, keyHeight);
            const std::string shown = row.substr(k, 1);
            const std::string typed = letters ? std::string(1, char(row[k] - 'A' + 'a')) : shown;
            keys.push_back({frame, shown, Kind::Character, typed, letterSize, false});
        }
    }
    // Shift and delete beside the last row, then the bottom row.
    const CGFloat side = (size.width - pitch * 7) / 2 - gap;
    if (letters)
        keys.push_back(
            {CGRectMake(gap / 2, rowTop(2), side - gap / 2, keyHeight), "\u21E7", Kind::Shift, "", letterSize, true});
    keys.push_back({CGRectMake(size.width - side, rowTop(2), side - gap / 2, keyHeight), "\u232B", Kind::Delete, "",
                    letterSize, true});
    keys.push_back({CGRectMake(gap / 2, rowTop(3), pitch * 2.5 - gap, keyHeight), letters ? "123" : "ABC", Kind::Page,
                    "", wordSize, true});
    keys.push_back({CGRectMake(pitch * 2.5 + gap / 2, rowTop(3), pitch * 5 - gap, keyHeight), "space", Kind::Character,
                    " ", wordSize, false});
    keys.push_back({CGRectMake(pitch * 7.5 + gap / 2, rowTop(3), pitch * 2.5 - gap, keyHeight), "return", Kind::Return,
                    "", wordSize, true});
    return keys;
}

} // namespace

CGSize uprightSize(CGSize screen, bool landscape)
{
    return landscape ? CGSize{screen.height, kLandscapeHeight} : CGSize{screen.width, kPortraitHeight};
}

CGRect area(CGSize screen, bool landscape)
{
    return landscape ? CGRectMake(0, 0, kLandscapeHeight, screen.height)
                     : CGRectMake(0, screen.height - kPortraitHeight, screen.width, kPortraitHeight);
}

CGPoint toUpright(CGPoint window, CGSize screen, bool landscape)
{
    // Turned a quarter clockwise, the keyboard's bottom edge is the window's left.
    return landscape ? CGPoint{window.y, kLandscapeHeight - window.x}
                     : CGPoint{window.x, window.y - (screen.height - kPortraitHeight)};
}

std::vector<UIKeyboardKey> keys(UIKeyboardType type, CGSize upright, Page page)
{
    return type == UIKeyboardType::NumberPad ? numberPad(upright) : typing(upright, page);
}

} // namespace UIKeyboardLayout
