// A backdrop that swallows touches: touches that reach it go no further,
// and every touch that lands on it (or its subviews) but not on a button
// picker is reported to the message delegate as message 104.
#pragma once

#include "MessageHandlerDelegate.h"
#include "UIView.h"

class TQNoTouchView : public UIView {
public:
    using UIView::UIView;
    const char* className() const override { return "TQNoTouchView"; }

    MessageHandlerDelegate* msgDelegate = nullptr; // not owned

    UIView* hitTest(CGPoint point, const UIEvent* event = nullptr) override;
    void touchesBegan(const UITouchSet&, UIEvent&) override {}
    void touchesMoved(const UITouchSet&, UIEvent&) override {}
    void touchesEnded(const UITouchSet&, UIEvent&) override {}
    void touchesCancelled(const UITouchSet&, UIEvent&) override {}
};
