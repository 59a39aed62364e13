// Responders: objects that take touches and may hold the keyboard focus.
// Touches a responder does not handle go on to its next responder.
#pragma once

#include "UIGeometry.h"

#include <string>
#include <vector>

class UIView;

enum class UITouchPhase { Began, Moved, Stationary, Ended, Cancelled };

struct UITouch {
    int identifier = 0;
    UITouchPhase phase = UITouchPhase::Began;
    CGPoint windowLocation;
    CGPoint previousWindowLocation;
    int tapCount = 1;
    double timestamp = 0;
    UIView* view = nullptr; // the view the touch began in
    CGPoint locationInView(const UIView* view) const;
    CGPoint previousLocationInView(const UIView* view) const;
};

using UITouchSet = std::vector<UITouch*>;

struct UIEvent {
    double timestamp = 0;
    std::vector<UITouch*> allTouches; // every finger down, changed or not
};

class UIResponder {
public:
    virtual ~UIResponder();
    virtual UIResponder* nextResponder() const { return nullptr; }

    virtual void touchesBegan(const UITouchSet& touches, UIEvent& event);
    virtual void touchesMoved(const UITouchSet& touches, UIEvent& event);
    virtual void touchesEnded(const UITouchSet& touches, UIEvent& event);
    virtual void touchesCancelled(const UITouchSet& touches, UIEvent& event);

    // Focus: one responder at a time holds it. becomeFirstResponder asks this
    // responder first, then has the current holder resign (which it may refuse).
    virtual bool canBecomeFirstResponder() { return false; }
    virtual bool canResignFirstResponder() { return true; }
    bool becomeFirstResponder();
    bool resignFirstResponder();
    // Gives the focus up without asking: a view that leaves its window
    // cannot keep it, whatever it would answer.
    void forceResignFirstResponder();
    bool isFirstResponder() const;
    static UIResponder* currentFirstResponder();

protected:
    virtual void didBecomeFirstResponder() {}
    virtual void didResignFirstResponder() {}
};

enum class UIKeyboardType { Default = 0, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, NamePhonePad, EmailAddress };

// What the keyboard types into: the first responder when it accepts text.
class UITextInput {
public:
    virtual ~UITextInput() = default;
    // The keys the keyboard offers while this input has the focus.
    virtual UIKeyboardType inputKeyboardType() const { return UIKeyboardType::Default; }
    virtual void insertText(const std::string& text) = 0; // one typed character
    virtual void pasteText(const std::string& text) = 0;  // a whole pasted text, as one change
    virtual void deleteBackward() = 0;
    virtual void returnPressed() = 0;
};
