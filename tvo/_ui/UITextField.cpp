// Text fields: focus with the delegate's consent, vetoable edits, return.
#include "UITextField.h"

#include "UITextMeasure.h"

// Holds a line of text and puts focus changes and user edits to the delegate before they happen.
// Typing, pasting and backspace all go through replace, which asks, changes m_text and then sends
// the changed event. There is no caret: edits happen at the end of the text. Clearing and return
// have delegate questions of their own.
UITextField::UITextField(CGRect frame) : UIControl(frame) { opaque = false; }

bool UITextField::canBecomeFirstResponder()
{
    if (!isEnabled())
        return false;
    return !delegate || delegate->textFieldShouldBeginEditing(this);
}

bool UITextField::canResignFirstResponder()
{
    return !delegate || delegate->textFieldShouldEndEditing(this);
}

void UITextField::didBecomeFirstResponder()
{
    // Done before the delegate hears of the editing, so it sees the empty text. This bypasses
    // replace: no veto and no changed event.
    if (clearsOnBeginEditing)
        m_text.clear();
    if (delegate)
        delegate->textFieldDidBeginEditing(this);
    sendActionsForControlEvents(UIControlEventEditingDidBegin);
}

void UITextField::didResignFirstResponder()
{
    if (delegate)
        delegate->textFieldDidEndEditing(this);
    sendActionsForControlEvents(UIControlEventEditingDidEnd);
}

bool UITextField::replace(NSRange range, const std::string& replacement)
{
    if (delegate && !delegate->textFieldShouldChangeCharacters(this, range, replacement))
        return false;
    // Ranges count code points while the string counts bytes. Backspace on "né" passes {1, 1},
    // which becomes bytes 1 to 3 and removes both bytes of the é.
    size_t from = utf8Offset(m_text, range.location);
    size_t to = utf8Offset(m_text, range.location + range.length);
    m_text.replace(from, to - from, replacement);
    sendActionsForControlEvents(UIControlEventEditingChanged);
    return true;
}

void UITextField::insertText(const std::string& text)
{
    replace({utf8Length(m_text), 0}, text);
}

void UITextField::pasteText(const std::string& text)
{
    replace({utf8Length(m_text), 0}, text);
}

void UITextField::deleteBackward()
{
    size_t length = utf8Length(m_text);
    // On empty text, length - 1 would wrap around, as the type is unsigned.
    if (length > 0)
        replace({length - 1, 1}, "");
}

void UITextField::returnPressed()
{
    if (!delegate || delegate->textFieldShouldReturn(this))
        sendActionsForControlEvents(UIControlEventEditingDidEndOnExit);
}

void UITextField::clear()
{
    if (!delegate || delegate->textFieldShouldClear(this)) {
        m_text.clear();
        sendActionsForControlEvents(UIControlEventEditingChanged);
    }
}

void UITextField::describe(std::string& out) const
{
    // One star per code point, so the secret text itself stays out of the description.
    out += " text=\"" + (secureTextEntry ? std::string(utf8Length(m_text), '*') : m_text) + "\"";
    if (!placeholder.empty())
        out += " placeholder=\"" + placeholder + "\"";
    if (isEditing())
        out += " editing";
    UIControl::describe(out);
}
