// The window: root of the view tree on the screen. It routes each touch to
// the view it began in (found by hit testing) and holds the views that
// float over everything (alerts): its alert layer stays above every other
// view of the window, whatever is added or brought to the front later, and
// above the keyboard. A touch that begins on the drawn keyboard, outside
// the alert layer, belongs to the keyboard: the key under the finger when
// it lifts is pressed, and no view under the keyboard hears of it.
#pragma once

#include "UIView.h"

#include <map>
#include <set>

class UIWindow : public UIView {
public:
    explicit UIWindow(CGRect frame = CGRectMake(0, 0, 320, 480));
    ~UIWindow() override;
    const char* className() const override { return "UIWindow"; }

    void makeKeyAndVisible();
    static UIWindow* keyWindow();

    // One finger's change, in window points. Returns the view that took the
    // touch (the window itself for a finger on the keyboard; null when none
    // did: the touch then belongs to the scene below).
    UIView* sendTouch(int identifier, UITouchPhase phase, CGPoint point, double timestamp = 0);
    // A mouse wheel turned over a point (window points) by this many points,
    // above 0 toward the content's top: the innermost scroll view under the
    // point that can move that way moves its content. False when none can.
    bool scrollWheel(CGPoint point, CGFloat points);
    // Cancels every touch in progress (a modal view appearing, the host losing focus).
    void cancelAllTouches();
    size_t activeTouchCount() const { return m_touches.size(); }

    // Adds a view to the alert layer, above the views already there; it
    // leaves the layer when it leaves the window.
    void addAlertView(std::shared_ptr<UIView> view);
    // Whether a view of the alert layer is in the window: it takes the
    // touches and the keyboard's input.
    bool showsAlertView() const { return !m_alertViews.empty(); }
    // The index in subviews() of the alert layer's first view (the number of
    // subviews when it is empty): what is drawn under the layer comes before.
    size_t alertLayerStart() const { return subviews().size() - m_alertViews.size(); }

protected:
    void didChangeSubviews() override;

private:
    bool inAlertLayer(const UIView* view) const;
    bool keyboardTouch(int identifier, UITouchPhase phase, CGPoint point);

    struct Active {
        UITouch touch;
        std::weak_ptr<UIView> owner;
    };
    std::map<int, Active> m_touches;
    std::set<int> m_keyboardTouches;         // the fingers on the keyboard
    std::vector<const UIView*> m_alertViews; // subviews of this window only
};
