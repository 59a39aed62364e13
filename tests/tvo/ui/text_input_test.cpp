// Text fields and the keyboard model: focus asked of the delegate, the
// per-character veto, paste, backspace, return and the keyboard's visibility.
#include "ui_fixture.h"

#include "UIApplication.h"
#include "UIButton.h"
#include "UIKeyboard.h"
#include "UIKeyboardLayout.h"
#include "UISearchBar.h"
#include "UITextField.h"
#include "UITextView.h"

namespace {

class DigitsOnly : public UITextFieldDelegate {
public:
    bool allowBegin = true;
    bool allowEnd = true;
    bool returnResigns = true;
    std::vector<std::string> calls;
    size_t maxLength = 5;
    bool textFieldShouldBeginEditing(UITextField*) override
    {
        calls.push_back("shouldBegin");
        return allowBegin;
    }
    void textFieldDidBeginEditing(UITextField*) override { calls.push_back("didBegin"); }
    bool textFieldShouldEndEditing(UITextField*) override
    {
        calls.push_back("shouldEnd");
        return allowEnd;
    }
    void textFieldDidEndEditing(UITextField*) override { calls.push_back("didEnd"); }
    bool textFieldShouldChangeCharacters(UITextField* f, NSRange range, const std::string& s) override
    {
        calls.push_back("change " + std::to_string(range.location) + "," + std::to_string(range.length) + " '" + s + "'");
        for (char c : s)
            if (c < '0' || c > '9')
                return false;
        return utf8Length(f->text()) - range.length + utf8Length(s) <= maxLength;
    }
    bool textFieldShouldReturn(UITextField* f) override
    {
        calls.push_back("shouldReturn");
        if (returnResigns)
            f->resignFirstResponder();
        return true;
    }
};

class TextInput : public UITest {
protected:
    TextInput()
    {
        field = std::make_shared<UITextField>(CGRectMake(10, 10, 200, 30));
        field->delegate = &delegate;
        window.addSubview(field);
        observer = keyboard.addObserver([this](bool visible) { shown.push_back(visible); });
    }
    ~TextInput() override { keyboard.removeObserver(observer); }
    UIWindow window;
    DigitsOnly delegate;
    std::shared_ptr<UITextField> field;
    UIKeyboard& keyboard = UIKeyboard::shared();
    std::vector<bool> shown;
    int observer = 0;
};

TEST_F(TextInput, RefusedFocusLeavesTheKeyboardHidden)
{
    delegate.allowBegin = false;
    tap(window, {20, 20});
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(keyboard.isVisible());
    keyboard.typeText("12");
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"shouldBegin"});
    field->setEnabled(false);
    delegate.allowBegin = true;
    EXPECT_FALSE(field->becomeFirstResponder()); // disabled fields take no focus
}

TEST_F(TextInput, EachTypedCharacterMayBeVetoed)
{
    tap(window, {20, 20});
    ASSERT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(keyboard.isVisible());
    int changed = 0;
    field->addTarget(this, [&](UIControl*) { ++changed; }, UIControlEventEditingChanged);
    delegate.calls.clear();
    keyboard.typeText("1a2");
    EXPECT_EQ(field->text(), "12");
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"change 0,0 '1'", "change 1,0 'a'", "change 1,0 '2'"}));
}

TEST_F(TextInput, PasteIsOneChangeAndBackspaceRemovesOneCharacter)
{
    field->becomeFirstResponder();
    keyboard.paste("123");
    EXPECT_EQ(field->text(), "123");
    keyboard.paste("456"); // would make six digits: refused whole
    EXPECT_EQ(field->text(), "123");
    keyboard.backspace();
    EXPECT_EQ(field->text(), "12");
    delegate.calls.clear();
    field->setText("\xc3\xa9t\xc3\xa9"); // three characters, five bytes
    keyboard.backspace();
    EXPECT_EQ(field->text(), "\xc3\xa9t");
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"change 2,1 ''"});
    field->setText("");
    keyboard.backspace(); // nothing to delete: the delegate is not asked
    EXPECT_EQ(delegate.calls.size(), 1u);
}

TEST_F(TextInput, ReturnAsksTheDelegateWhichMayResign)
{
    field->becomeFirstResponder();
    int endOnExit = 0;
    field->addTarget(this, [&](UIControl*) { ++endOnExit; }, UIControlEventEditingDidEndOnExit);
    delegate.calls.clear();
    keyboard.pressReturn();
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"shouldReturn", "shouldEnd", "didEnd"}));
    EXPECT_EQ(endOnExit, 1);
    EXPECT_FALSE(keyboard.isVisible());
    EXPECT_EQ(shown, (std::vector<bool>{true, false}));
}

TEST_F(TextInput, FocusMovesOnlyWhenTheHolderAgreesToLetGo)
{
    auto other = std::make_shared<UITextField>(CGRectMake(10, 50, 200, 30));
    window.addSubview(other);
    field->becomeFirstResponder();
    delegate.allowEnd = false;
    EXPECT_FALSE(other->becomeFirstResponder());
    EXPECT_TRUE(field->isFirstResponder());
    delegate.allowEnd = true;
    EXPECT_TRUE(other->becomeFirstResponder());
    keyboard.typeText("x");
    EXPECT_EQ(other->text(), "x");
    other->removeFromSuperview(); // a removed view gives the focus up
    EXPECT_FALSE(keyboard.isVisible());
}

