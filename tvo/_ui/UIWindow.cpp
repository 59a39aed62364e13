// The window's touch routing.
#include "UIWindow.h"

#include "UIKeyboard.h"
#include "UIScrollView.h"

#include <algorithm>

namespace {

UIWindow* g_keyWindow = nullptr;

} // namespace

UIWindow::UIWindow(CGRect frame) : UIView(frame) {}

UIWindow::~UIWindow()
{
    // Another window may have become key since, and its pointer must survive this one's
    // destruction.
    if (g_keyWindow == this)
        g_keyWindow = nullptr;
}

void UIWindow::makeKeyAndVisible()
{
    g_keyWindow = this;
    setHidden(false);
}

UIWindow* UIWindow::keyWindow() { return g_keyWindow; }

void UIWindow::addAlertView(std::shared_ptr<UIView> view)
{
    // The raw pointer is taken first because the move below empties the shared one.
    UIView* alert = view.get();
    addSubview(std::move(view));
    // A null view, or one that did not become a subview here, stays out of the list:
    // alertLayerStart() subtracts the list's size from the number of subviews.
    if (!alert || alert->superview() != this)
        return;
    // Adding the same alert twice keeps one entry, since a duplicate would make alertLayerStart()
    // one too small.
    if (std::find(m_alertViews.begin(), m_alertViews.end(), alert) == m_alertViews.end())
        m_alertViews.push_back(alert);
    bringSubviewToFront(alert); // over the alerts already shown
}

// A view that has left the window leaves the layer; the layer's views go
// back above any view added or brought to the front after them.
void UIWindow::didChangeSubviews()
{
    const auto& views = subviews();
    // Entries are compared by address and not dereferenced, so an entry can be dropped without
    // touching the view it named.
    std::erase_if(m_alertViews, [&](const UIView* alert) {
        return std::none_of(views.begin(), views.end(), [alert](const auto& view) { return view.get() == alert; });
    });
    if (m_alertViews.empty())
        return;
    raiseSubviews([this](const UIView& view) {
        return std::find(m_alertViews.begin(), m_alertViews.end(), &view) != m_alertViews.end();
    });
}

bool UIWindow::scrollWheel(CGPoint point, CGFloat points)
{
    // Walks from the hit view outward. Each enabled scroll view is asked to move and its offset
    // read back: at offset 30, a turn of 10 asks for 20. If the offset has not changed, the next
    // scroll view outside it gets the turn.
    for (UIView* view = hitTest(convertPointFromWindow(point)); view; view = view->superview()) {
        auto* scroll = dynamic_cast<UIScrollView*>(view);
        if (!scroll || !scroll->scrollEnabled)
            continue;
        const CGPoint from = scroll->contentOffset();
        scroll->setContentOffset({from.x, from.y - points});
        if (scroll->contentOffset() != from)
            return true;
    }
    return false;
}

bool UIWindow::inAlertLayer(const UIView* view) const
{
    // The view itself counts as well as its ancestors; null gives false.
    for (; view; view = view->superview())
        if (std::find(m_alertViews.begin(), m_alertViews.end(), view) != m_alertViews.end())
            return true;
    return false;
}

// A finger that began on the keyboard: its key is pressed where it lifts.
bool UIWindow::keyboardTouch(int identifier, UITouchPhase phase, CGPoint point)
{
    if (!m_keyboardTouches.count(identifier))
        return false;
    if (phase == UITouchPhase::Ended || phase == UITouchPhase::Cancelled) {
        // The finger is forgotten before the key is pressed, so whatever the press sets off finds
        // it gone. A cancelled finger presses nothing.
        m_keyboardTouches.erase(identifier);
        if (phase == UITouchPhase::Ended)
            UIKeyboard::shared().pressKeyAt(point, bounds().size);
    }
    return true;
}

