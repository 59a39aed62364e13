// Alerts and action sheets: button indexes, the delegate order for taps and
// for dismissal by the program, and the window they appear in.
#include "ui_fixture.h"

#include "UIAlertView.h"

namespace {

class AlertRecorder : public UIAlertViewDelegate, public UIActionSheetDelegate {
public:
    std::vector<std::string> calls;
    void clickedButtonAtIndex(UIAlertView*, int i) override { calls.push_back("clicked " + std::to_string(i)); }
    void willPresentAlertView(UIAlertView*) override { calls.push_back("willPresent"); }
    void didPresentAlertView(UIAlertView*) override { calls.push_back("didPresent"); }
    void willDismissWithButtonIndex(UIAlertView*, int i) override { calls.push_back("willDismiss " + std::to_string(i)); }
    void didDismissWithButtonIndex(UIAlertView*, int i) override { calls.push_back("didDismiss " + std::to_string(i)); }
    void clickedButtonAtIndex(UIActionSheet*, int i) override { calls.push_back("sheet clicked " + std::to_string(i)); }
    void didDismissWithButtonIndex(UIActionSheet*, int i) override { calls.push_back("sheet didDismiss " + std::to_string(i)); }
};

class Alerts : public UITest {
protected:
    Alerts() { window->makeKeyAndVisible(); }
    UIButton* buttonTitled(UIView& root, const std::string& title)
    {
        for (auto& sub : root.subviews()) {
            if (auto* b = dynamic_cast<UIButton*>(sub.get()); b && b->currentTitle() == title)
                return b;
            if (auto* found = buttonTitled(*sub, title))
                return found;
        }
        return nullptr;
    }
    void tapButton(const std::string& title)
    {
        UIButton* b = buttonTitled(*window, title);
        ASSERT_NE(b, nullptr) << title;
        tap(*window, b->convertPointToWindow({b->bounds().midX(), b->bounds().midY()}));
    }
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>();
    AlertRecorder recorder;
};

TEST_F(Alerts, CancelIsIndexZeroAndOthersFollowInOrder)
{
    UIAlertView alert("Report Issue", "Launch Mail?", &recorder, "Cancel", {"Yes", "Later"});
    EXPECT_EQ(alert.numberOfButtons(), 3);
    EXPECT_EQ(alert.cancelButtonIndex(), 0);
    EXPECT_EQ(alert.firstOtherButtonIndex(), 1);
    EXPECT_EQ(alert.buttonTitleAtIndex(0), "Cancel");
    EXPECT_EQ(alert.buttonTitleAtIndex(2), "Later");
    EXPECT_EQ(alert.buttonTitleAtIndex(3), "");
    UIAlertView noCancel("Network Error", "", nullptr, "", {"OK"});
    EXPECT_EQ(noCancel.cancelButtonIndex(), -1);
    EXPECT_EQ(noCancel.firstOtherButtonIndex(), 0);
    EXPECT_EQ(noCancel.addButtonWithTitle("More"), 1);
}

TEST_F(Alerts, TappedButtonCallsClickedThenWillThenDidDismiss)
{
    auto alert = std::make_shared<UIAlertView>("Unable to initialize audio", "message", &recorder, "Continue",
                                               std::vector<std::string>{"Quit"});
    alert->show();
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->superview(), window.get());
    loop.runPending();
    tapButton("Quit");
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"willPresent", "didPresent", "clicked 1", "willDismiss 1",
                                                        "didDismiss 1"}));
    EXPECT_FALSE(alert->isVisible());
    EXPECT_EQ(alert->superview(), nullptr);
}

TEST_F(Alerts, ProgrammaticDismissCallsOnlyDidDismiss)
{
    auto alert = std::make_shared<UIAlertView>("Title", "", &recorder, "OK");
    alert->show();
    loop.runPending();
    recorder.calls.clear();
    alert->dismissWithClickedButtonIndex(0, true);
    alert->dismissWithClickedButtonIndex(0, true); // already gone: nothing
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"didDismiss 0"});
}

TEST_F(Alerts, AlertCoversTheScreenAndTakesEveryTouch)
{
    auto below = std::make_shared<UIButton>(CGRectMake(0, 0, 320, 480));
    int pressed = 0;
    below->addTarget(this, [&](UIControl*) { ++pressed; }, UIControlEventTouchUpInside);
    window->addSubview(below);
    auto alert = std::make_shared<UIAlertView>("Title", "", &recorder, "OK");
    alert->show();
    tap(*window, {5, 5});
    EXPECT_EQ(pressed, 0);
    EXPECT_TRUE(alert->isVisible());
    tapButton("OK");
    tap(*window, {5, 5});
    EXPECT_EQ(pressed, 1);
}

TEST_F(Alerts, SheetButtonsAreDestructiveOthersThenCancel)
{
    auto sheet = std::make_shared<UIActionSheet>("Would you like to see a tutorial?", &recorder, "No", "Erase",
                                                 std::vector<std::string>{"Yes"});
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "Yes");
    EXPECT_EQ(sheet->cancelButtonIndex(), 2);
    sheet->showInView(window.get());
    tapButton("Yes");
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"sheet clicked 1", "sheet didDismiss 1"}));
}

} // namespace
