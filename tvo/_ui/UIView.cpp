// Views: geometry, the view tree, coordinate conversion and hit testing.
#include "UIView.h"

#include "UIViewController.h"
#include "UIWindow.h"

#include <algorithm>

// Stores geometry as bounds, center and transform; the frame is computed from these when read and
// split into them when set. The animatable setters skip equal values, save the old numbers, store
// the new ones and pass the old to changeProperty, which decides what is drawn. Views own their
// subviews, while m_superview is a plain pointer back, so tree edits must change both together
// before calling the hooks. Conversions climb to the topmost view and come down again, and hit
// testing descends from front to back.
UIView::UIView(CGRect frame)
{
    m_bounds = {{0, 0}, frame.size};
    m_center = {frame.midX(), frame.midY()};
}

UIView::~UIView()
{
    // Subviews may be owned elsewhere too and live on, so their pointer back must not dangle.
    for (auto& sub : m_subviews)
        sub->m_superview = nullptr;
    if (m_viewController && m_viewController->m_view.get() == this)
        m_viewController->m_view = nullptr;
}

CGRect UIView::frame() const
{
    const CGFloat w = m_bounds.size.width, h = m_bounds.size.height;
    if (m_transform.isIdentity())
        return {{m_center.x - w / 2, m_center.y - h / 2}, {w, h}};
    // Corners are taken relative to the center. A 100 x 50 view centered at (60, 60) and turned a
    // quarter reaches 25 points sideways and 50 up and down, so its frame is (35, 10) with size 50
    // x 100.
    CGPoint corners[4] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {-w / 2, h / 2}, {w / 2, h / 2}};
    CGFloat minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (auto c : corners) {
        CGPoint t = m_transform.apply(c);
        minX = std::min(minX, t.x);
        minY = std::min(minY, t.y);
        maxX = std::max(maxX, t.x);
        maxY = std::max(maxY, t.y);
    }
    return {{m_center.x + minX, m_center.y + minY}, {maxX - minX, maxY - minY}};
}

void UIView::setFrame(CGRect frame)
{
    // With a transform the frame is only a bounding box; set the center and,
    // when the transform keeps sizes (no rotation), the size.
    CGRect bounds = m_bounds;
    // Any transform other than the identity, even a plain translation, leaves the size as it was.
    if (m_transform.isIdentity())
        bounds.size = frame.size;
    setBounds(bounds);
    setCenter({frame.midX(), frame.midY()});
    // Runs even when nothing changed, and after a resize it follows the layout done by setBounds,
    // so layoutSubviews must bear repeated calls.
    layoutSubviews();
}

void UIView::setBounds(CGRect bounds)
{
    if (bounds == m_bounds)
        return;
    double old[6];
    readProperty(kBounds, old);
    // Must be compared before m_bounds is overwritten. A change of origin alone, as in scrolling,
    // causes no layout here.
    bool resized = bounds.size != m_bounds.size;
    m_bounds = bounds;
    changeProperty(kBounds, old);
    if (resized)
        layoutSubviews();
}

void UIView::setCenter(CGPoint center)
{
    if (center == m_center)
        return;
    double old[6];
    readProperty(kCenter, old);
    m_center = center;
    changeProperty(kCenter, old);
}

void UIView::setTransform(CGAffineTransform transform)
{
    if (transform == m_transform)
        return;
    double old[6];
    readProperty(kTransform, old);
    m_transform = transform;
    changeProperty(kTransform, old);
}

void UIView::setAlpha(double alpha)
{
    // Clamped before the comparison, so setting 1.5 on a view with alpha 1 counts as no change.
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha == m_alpha)
        return;
    double old[6];
    readProperty(kAlpha, old);
    m_alpha = alpha;
    changeProperty(kAlpha, old);
}

void UIView::adopt(std::shared_ptr<UIView> view)
{
    view->m_superview = this;
}

void UIView::addSubview(std::shared_ptr<UIView> view)
{
    insertSubviewAtIndex(std::move(view), m_subviews.size());
}