// Began picks the view and records it under the identifier; later phases go to that view wherever
// the finger has moved.
UIView* UIWindow::sendTouch(int identifier, UITouchPhase phase, CGPoint point, double timestamp)
{
    if (phase == UITouchPhase::Began) {
        // A finger that begins again while still recorded has its old touch cancelled first, so
        // the earlier view is told before its record is replaced.
        if (m_touches.count(identifier) || m_keyboardTouches.count(identifier))
            sendTouch(identifier, UITouchPhase::Cancelled, point, timestamp);
        UIView* hit = hitTest(convertPointFromWindow(point));
        // The alert test comes first because alerts lie above the keyboard: a point covered by
        // both goes to the alert.
        if (!inAlertLayer(hit) && UIKeyboard::shared().covers(point, bounds().size)) {
            m_keyboardTouches.insert(identifier);
            return this;
        }
        // A hit on the bare window counts as no taker.
        if (!hit || hit == this)
            return nullptr;
        // A view with exclusive touch takes no second finger, and while it
        // tracks one no other view takes a finger.
        for (auto& [id, active] : m_touches) {
            auto owner = active.owner.lock();
            if (owner && (owner->exclusiveTouch || hit->exclusiveTouch))
                return nullptr;
        }
        Active active;
        active.touch.identifier = identifier;
        active.touch.phase = phase;
        active.touch.windowLocation = active.touch.previousWindowLocation = point;
        active.touch.timestamp = timestamp;
        active.touch.view = hit;
        // The weak pointer lets the view die while the finger is down; touch.view alone could not
        // show that.
        active.owner = hit->weak_from_this();
        m_touches[identifier] = active;
    }
    if (keyboardTouch(identifier, phase, point))
        return this;
    auto found = m_touches.find(identifier);
    if (found == m_touches.end())
        return nullptr;
    Active& active = found->second;
    // The lock also keeps the view alive until this call returns, even if its handler takes it out
    // of the window.
    std::shared_ptr<UIView> owner = active.owner.lock();
    // With its view gone, the touch is dropped without using touch.view, and later phases of this
    // finger find no record.
    if (!owner && active.touch.view != this) {
        m_touches.erase(found);
        return nullptr;
    }
    active.touch.previousWindowLocation = active.touch.windowLocation;
    active.touch.windowLocation = point;
    active.touch.phase = phase;
    active.touch.timestamp = timestamp;
    UIEvent event;
    event.timestamp = timestamp;
    for (auto& [id, other] : m_touches) {
        if (id != identifier)
            other.touch.phase = UITouchPhase::Stationary;
        event.allTouches.push_back(&other.touch);
    }
    UITouch touch = active.touch; // survives the entry's removal below
    UITouchSet changed{&touch};
    UIView* target = touch.view;
    if (phase == UITouchPhase::Ended || phase == UITouchPhase::Cancelled) {
        // Leave the record before the view reacts: the view may start new
        // touches or close the window's content.
        event.allTouches.clear();
        // The list is rebuilt because its pointer to the ending touch leads into the map entry
        // erased below; the local copy takes its place.
        for (auto& [id, other] : m_touches)
            if (id != identifier)
                event.allTouches.push_back(&other.touch);
        event.allTouches.push_back(&touch);
        m_touches.erase(found);
    }
    switch (phase) {
    case UITouchPhase::Began:
        target->touchesBegan(changed, event);
        break;
    case UITouchPhase::Moved:
    case UITouchPhase::Stationary:
        target->touchesMoved(changed, event);
        break;
    case UITouchPhase::Ended:
        target->touchesEnded(changed, event);
        break;
    case UITouchPhase::Cancelled:
        target->touchesCancelled(changed, event);
        break;
    }
    return target;
}

void UIWindow::cancelAllTouches()
{
    // Keyboard fingers are dropped without pressing a key.
    m_keyboardTouches.clear();
    // Identifiers and places are copied first, because each sendTouch erases from the map, and a
    // view's reaction may change it further. An identifier already gone by its turn is ignored
    // there.
    std::vector<std::pair<int, CGPoint>> ids;
    for (auto& [id, active] : m_touches)
        ids.emplace_back(id, active.touch.windowLocation);
    for (auto [id, at] : ids)
        sendTouch(id, UITouchPhase::Cancelled, at);
}