// A screen that leaves the window takes the focus from the field inside
// it, even one whose delegate would not end its editing, and the keyboard
// goes; a field moved under another view of the same window keeps it.
TEST_F(TextInput, AViewLeavingTheWindowTakesTheFocusFromTheViewsInsideIt)
{
    auto screen = std::make_shared<UIView>(CGRectMake(0, 100, 320, 200));
    auto pane = std::make_shared<UIView>(CGRectMake(0, 0, 320, 100));
    screen->addSubview(pane);
    window.addSubview(screen);
    pane->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    auto other = std::make_shared<UIView>(CGRectMake(0, 300, 320, 100));
    window.addSubview(other);
    other->addSubview(field);
    EXPECT_TRUE(field->isFirstResponder());
    pane->addSubview(field);
    EXPECT_TRUE(field->isFirstResponder());

    delegate.allowEnd = false;
    delegate.calls.clear();
    screen->removeFromSuperview();
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(keyboard.isVisible());
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"didEnd"});
    EXPECT_EQ(shown, (std::vector<bool>{true, false}));

    // Taken into another window, the field loses the focus as well.
    window.addSubview(screen);
    delegate.allowEnd = true;
    ASSERT_TRUE(field->becomeFirstResponder());
    UIWindow elsewhere;
    elsewhere.addSubview(screen);
    EXPECT_FALSE(field->isFirstResponder());
}

// The keyboard offers the keys the focused field asks for: a number pad
// types the digits and nothing else.
TEST_F(TextInput, ANumberPadTypesDigitsOnly)
{
    delegate.maxLength = 10;
    EXPECT_EQ(keyboard.type(), UIKeyboardType::Default);
    field->keyboardType = UIKeyboardType::NumberPad;
    field->becomeFirstResponder();
    EXPECT_EQ(keyboard.type(), UIKeyboardType::NumberPad);
    keyboard.typeText("4a2 é7");
    EXPECT_EQ(field->text(), "427");
    field->resignFirstResponder();
    EXPECT_EQ(keyboard.type(), UIKeyboardType::Default);
}

// Turned for a landscape screen, the keyboard lies along the window's left
// edge, its bottom row nearest the edge: a finger there presses the key
// drawn under it, and the button beneath the keyboard hears nothing. A
// finger on the button away from the keyboard still presses it.
TEST_F(TextInput, TheTurnedNumberPadTakesTheFingersWhereItIsDrawn)
{
    UIApplication& application = UIApplication::sharedApplication();
    const int orientation = application.statusBarOrientation;
    application.statusBarOrientation = UIInterfaceOrientationLandscapeRight;
    auto button = std::make_shared<UIButton>(CGRectMake(0, 100, 320, 200));
    int presses = 0;
    button->addTarget(this, [&](UIControl*) { ++presses; }, UIControlEventTouchUpInside);
    window.addSubview(button);
    field->keyboardType = UIKeyboardType::NumberPad;
    field->becomeFirstResponder();
    const CGFloat depth = UIKeyboardLayout::kLandscapeHeight;
    const auto turnedKey = [&](const std::string& label) {
        for (const UIKeyboardKey& key : UIKeyboardLayout::keys(UIKeyboardType::NumberPad, {480, depth}))
            if (key.label == label)
                return CGPoint{depth - key.frame.midY(), key.frame.midX()}; // turned a quarter clockwise
        ADD_FAILURE() << label;
        return CGPoint{};
    };
    for (const char* key : {"4", "2", "9", "\u232B", "7", ""})
        tap(window, turnedKey(key));
    EXPECT_EQ(field->text(), "427");
    EXPECT_EQ(presses, 0);
    tap(window, {depth + 20, 200});
    EXPECT_EQ(presses, 1);
    field->resignFirstResponder();
    tap(window, turnedKey("2")); // no keyboard: the button under where it was
    EXPECT_EQ(presses, 2);
    application.statusBarOrientation = orientation;
}

class SearchRecorder : public UISearchBarDelegate {
public:
    std::vector<std::string> calls;
    void searchBarTextDidBeginEditing(UISearchBar*) override { calls.push_back("begin"); }
    void textDidChange(UISearchBar*, const std::string& text) override { calls.push_back("text " + text); }
    void searchButtonClicked(UISearchBar* bar) override
    {
        calls.push_back("search");
        bar->textField().resignFirstResponder();
    }
    void searchBarTextDidEndEditing(UISearchBar*) override { calls.push_back("end"); }
};

TEST_F(TextInput, SearchBarPassesFieldEventsOn)
{
    auto bar = std::make_shared<UISearchBar>(CGRectMake(0, 100, 320, 44));
    window.addSubview(bar);
    SearchRecorder recorder;
    bar->delegate = &recorder;
    tap(window, {100, 122});
    keyboard.typeText("ab");
    keyboard.pressReturn();
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"begin", "text a", "text ab", "search", "end"}));
    EXPECT_EQ(bar->text(), "ab");
}

TEST_F(TextInput, TextViewTakesLinesAndReturnIsANewline)
{
    auto view = std::make_shared<UITextView>(CGRectMake(0, 200, 320, 100));
    window.addSubview(view);
    ASSERT_TRUE(view->becomeFirstResponder());
    keyboard.typeText("hi");
    keyboard.pressReturn();
    keyboard.typeText("there");
    EXPECT_EQ(view->text(), "hi\nthere");
    view->editable = false;
    view->resignFirstResponder();
    EXPECT_FALSE(view->becomeFirstResponder());
}

} // namespace
