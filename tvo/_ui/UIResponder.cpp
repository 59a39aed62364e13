// Touch forwarding along the responder chain and the single keyboard focus.
#include "UIResponder.h"

#include "UIKeyboard.h"
#include "UIView.h"

namespace {

// Passes touches on to the next responder and keeps the keyboard focus in this one pointer, shared
// by all responders. becomeFirstResponder takes the focus only after the current holder has
// resigned, and every change of the pointer is followed by a focusChanged call to the keyboard.
UIResponder* g_firstResponder = nullptr;

} // namespace

CGPoint UITouch::locationInView(const UIView* v) const
{
    // Without a view the point stays in window coordinates.
    return v ? v->convertPointFromWindow(windowLocation) : windowLocation;
}

CGPoint UITouch::previousLocationInView(const UIView* v) const
{
    return v ? v->convertPointFromWindow(previousWindowLocation) : previousWindowLocation;
}

UIResponder::~UIResponder()
{
    // Derived parts are already destroyed here, so didResignFirstResponder is not called; only the
    // pointer and the keyboard are updated.
    if (g_firstResponder == this) {
        g_firstResponder = nullptr;
        UIKeyboard::shared().focusChanged();
    }
}

void UIResponder::touchesBegan(const UITouchSet& t, UIEvent& e)
{
    if (auto* next = nextResponder())
        next->touchesBegan(t, e);
}

void UIResponder::touchesMoved(const UITouchSet& t, UIEvent& e)
{
    if (auto* next = nextResponder())
        next->touchesMoved(t, e);
}

void UIResponder::touchesEnded(const UITouchSet& t, UIEvent& e)
{
    if (auto* next = nextResponder())
        next->touchesEnded(t, e);
}

void UIResponder::touchesCancelled(const UITouchSet& t, UIEvent& e)
{
    if (auto* next = nextResponder())
        next->touchesCancelled(t, e);
}

bool UIResponder::becomeFirstResponder()
{
    if (g_firstResponder == this)
        return true;
    if (!canBecomeFirstResponder())
        return false;
    // Resigning notifies the keyboard too, so a move of focus calls focusChanged twice: first with
    // no holder, then with the new one.
    if (g_firstResponder && !g_firstResponder->resignFirstResponder())
        return false;
    g_firstResponder = this;
    didBecomeFirstResponder();
    UIKeyboard::shared().focusChanged();
    return true;
}

bool UIResponder::resignFirstResponder()
{
    // Not holding the focus counts as having given it up.
    if (g_firstResponder != this)
        return true;
    if (!canResignFirstResponder())
        return false;
    forceResignFirstResponder();
    return true;
}

void UIResponder::forceResignFirstResponder()
{
    if (g_firstResponder != this)
        return;
    // Cleared before the hook, which therefore sees isFirstResponder as false.
    g_firstResponder = nullptr;
    didResignFirstResponder();
    UIKeyboard::shared().focusChanged();
}

bool UIResponder::isFirstResponder() const { return g_firstResponder == this; }

UIResponder* UIResponder::currentFirstResponder() { return g_firstResponder; }
