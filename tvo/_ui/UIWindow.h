// The window: root of the view tree on the screen. It routes each touch to
// the view it began in (found by hit testing) and holds the views that
// float over everything (alerts).
#pragma once

#include "UIView.h"

#include <map>

class UIWindow : public UIView {
public:
    explicit UIWindow(CGRect frame = CGRectMake(0, 0, 320, 480));
    ~UIWindow() override;
    const char* className() const override { return "UIWindow"; }

    void makeKeyAndVisible();
    static UIWindow* keyWindow();

    // One finger's change, in window points. Returns the view that took the
    // touch (null when none did: the touch then belongs to the scene below).
    UIView* sendTouch(int identifier, UITouchPhase phase, CGPoint point, double timestamp = 0);
    // Cancels every touch in progress (a modal view appearing, the host losing focus).
    void cancelAllTouches();
    size_t activeTouchCount() const { return m_touches.size(); }

private:
    struct Active {
        UITouch touch;
        std::weak_ptr<UIView> owner;
    };
    std::map<int, Active> m_touches;
};
