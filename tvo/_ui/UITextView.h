// Text views: scrolling multi-line text, editable unless told otherwise;
// edits go through the delegate like a text field's.
#pragma once

#include "UITextMeasure.h"
#include "UIScrollView.h"

// Holds the text and look of a scrolling text view and receives its keyboard input. Typed text,
// pasted text and Return all go through insertText, and a tap asks to become first responder,
// which canBecomeFirstResponder can refuse. The delegate's default answers permit everything, so a
// delegate overrides only the questions it wants to decide.
class UITextView;

class UITextViewDelegate {
public:
    virtual ~UITextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(UITextView*) { return true; }
    virtual void textViewDidBeginEditing(UITextView*) {}
    virtual bool textViewShouldEndEditing(UITextView*) { return true; }
    virtual void textViewDidEndEditing(UITextView*) {}
    virtual bool textViewShouldChangeText(UITextView*, NSRange range, const std::string& replacement) { return true; }
    virtual void textViewDidChange(UITextView*) {}
};

class UITextView : public UIScrollView, public UITextInput {
public:
    explicit UITextView(CGRect frame = {}) : UIScrollView(frame) {}
    const char* className() const override { return "UITextView"; }

    const std::string& text() const { return m_text; }
    // Stores the text directly and asks or tells the delegate nothing, unlike edits typed by the
    // user.
    void setText(const std::string& text) { m_text = text; }
    UIFont font = UIFont::systemFontOfSize(17);
    UIColor textColor = UIColor::blackColor();
    UITextAlignment textAlignment = UITextAlignment::Left;
    bool editable = true;
    // Not owned: whoever sets it must clear it before the delegate is destroyed.
    UITextViewDelegate* textDelegate = nullptr;

    bool canBecomeFirstResponder() override;
    bool canResignFirstResponder() override;
    void insertText(const std::string& text) override;
    // A paste arrives as one insertion, however long it is.
    void pasteText(const std::string& text) override { insertText(text); }
    void deleteBackward() override;
    void returnPressed() override { insertText("\n"); }
    void describe(std::string& out) const override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    void tappedAt(CGPoint) override { becomeFirstResponder(); }

private:
    void replace(NSRange range, const std::string& replacement);
    std::string m_text;
};
