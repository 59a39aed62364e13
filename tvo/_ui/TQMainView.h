// Base of the application's main view: passes the messages it receives (a
// toolbar button's tag, on its way to the application delegate) on to its
// delegate.
#pragma once

#include "MessageHandlerDelegate.h"
#include "UIView.h"

class TQMainView : public UIView, public MessageHandlerDelegate {
public:
    using UIView::UIView;
    const char* className() const override { return "TQMainView"; }

    MessageHandlerDelegate* msgDelegate = nullptr; // not owned

    void receiveMsg(int msg) override
    {
        if (msgDelegate)
            msgDelegate->receiveMsg(msg);
    }
};
