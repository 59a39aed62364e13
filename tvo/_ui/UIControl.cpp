// Controls: target/action bookkeeping and touch tracking.
#include "UIControl.h"

// Turns the touches of one gesture into control events and runs the actions registered for them. A
// touch that begins on an enabled control starts tracking; moves, end and cancel do nothing
// without it. Each handler updates its flags before sending, so actions see the control's new
// state.
void UIControl::addTarget(const void* target, Action action, uint32_t events)
{
    if (action && events)
        m_targets.push_back({target, std::move(action), events});
}

void UIControl::removeTarget(const void* target, uint32_t events)
{
    for (auto& e : m_targets)
        if (!target || e.target == target)
            e.events &= ~events;
    // An entry registered for several events survives until its last bit is cleared: 0x41 less
    // 0x40 leaves 0x01 and stays.
    std::erase_if(m_targets, [](const Entry& e) { return e.events == 0; });
}

void UIControl::sendActionsForControlEvents(uint32_t events)
{
    // The matching actions are copied first because an action may add or remove targets, which
    // would invalidate a loop over m_targets. One removed during the run still gets its turn.
    std::vector<Action> toRun;
    for (auto& e : m_targets)
        if (e.events & events)
            toRun.push_back(e.action);
    auto keep = weak_from_this().lock(); // an action may remove this control
    for (auto& action : toRun)
        action(this);
}

uint32_t UIControl::state() const
{
    uint32_t s = UIControlStateNormal;
    if (m_highlighted)
        s |= UIControlStateHighlighted;
    if (!m_enabled)
        s |= UIControlStateDisabled;
    if (m_selected)
        s |= UIControlStateSelected;
    return s;
}

bool UIControl::isInsideForTracking(CGPoint local) const
{
    // Negative insets enlarge the rectangle: bounds of 100 by 40 at the origin accept x from -70
    // up to 170 and y from -70 up to 110.
    return bounds().insetBy(-kTrackingSlop, -kTrackingSlop).contains(local);
}

void UIControl::touchesBegan(const UITouchSet& touches, UIEvent&)
{
    if (!m_enabled || touches.empty())
        return;
    m_tracking = true;
    m_wasInside = true;
    setHighlighted(true);
    sendActionsForControlEvents(UIControlEventTouchDown);
}

void UIControl::touchesMoved(const UITouchSet& touches, UIEvent&)
{
    if (!m_tracking || touches.empty())
        return;
    bool inside = isInsideForTracking(touches.front()->locationInView(this));
    setHighlighted(inside);
    uint32_t events = inside ? UIControlEventTouchDragInside : UIControlEventTouchDragOutside;
    // Crossing the edge adds enter or exit to the same send, so an action registered for both bits
    // runs once.
    if (inside != m_wasInside)
        events |= inside ? UIControlEventTouchDragEnter : UIControlEventTouchDragExit;
    m_wasInside = inside;
    sendActionsForControlEvents(events);
}

void UIControl::touchesEnded(const UITouchSet& touches, UIEvent&)
{
    if (!m_tracking || touches.empty())
        return;
    m_tracking = false;
    CGPoint local = touches.front()->locationInView(this);
    bool inside = isInsideForTracking(local);
    setHighlighted(false);
    // The control's own response comes before the actions, so they find its effect already in
    // place.
    if (inside)
        tappedInside(local);
    sendActionsForControlEvents(inside ? UIControlEventTouchUpInside : UIControlEventTouchUpOutside);
}

void UIControl::touchesCancelled(const UITouchSet&, UIEvent&)
{
    if (!m_tracking)
        return;
    m_tracking = false;
    setHighlighted(false);
    sendActionsForControlEvents(UIControlEventTouchCancel);
}

void UIControl::describe(std::string& out) const
{
    if (!m_enabled)
        out += " disabled";
    if (m_highlighted)
        out += " highlighted";
    if (m_selected)
        out += " selected";
}
