// The on-screen keyboard's model: it types into the first responder when
// that responder takes text, and is shown exactly while one does. An alert
// over the key window takes the input: the keyboard then stays shown
// beneath it but types into nothing. The desktop host feeds it from the
// real keyboard; a finger on the drawn keyboard presses its keys (the
// window hands it every touch that lands there); tests type directly.
#pragma once

#include "UIGeometry.h"
#include "UIKeyboardLayout.h"
#include "UIResponder.h"

#include <functional>
#include <string>
#include <vector>

class UIKeyboard {
public:
    static UIKeyboard& shared();

    bool isVisible() const { return textInput() != nullptr; }
    static constexpr double kHeight = 216; // portrait keyboard, points
    // The keys shown: those the focused input asks for.
    UIKeyboardType type() const;

    // Each character is offered on its own, so a field may refuse any one;
    // a number pad types only the digits it has keys for.
    void typeText(const std::string& utf8);
    void paste(const std::string& utf8);
    void backspace();
    void pressReturn();

    // The drawn keyboard over a screen of this size, in the status bar's
    // orientation: whether it covers a window point, and the key a finger
    // lifted there presses (a letter types in lower case unless shift was
    // pressed before it; shift holds for one letter; 123 and ABC turn to
    // the other page, which stays until turned back or another field takes
    // the focus).
    static bool drawnLandscape();
    bool covers(CGPoint window, CGSize screen) const;
    void pressKeyAt(CGPoint window, CGSize screen);
    bool isShifted() const { return m_shifted; }
    UIKeyboardLayout::Page page() const { return m_page; }

    // Called with the new visibility whenever it changes.
    using Observer = std::function<void(bool visible)>;
    int addObserver(Observer observer);
    void removeObserver(int id);

    void focusChanged(); // the responder calls this when focus moves

private:
    UITextInput* textInput() const;
    UITextInput* target() const; // null while an alert takes the input
    bool m_wasVisible = false;
    bool m_shifted = false;
    UIKeyboardLayout::Page m_page = UIKeyboardLayout::Page::Letters;
    int m_nextId = 1;
    std::vector<std::pair<int, Observer>> m_observers;
};
