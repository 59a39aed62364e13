// Scroll views: offset clamping, dragging and paging.
#include "UIScrollView.h"

#include <cmath>

// Turns finger movement into a content offset, stored as the bounds' origin. touchesBegan records
// the finger and the offset, touchesMoved scrolls relative to both, and touchesEnded finishes with
// a tap or a snap to a page. Offset changes go through setContentOffset, which clamps them, so
// setting a smaller content size also pulls the offset back into range.
void UIScrollView::setContentSize(CGSize size)
{
    m_contentSize = size;
    setContentOffset(contentOffset());
}

CGPoint UIScrollView::clamp(CGPoint o) const
{
    // Content 1000 high in a view 480 high allows offsets from 0 to 520. Content smaller than the
    // view gives 0, which also keeps the upper limit from falling below the lower one.
    CGFloat maxX = std::max<CGFloat>(0, m_contentSize.width - bounds().size.width);
    CGFloat maxY = std::max<CGFloat>(0, m_contentSize.height - bounds().size.height);
    return {std::clamp<CGFloat>(o.x, 0, maxX), std::clamp<CGFloat>(o.y, 0, maxY)};
}

void UIScrollView::setContentOffset(CGPoint offset, bool animated)
{
    offset = clamp(offset);
    if (offset == contentOffset()) {
        // The content size may have changed even if the offset did not, so subclasses still get to
        // lay out; the delegate is not told.
        contentOffsetChanged();
        return;
    }
    if (animated) {
        beginAnimations("UIScrollView scroll");
        setAnimationDuration(0.3);
    }
    setBounds({offset, bounds().size});
    if (animated)
        commitAnimations();
    contentOffsetChanged();
    if (delegate)
        delegate->scrollViewDidScroll(this);
}

void UIScrollView::scrollRectToVisible(CGRect rect, bool animated)
{
    // Moves each axis no further than needed: with a height of 480 and offset 0, a rect from 500
    // to 540 gives offset 60.
    CGPoint o = contentOffset();
    CGSize size = bounds().size;
    if (rect.minY() < o.y)
        o.y = rect.minY();
    else if (rect.maxY() > o.y + size.height)
        o.y = rect.maxY() - size.height;
    if (rect.minX() < o.x)
        o.x = rect.minX();
    else if (rect.maxX() > o.x + size.width)
        o.x = rect.maxX() - size.width;
    setContentOffset(o, animated);
}

void UIScrollView::touchesBegan(const UITouchSet& touches, UIEvent&)
{
    if (touches.empty())
        return;
    m_tracking = true;
    m_dragging = false;
    m_touchStart = touches.front()->windowLocation;
    m_offsetStart = contentOffset();
}

void UIScrollView::touchesMoved(const UITouchSet& touches, UIEvent&)
{
    if (!m_tracking || touches.empty())
        return;
    CGPoint now = touches.front()->windowLocation;
    CGFloat dx = now.x - m_touchStart.x, dy = now.y - m_touchStart.y;
    if (!m_dragging) {
        // The distance is measured diagonally: 6 points each way is about 8.5 and starts a drag.
        if (!scrollEnabled || std::hypot(dx, dy) < kDragThreshold)
            return;
        m_dragging = true;
        if (delegate)
            delegate->scrollViewWillBeginDragging(this);
    }
    // Always computed from the start of the touch, so a finger 30 points further up means an
    // offset 30 larger.
    setContentOffset({m_offsetStart.x - dx, m_offsetStart.y - dy});
}

void UIScrollView::touchesEnded(const UITouchSet& touches, UIEvent&)
{
    if (!m_tracking || touches.empty())
        return;
    m_tracking = false;
    if (!m_dragging) {
        tappedAt(touches.front()->locationInView(this));
        return;
    }
    m_dragging = false;
    if (delegate)
        delegate->scrollViewDidEndDragging(this, pagingEnabled);
    if (pagingEnabled) {
        CGSize page = bounds().size;
        CGPoint o = contentOffset();
        // At width 320 an offset of 500 is 1.56 pages, which rounds to 2 and snaps to 640. An
        // empty page size would divide by zero.
        if (page.width > 0)
            o.x = std::round(o.x / page.width) * page.width;
        if (page.height > 0)
            o.y = std::round(o.y / page.height) * page.height;
        setContentOffset(o, true);
    }
}

void UIScrollView::touchesCancelled(const UITouchSet&, UIEvent&)
{
    m_tracking = false;
    m_dragging = false;
}

void UIScrollView::describe(std::string& out) const
{
    char text[96];
    std::snprintf(text, sizeof text, " content=%gx%g offset=(%g,%g)", m_contentSize.width, m_contentSize.height,
                  contentOffset().x, contentOffset().y);
    out += text;
}