void UIView::insertSubviewAtIndex(std::shared_ptr<UIView> view, size_t index)
{
    // Putting a view inside itself or its own descendant would make a cycle of owning pointers and
    // endless walks up the tree.
    if (!view || view.get() == this || isDescendantOfView(view.get()))
        return;
    // Read before the move, since afterwards the old window can no longer be found from the view.
    UIWindow* oldWindow = view->window();
    if (view->m_superview == this) {
        auto at = std::find(m_subviews.begin(), m_subviews.end(), view);
        size_t from = size_t(at - m_subviews.begin());
        m_subviews.erase(at);
        // The index counts positions before the removal. Moving A to index 2 in A, B, C leaves B,
        // C and index 1, giving B, A, C.
        if (index > from)
            --index;
    } else if (view->m_superview) {
        // Passing false keeps the focus for now; it is given up below only if the window changes.
        view->detachFromSuperview(false);
    }
    index = std::min(index, m_subviews.size());
    m_subviews.insert(m_subviews.begin() + long(index), view);
    view->m_superview = this;
    didChangeSubviews();
    view->didMoveToSuperview();
    if (view->window() != oldWindow) {
        if (oldWindow)
            view->resignFocusWithin();
        view->notifyMovedToWindow();
    }
}

void UIView::insertSubviewBelow(std::shared_ptr<UIView> view, const UIView* sibling)
{
    auto at = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& s) { return s.get() == sibling; });
    // An unknown sibling puts the view in front of all the others.
    size_t index = at == m_subviews.end() ? m_subviews.size() : size_t(at - m_subviews.begin());
    insertSubviewAtIndex(std::move(view), index);
}

void UIView::insertSubviewAbove(std::shared_ptr<UIView> view, const UIView* sibling)
{
    auto at = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& s) { return s.get() == sibling; });
    size_t index = at == m_subviews.end() ? m_subviews.size() : size_t(at - m_subviews.begin()) + 1;
    insertSubviewAtIndex(std::move(view), index);
}

void UIView::removeFromSuperview() { detachFromSuperview(true); }

void UIView::detachFromSuperview(bool leaving)
{
    UIView* parent = m_superview;
    if (!parent)
        return;
    bool hadWindow = window() != nullptr;
    // Keep this view alive until it has left the tree.
    auto at = std::find_if(parent->m_subviews.begin(), parent->m_subviews.end(),
                           [&](auto& s) { return s.get() == this; });
    std::shared_ptr<UIView> self;
    if (at != parent->m_subviews.end()) {
        self = *at;
        parent->m_subviews.erase(at);
    }
    // Cleared before the hooks run, so they see the view already out of the tree. The local self
    // keeps it alive until they return.
    m_superview = nullptr;
    parent->didChangeSubviews();
    if (leaving)
        resignFocusWithin();
    didMoveToSuperview();
    if (hadWindow)
        notifyMovedToWindow();
}

void UIView::resignFocusWithin()
{
    auto* focused = dynamic_cast<UIView*>(UIResponder::currentFirstResponder());
    // Works after detaching too, because the walk up from the focused view still reaches this one.
    if (focused && focused->isDescendantOfView(this))
        focused->forceResignFirstResponder();
}

void UIView::notifyMovedToWindow()
{
    didMoveToWindow();
    // A copy, because the hooks may add or remove subviews during the walk.
    auto subs = m_subviews;
    for (auto& sub : subs)
        sub->notifyMovedToWindow();
}

void UIView::bringSubviewToFront(const UIView* view)
{
    auto at = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& s) { return s.get() == view; });
    if (at == m_subviews.end())
        return;
    auto keep = *at;
    m_subviews.erase(at);
    m_subviews.push_back(keep);
    didChangeSubviews();
}

void UIView::sendSubviewToBack(const UIView* view)
{
    auto at = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& s) { return s.get() == view; });
    if (at == m_subviews.end())
        return;
    auto keep = *at;
    m_subviews.erase(at);
    m_subviews.insert(m_subviews.begin(), keep);
    didChangeSubviews();
}

