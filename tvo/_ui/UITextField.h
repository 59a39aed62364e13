// Text fields: one line of editable text. Taking the focus asks the
// delegate first (it may refuse); each typed character, a paste and a
// backspace are offered to the delegate as a change of a range, which it may
// veto; return asks the delegate whether to act on it.
#pragma once

#include "UITextMeasure.h"
#include "UIControl.h"

class UITextField;

class UITextFieldDelegate {
public:
    virtual ~UITextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(UITextField*) { return true; }
    virtual void textFieldDidBeginEditing(UITextField*) {}
    virtual bool textFieldShouldEndEditing(UITextField*) { return true; }
    virtual void textFieldDidEndEditing(UITextField*) {}
    // range in code points of the current text; replacement empty for a deletion.
    virtual bool textFieldShouldChangeCharacters(UITextField*, NSRange range, const std::string& replacement)
    {
        return true;
    }
    virtual bool textFieldShouldClear(UITextField*) { return true; }
    virtual bool textFieldShouldReturn(UITextField*) { return true; }
};

enum class UITextBorderStyle { None = 0, Line = 1, Bezel = 2, RoundedRect = 3 };
enum class UIReturnKeyType { Default = 0, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };

class UITextField : public UIControl, public UITextInput {
public:
    explicit UITextField(CGRect frame = {});
    const char* className() const override { return "UITextField"; }

    const std::string& text() const { return m_text; }
    // Programmatic: no delegate question, no event.
    void setText(const std::string& text) { m_text = text; }
    std::string placeholder;
    UIFont font = UIFont::systemFontOfSize(17);
    UIColor textColor = UIColor::blackColor();
    UITextAlignment textAlignment = UITextAlignment::Left;
    UITextBorderStyle borderStyle = UITextBorderStyle::None;
    UIReturnKeyType returnKeyType = UIReturnKeyType::Default;
    UIKeyboardType keyboardType = UIKeyboardType::Default;
    bool secureTextEntry = false;
    bool clearsOnBeginEditing = false;
    bool isEditing() const { return isFirstResponder(); }
    UITextFieldDelegate* delegate = nullptr;

    // Clears the text when the delegate agrees (the clear button).
    void clear();

    bool canBecomeFirstResponder() override;
    bool canResignFirstResponder() override;
    void insertText(const std::string& text) override;
    void pasteText(const std::string& text) override;
    void deleteBackward() override;
    void returnPressed() override;
    UIKeyboardType inputKeyboardType() const override { return keyboardType; }
    void describe(std::string& out) const override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    void tappedInside(CGPoint) override { becomeFirstResponder(); }

private:
    bool replace(NSRange range, const std::string& replacement);
    std::string m_text;
};
