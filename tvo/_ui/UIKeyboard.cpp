// The keyboard model: routing typed text to the focused text input.
#include "UIKeyboard.h"

#include "UIApplication.h"
#include "UIResponder.h"
#include "UIWindow.h"

// Routes typed text, editing keys and touches on the drawn keyboard to the first responder, if it
// is a text input. A touch is matched to a key of the current layout, and the key then goes
// through the same calls as direct typing. Shift and page are kept here and reset when the focus
// changes, which is also when observers hear of a change in visibility.
UIKeyboard& UIKeyboard::shared()
{
    static UIKeyboard keyboard;
    return keyboard;
}

UITextInput* UIKeyboard::textInput() const
{
    return dynamic_cast<UITextInput*>(UIResponder::currentFirstResponder());
}

// Visibility and key type follow textInput() instead, so an alert stops the typing without hiding
// the keyboard.
UITextInput* UIKeyboard::target() const
{
    const UIWindow* window = UIWindow::keyWindow();
    return window && window->showsAlertView() ? nullptr : textInput();
}

UIKeyboardType UIKeyboard::type() const
{
    const UITextInput* input = textInput();
    return input ? input->inputKeyboardType() : UIKeyboardType::Default;
}

void UIKeyboard::typeText(const std::string& utf8)
{
    const bool digitsOnly = type() == UIKeyboardType::NumberPad;
    size_t i = 0;
    while (i < utf8.size()) {
        size_t next = i + 1;
        // Takes in UTF-8 continuation bytes (10xxxxxx), so a character is never split: C3 A9 goes
        // out as one two-byte piece.
        while (next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80)
            ++next;
        UITextInput* input = target(); // a character may move the focus
        if (!input)
            return;
        const bool digit = next == i + 1 && utf8[i] >= '0' && utf8[i] <= '9';
        if (digit || !digitsOnly)
            input->insertText(utf8.substr(i, next - i));
        i = next;
    }
}

void UIKeyboard::paste(const std::string& utf8)
{
    if (auto* input = target(); input && !utf8.empty())
        input->pasteText(utf8);
}

void UIKeyboard::backspace()
{
    if (auto* input = target())
        input->deleteBackward();
}

void UIKeyboard::pressReturn()
{
    if (auto* input = target())
        input->returnPressed();
}

bool UIKeyboard::drawnLandscape()
{
    return UIApplication::sharedApplication().statusBarOrientation == UIInterfaceOrientationLandscapeRight;
}

bool UIKeyboard::covers(CGPoint window, CGSize screen) const
{
    return isVisible() && UIKeyboardLayout::area(screen, drawnLandscape()).contains(window);
}

void UIKeyboard::pressKeyAt(CGPoint window, CGSize screen)
{
    if (!covers(window, screen))
        return;
    const bool landscape = drawnLandscape();
    // Key frames are in the keyboard's upright frame, so the point is converted before it is
    // compared.
    const CGPoint at = UIKeyboardLayout::toUpright(window, screen, landscape);
    for (const UIKeyboardKey& key :
         UIKeyboardLayout::keys(type(), UIKeyboardLayout::uprightSize(screen, landscape), m_page)) {
        if (!key.frame.contains(at))
            continue;
        switch (key.kind) {
        case UIKeyboardKey::Kind::Character: {
            std::string text = key.text;
            if (m_shifted && text.size() == 1 && text[0] >= 'a' && text[0] <= 'z')
                text[0] = char(text[0] - 'a' + 'A');
            // Any character key uses up the shift, space included. It is cleared before typing,
            // since the typed character may move the focus.
            m_shifted = false;
            typeText(text);
            break;
        }
        case UIKeyboardKey::Kind::Shift:
            m_shifted = !m_shifted;
            break;
        case UIKeyboardKey::Kind::Delete:
            backspace();
            break;
        case UIKeyboardKey::Kind::Return:
            pressReturn();
            break;
        case UIKeyboardKey::Kind::Page:
            m_page = m_page == UIKeyboardLayout::Page::Letters ? UIKeyboardLayout::Page::Symbols
                                                                : UIKeyboardLayout::Page::Letters;
            m_shifted = false;
            break;
        case UIKeyboardKey::Kind::Inert:
            break;
        }
        return;
    }
}

int UIKeyboard::addObserver(Observer observer)
{
    m_observers.emplace_back(m_nextId, std::move(observer));
    // Ids count up from 1 and are not reused after a removal.
    return m_nextId++;
}

void UIKeyboard::removeObserver(int id)
{
    std::erase_if(m_observers, [id](const auto& entry) { return entry.first == id; });
}

void UIKeyboard::focusChanged()
{
    // Done before the visibility test, because moving from one field to another leaves the
    // keyboard visible and returns early below.
    m_shifted = false; // a new field starts unshifted, on the letters
    m_page = UIKeyboardLayout::Page::Letters;
    bool visible = isVisible();
    if (visible == m_wasVisible)
        return;
    m_wasVisible = visible;
    // Iterates over a copy, so an observer may add or remove observers while being called; one
    // removed during the round is still called in it.
    auto observers = m_observers;
    for (auto& [id, observer] : observers)
        observer(visible);
}
