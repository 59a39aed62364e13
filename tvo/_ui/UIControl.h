// Controls: views that track a touch and send actions to their targets for
// control events (touch down, up inside, value changed, editing...).
#pragma once

#include "UIView.h"

#include <cstdint>

enum UIControlEvents : uint32_t {
    UIControlEventTouchDown = 1u << 0,
    UIControlEventTouchDownRepeat = 1u << 1,
    UIControlEventTouchDragInside = 1u << 2,
    UIControlEventTouchDragOutside = 1u << 3,
    UIControlEventTouchDragEnter = 1u << 4,
    UIControlEventTouchDragExit = 1u << 5,
    UIControlEventTouchUpInside = 1u << 6,
    UIControlEventTouchUpOutside = 1u << 7,
    UIControlEventTouchCancel = 1u << 8,
    UIControlEventValueChanged = 1u << 12,
    UIControlEventEditingDidBegin = 1u << 16,
    UIControlEventEditingChanged = 1u << 17,
    UIControlEventEditingDidEnd = 1u << 18,
    UIControlEventEditingDidEndOnExit = 1u << 19,
    UIControlEventAllTouchEvents = 0x00000FFFu,
    UIControlEventAllEvents = 0xFFFFFFFFu,
};

enum UIControlState : uint32_t {
    UIControlStateNormal = 0,
    UIControlStateHighlighted = 1u << 0,
    UIControlStateDisabled = 1u << 1,
    UIControlStateSelected = 1u << 2,
};

class UIControl : public UIView {
public:
    using UIView::UIView;
    const char* className() const override { return "UIControl"; }

    using Action = std::function<void(UIControl* sender)>;
    // The target only identifies the action for removeTarget; it is not owned.
    void addTarget(const void* target, Action action, uint32_t events);
    // Null target: every target. Removes the target's actions for those events.
    void removeTarget(const void* target, uint32_t events);
    // Runs every action registered for any of the events, in the order added.
    void sendActionsForControlEvents(uint32_t events);

    bool isEnabled() const { return m_enabled; }
    virtual void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted) { m_highlighted = highlighted; }
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected) { m_selected = selected; }
    bool isTracking() const { return m_tracking; }
    uint32_t state() const;

    void touchesBegan(const UITouchSet& touches, UIEvent& event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent& event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent& event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent& event) override;

    void describe(std::string& out) const override;

protected:
    // Hooks for controls that act on a tap (switch, segments, text field).
    virtual void tappedInside(CGPoint local) {}
    // How far outside its bounds a tracked touch still counts as inside.
    static constexpr CGFloat kTrackingSlop = 70;
    bool isInsideForTracking(CGPoint local) const;

private:
    struct Entry {
        const void* target;
        Action action;
        uint32_t events;
    };
    std::vector<Entry> m_targets;
    bool m_enabled = true;
    bool m_highlighted = false;
    bool m_selected = false;
    bool m_tracking = false;
    bool m_wasInside = false;
};
