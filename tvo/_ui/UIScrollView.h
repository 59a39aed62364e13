// Scroll views: a window onto a larger content area. The content offset is
// the bounds' origin, so subviews placed in content points scroll with it.
// A finger dragged more than a few points scrolls; paging snaps to pages.
#pragma once

#include "UIView.h"

class UIScrollView;

class UIScrollViewDelegate {
public:
    virtual ~UIScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(UIScrollView*) {}
    virtual void scrollViewWillBeginDragging(UIScrollView*) {}
    virtual void scrollViewDidEndDragging(UIScrollView*, bool willDecelerate) {}
};

class UIScrollView : public UIView {
public:
    explicit UIScrollView(CGRect frame = {}) : UIView(frame) { clipsToBounds = true; }
    const char* className() const override { return "UIScrollView"; }

    CGSize contentSize() const { return m_contentSize; }
    void setContentSize(CGSize size);
    CGPoint contentOffset() const { return bounds().origin; }
    // Clamped to the content: 0 up to content size minus view size.
    void setContentOffset(CGPoint offset, bool animated = false);
    void scrollRectToVisible(CGRect rect, bool animated = false);

    UIScrollViewDelegate* delegate = nullptr;
    bool scrollEnabled = true;
    bool pagingEnabled = false;
    bool bounces = true;
    bool showsVerticalScrollIndicator = true;
    bool showsHorizontalScrollIndicator = true;
    bool isDragging() const { return m_dragging; }

    void touchesBegan(const UITouchSet& touches, UIEvent& event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent& event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent& event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent& event) override;
    void describe(std::string& out) const override;

protected:
    // The offset changed (layout of visible content, e.g. table rows).
    virtual void contentOffsetChanged() {}
    // A touch that ended without scrolling: a tap at a point of the content.
    virtual void tappedAt(CGPoint contentPoint) {}
    static constexpr CGFloat kDragThreshold = 8;

private:
    CGPoint clamp(CGPoint offset) const;
    CGSize m_contentSize;
    bool m_tracking = false;
    bool m_dragging = false;
    CGPoint m_touchStart;
    CGPoint m_offsetStart;
};
