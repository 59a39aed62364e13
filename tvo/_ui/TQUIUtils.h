// View utilities shared by the widgets and the screens: finding a tagged
// view or bar item, enabling bar items, fonts for tagged items, fading sub
// views in and out, fitting a multi-line text, and rounded rectangles.
#pragma once

#include "CGContext.h"
#include "UIColor.h"
#include "UIView.h"

#include <functional>
#include <string>

class UIButton;

class UIBarItem;
class UILabel;

// What getSubItemWithTag found: a view, a toolbar's bar item, or nothing.
struct TQTaggedItem {
    UIView* view = nullptr;
    UIBarItem* barItem = nullptr;
    explicit operator bool() const { return view || barItem; }
};

// The first object with the tag, depth first: the view itself; for a
// toolbar, its bar items in order; then each subview in order, recursively.
TQTaggedItem getSubItemWithTag(UIView* view, int tag);

// Finds the tagged object; when it is a bar item, sets its enabled state
// and, given an image name, its image from the resources.
void updateUIBarItem(UIView* root, int tag, bool enabled, const char* imageName = nullptr);

// Gives every tagged button or label the font; tags is a list ended by 0.
void setItemsFont(UIView* root, const int* tags, const UIFont& font);

// The first button of that title in the view or below it, in subview order; null when none.
UIButton* buttonTitled(const UIView& root, const std::string& title);

// Inserts the view into the parent below the sibling (on top without one),
// shown, exclusive touch, and fades it in (0.75 s) when animated.
void openSubView(const std::shared_ptr<UIView>& view, UIView* parent, const UIView* sibling, bool animated);

using TQAnimationDidStop = std::function<void(const std::string& name, bool finished, void* context)>;
// Fades the view out: with a handler over 0.5 s, the handler told at the
// end (the view as context) where the caller removes it; without one, at
// once. The view stays in its parent.
void closeSubView(UIView* view, TQAnimationDidStop didStop = {});

// Gives a multi-line label the largest font, from startSize down to its
// minimum font size in steps of 0.5 point, at which its text wrapped to its
// width fits its height; the minimum itself when nothing larger fits.
void adjustMultiLineText(UILabel* label, double startSize);

// Corner bits of drawRoundedRect.
enum TQRoundedCorner { kTQCornerTopLeft = 1, kTQCornerTopRight = 2, kTQCornerBottomLeft = 4, kTQCornerBottomRight = 8 };

// Draws the rect, inset by the line width, with the corners whose bit is
// set rounded by the radius (all square with radius 0).
void drawRoundedRect(CGContext& context, CGRect rect, CGFloat radius, CGFloat lineWidth, CGPathDrawingMode mode,
                     int corners);