void UIView::raiseSubviews(const std::function<bool(const UIView&)>& onTop)
{
    auto below = [&](const std::shared_ptr<UIView>& view) { return !onTop(*view); };
    // Calls no didChangeSubviews, so an override of that hook can use it without recursing. With T
    // on top, the order a, T, b becomes a, b, T.
    if (!std::is_partitioned(m_subviews.begin(), m_subviews.end(), below))
        std::stable_partition(m_subviews.begin(), m_subviews.end(), below);
}

bool UIView::isDescendantOfView(const UIView* view) const
{
    // Starts at the view itself, so a view counts as its own descendant; a null argument gives
    // false.
    for (const UIView* v = this; v; v = v->m_superview)
        if (v == view)
            return true;
    return false;
}

UIView* UIView::viewWithTag(int wanted)
{
    if (tag == wanted)
        return this;
    for (auto& sub : m_subviews)
        if (UIView* found = sub->viewWithTag(wanted))
            return found;
    return nullptr;
}

UIWindow* UIView::window() const
{
    const UIView* top = this;
    while (top->m_superview)
        top = top->m_superview;
    // Null when the topmost view is not a window, which is how a detached tree is recognized.
    return dynamic_cast<UIWindow*>(const_cast<UIView*>(top));
}

void UIView::sizeToFit()
{
    CGSize size = sizeThatFits(m_bounds.size);
    CGRect f = frame();
    setFrame({f.origin, size});
}

CGPoint UIView::convertPointToSuperview(CGPoint p) const
{
    // The middle of the bounds lands on the center. With bounds at (0, 100), size 320 x 460 and
    // center (160, 230), the point (10, 120) becomes (10, 20): content scrolled by 100 appears 100
    // higher.
    CGPoint fromMiddle{p.x - m_bounds.midX(), p.y - m_bounds.midY()};
    CGPoint t = m_transform.apply(fromMiddle);
    return {m_center.x + t.x, m_center.y + t.y};
}

CGPoint UIView::convertPointFromSuperview(CGPoint p) const
{
    CGPoint t = m_transform.inverted().apply({p.x - m_center.x, p.y - m_center.y});
    return {t.x + m_bounds.midX(), t.y + m_bounds.midY()};
}

CGPoint UIView::convertPointToWindow(CGPoint p) const
{
    // Stops at the topmost view without converting out of it, so the result is in that view's own
    // points.
    for (const UIView* v = this; v->m_superview; v = v->m_superview)
        p = v->convertPointToSuperview(p);
    return p;
}

CGPoint UIView::convertPointFromWindow(CGPoint p) const
{
    std::vector<const UIView*> chain;
    for (const UIView* v = this; v->m_superview; v = v->m_superview)
        chain.push_back(v);
    // The chain was gathered from the inside out, but the outermost conversion has to come first.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        p = (*it)->convertPointFromSuperview(p);
    return p;
}

CGPoint UIView::convertPointToView(CGPoint p, const UIView* view) const
{
    // Goes through the topmost view, so both views must share one tree for the result to mean
    // anything.
    CGPoint inWindow = convertPointToWindow(p);
    return view ? view->convertPointFromWindow(inWindow) : inWindow;
}

CGPoint UIView::convertPointFromView(CGPoint p, const UIView* view) const
{
    CGPoint inWindow = view ? view->convertPointToWindow(p) : p;
    return convertPointFromWindow(inWindow);
}

bool UIView::pointInside(CGPoint point, const UIEvent*) const
{
    return m_bounds.contains(point);
}

UIView* UIView::hitTest(CGPoint point, const UIEvent* event)
{
    if (m_hidden || !userInteractionEnabled || m_alpha < 0.01)
        return nullptr;
    // Checked before the subviews, so parts of a subview outside these bounds get no touches,
    // whatever clipsToBounds says.
    if (!pointInside(point, event))
        return nullptr;
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        auto sub = *it; // a hit test may change the tree
        if (UIView* hit = sub->hitTest(sub->convertPointFromSuperview(point), event))
            return hit;
    }
    return this;
}

UIResponder* UIView::nextResponder() const
{
    // A controller comes between its view and that view's superview, which is what its own
    // nextResponder returns.
    if (m_viewController)
        return m_viewController;
    return m_superview;
}
