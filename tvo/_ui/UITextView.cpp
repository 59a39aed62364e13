// Text views: focus and vetoable edits.
#include "UITextView.h"

#include "UITextMeasure.h"

// Gives the text view its focus rules and edits, with the delegate able to refuse each. Typing and
// backspace go through replace, which asks first, then changes m_text at its end and reports the
// change; a refused edit is not reported.
bool UITextView::canBecomeFirstResponder()
{
    return editable && (!textDelegate || textDelegate->textViewShouldBeginEditing(this));
}

bool UITextView::canResignFirstResponder()
{
    return !textDelegate || textDelegate->textViewShouldEndEditing(this);
}

void UITextView::didBecomeFirstResponder()
{
    if (textDelegate)
        textDelegate->textViewDidBeginEditing(this);
}

void UITextView::didResignFirstResponder()
{
    if (textDelegate)
        textDelegate->textViewDidEndEditing(this);
}

void UITextView::replace(NSRange range, const std::string& replacement)
{
    if (textDelegate && !textDelegate->textViewShouldChangeText(this, range, replacement))
        return;
    // Code point positions become byte offsets, so deleting an é removes both its bytes.
    size_t from = utf8Offset(m_text, range.location);
    size_t to = utf8Offset(m_text, range.location + range.length);
    m_text.replace(from, to - from, replacement);
    if (textDelegate)
        textDelegate->textViewDidChange(this);
}

void UITextView::insertText(const std::string& text)
{
    replace({utf8Length(m_text), 0}, text);
}

void UITextView::deleteBackward()
{
    size_t length = utf8Length(m_text);
    if (length > 0)
        replace({length - 1, 1}, "");
}

void UITextView::describe(std::string& out) const
{
    // The cut falls on a code point boundary, so no character is split. Newlines become bars to
    // keep the description on one line.
    std::string shown = m_text.size() > 40 ? m_text.substr(0, utf8Offset(m_text, 40)) + "..." : m_text;
    for (auto& c : shown)
        if (c == '\n')
            c = '|';
    out += " text=\"" + shown + "\"";
    if (!editable)
        out += " readonly";
}
