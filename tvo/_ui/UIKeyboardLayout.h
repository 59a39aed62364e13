// The on-screen keyboard's keys, where they are drawn: the one layout the
// renderer draws and the window matches touches against. The keyboard lies
// along the bottom of the screen as the status bar stands: under a portrait
// screen, or along the window's left edge (the bottom of a screen turned a
// quarter clockwise) in landscape. Keys are laid out in the keyboard's own
// upright frame, width across the screen's bottom edge.
#pragma once

#include "UIGeometry.h"
#include "UIResponder.h"

#include <string>
#include <vector>

struct UIKeyboardKey {
    // Page: to the other page of keys (123: digits and symbols; ABC: letters).
    enum class Kind { Character, Shift, Delete, Return, Page, Inert };
    CGRect frame;      // in the keyboard's upright frame
    std::string label; // what the key shows
    Kind kind;
    std::string text; // what a character key types, unshifted
    double labelSize; // points
    bool functionKey; // drawn in the darker shade of the keys that type no character
    bool boldLabel = false;
};

namespace UIKeyboardLayout {

// The typing keyboard's two pages: the letters, and the digits with the
// symbols an address or a number needs (@ . - and the like).
enum class Page { Letters, Symbols };

constexpr CGFloat kPortraitHeight = 216;
constexpr CGFloat kLandscapeHeight = 162;

// The keyboard's upright size over a screen of this size.
CGSize uprightSize(CGSize screen, bool landscape);
// The keyboard's rectangle in window points.
CGRect area(CGSize screen, bool landscape);
// A window point in the keyboard's upright frame.
CGPoint toUpright(CGPoint window, CGSize screen, bool landscape);
// The keys of a keyboard of that type and upright size, on that page (a
// number pad has one).
std::vector<UIKeyboardKey> keys(UIKeyboardType type, CGSize upright, Page page = Page::Letters);

} // namespace UIKeyboardLayout
