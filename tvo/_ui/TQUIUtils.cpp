// View utilities.
#include "TQUIUtils.h"

#include "UIButton.h"
#include "UILabel.h"
#include "UIToolbar.h"

#include <cassert>

// Finds views and bar items in a view tree, changes what it finds, fades sub views, fits label
// text and draws rounded rectangles. The tag search serves both updateUIBarItem and setItemsFont.
// What the searches return are plain pointers owned by the tree, to be used only while the tree
// keeps those objects.
TQTaggedItem getSubItemWithTag(UIView* view, int tag)
{
    if (!view)
        return {};
    if (view->tag == tag)
        return {view, nullptr};
    if (auto* toolbar = dynamic_cast<UIToolbar*>(view))
        for (auto& item : toolbar->items())
            if (item->tag == tag)
                return {nullptr, item.get()};
    auto subviews = view->subviews();
    // A match deep inside an earlier subview wins over a later subview that carries the tag
    // itself.
    for (auto& sub : subviews)
        if (TQTaggedItem found = getSubItemWithTag(sub.get(), tag))
            return found;
    return {};
}

void updateUIBarItem(UIView* root, int tag, bool enabled, const char* imageName)
{
    // The search ends at the first match, so a plain view with this tag that comes before the bar
    // item leaves barItem null and nothing is changed.
    UIBarItem* item = getSubItemWithTag(root, tag).barItem;
    if (!item)
        return;
    item->enabled = enabled;
    if (imageName)
        item->image = UIImage::imageNamed(imageName);
}

void setItemsFont(UIView* root, const int* tags, const UIFont& font)
{
    assert(tags && "tags");
    if (!tags)
        return;
    // The 0 ends the list, so items with tag 0 cannot be named in it.
    for (; *tags != 0; ++tags) {
        UIView* view = getSubItemWithTag(root, *tags).view;
        if (auto* button = dynamic_cast<UIButton*>(view))
            button->font = font;
        else if (auto* label = dynamic_cast<UILabel*>(view))
            label->font = font;
    }
}

UIButton* buttonTitled(const UIView& root, const std::string& title)
{
    // The search itself only reads, but callers get a button they may change, hence the cast.
    if (auto* button = dynamic_cast<const UIButton*>(&root); button && button->currentTitle() == title)
        return const_cast<UIButton*>(button);
    for (const auto& child : root.subviews())
        if (UIButton* found = child ? buttonTitled(*child, title) : nullptr)
            return found;
    return nullptr;
}

void openSubView(const std::shared_ptr<UIView>& view, UIView* parent, const UIView* sibling, bool animated)
{
    if (!view || !parent)
        return;
    if (sibling)
        parent->insertSubviewBelow(view, sibling);
    else
        parent->addSubview(view);
    view->setHidden(false);
    // Set before the animation block opens, so the fade has 0 as its start; only the change to 1
    // below is animated.
    view->setAlpha(0);
    view->exclusiveTouch = true;
    if (animated) {
        UIView::beginAnimations("kOpenSubViewAnimation");
        UIView::setAnimationCurve(UIViewAnimationCurve::EaseInOut);
        UIView::setAnimationDuration(0.75);
    }
    view->setAlpha(1);
    if (animated)
        UIView::commitAnimations();
}

void closeSubView(UIView* view, TQAnimationDidStop didStop)
{
    if (!view)
        return;
    // Kept in a variable because the handler is moved away below and could no longer be tested at
    // the end.
    const bool animated = bool(didStop);
    if (animated) {
        UIView::beginAnimations("kOpenSubViewAnimation", view);
        UIView::setAnimationCurve(UIViewAnimationCurve::EaseInOut);
        UIView::setAnimationDuration(0.5);
        UIView::setAnimationDidStop(std::move(didStop));
    }
    view->setAlpha(0);
    if (animated)
        UIView::commitAnimations();
}

void adjustMultiLineText(UILabel* label, double startSize)
{
    if (!label || label->minimumFontSize > startSize)
        return;
    const double minimum = label->minimumFontSize;
    const CGSize box = label->bounds().size;
    double size = startSize;
    for (;;) {
        UIFont font = label->font.fontWithSize(size);
        CGSize measured = sizeWithFont(label->text, font, box.width, 0);
        // The minimum is accepted even when the text is still too high. With a start of 17 and a
        // minimum of 16, the sizes tried are 17, 16.5 and 16, and the first that fits is kept.
        if (measured.height <= box.height || size <= minimum) {
            label->font = font;
            return;
        }
        size -= 0.5;
        if (size < minimum)
            return;
    }
}

void drawRoundedRect(CGContext& context, CGRect rect, CGFloat radius, CGFloat lineWidth, CGPathDrawingMode mode,
                     int corners)
{
    context.setLineWidth(lineWidth);
    context.setShouldAntialias(true);
    // A stroke lies half on each side of its path: with a line width of 2 the path runs 2 points
    // inside the rect and the outer edge of the stroke 1 point inside, so nothing is cut off.
    const CGRect r = rect.insetBy(lineWidth, lineWidth);
    context.beginPath();
    if (radius == 0) {
        context.addRect(r);
    } else {
        // A corner whose bit is clear gets radius 0, which turns its arc into a plain line to the
        // corner point.
        auto corner = [&](int bit) { return (corners & bit) ? radius : 0.0; };
        // Starts in the middle of the left edge, not at a corner, so that all four corners can be
        // drawn alike as arcs between edge middles.
        context.moveToPoint({r.minX(), r.midY()});
        context.addArcToPoint({r.minX(), r.minY()}, {r.midX(), r.minY()}, corner(kTQCornerTopLeft));
        context.addArcToPoint({r.maxX(), r.minY()}, {r.maxX(), r.midY()}, corner(kTQCornerTopRight));
        context.addArcToPoint({r.maxX(), r.maxY()}, {r.midX(), r.maxY()}, corner(kTQCornerBottomRight));
        context.addArcToPoint({r.minX(), r.maxY()}, {r.minX(), r.midY()}, corner(kTQCornerBottomLeft));
        context.closePath();
    }
    context.drawPath(mode);
}
