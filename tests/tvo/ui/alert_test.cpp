// Alerts and action sheets: button indexes, the delegate order for taps and
// for dismissal by the program, the window they appear in, and their place
// above the window's other views and the keyboard.
#include "ui_fixture.h"
#include "TQUIUtils.h"

#include "UIAlertView.h"
#include "UIApplication.h"
#include "UIKeyboard.h"
#include "UITextField.h"

#include <cmath>
#include <functional>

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

// Screens put their views into the window after an alert has shown (a
// screen coming on top, a bar brought to the front): the alert stays over
// them and keeps the touches.
TEST_F(Alerts, AlertStaysAboveViewsAddedOrRaisedAfterIt)
{
    using Change = std::function<void(UIWindow&, const std::shared_ptr<UIView>&)>;
    const std::vector<std::pair<const char*, Change>> changes = {
        {"added", [](UIWindow& w, const std::shared_ptr<UIView>& v) { w.addSubview(v); }},
        {"inserted at the end", [](UIWindow& w, const std::shared_ptr<UIView>& v) { w.insertSubviewAtIndex(v, 99); }},
        {"brought to the front",
         [](UIWindow& w, const std::shared_ptr<UIView>& v) {
             w.insertSubviewAtIndex(v, 0);
             w.bringSubviewToFront(v.get());
         }},
        {"inserted above the alert",
         [](UIWindow& w, const std::shared_ptr<UIView>& v) { w.insertSubviewAbove(v, w.subviews().back().get()); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        auto alert = std::make_shared<UIAlertView>("Network Error", "", &recorder, "OK");
        alert->show();
        auto screen = std::make_shared<UIButton>(CGRectMake(0, 0, 320, 480));
        int pressed = 0;
        screen->addTarget(this, [&](UIControl*) { ++pressed; }, UIControlEventTouchUpInside);
        change(*window, screen);
        ASSERT_EQ(screen->superview(), window.get());
        EXPECT_EQ(window->subviews().back(), alert);
        EXPECT_EQ(window->alertLayerStart(), window->subviews().size() - 1);
        tapButton("OK");
        EXPECT_EQ(pressed, 0);
        EXPECT_FALSE(alert->isVisible());
        EXPECT_FALSE(window->showsAlertView());
        EXPECT_EQ(window->alertLayerStart(), window->subviews().size());
        tap(*window, {5, 5}); // with the alert gone the screen takes touches again
        EXPECT_EQ(pressed, 1);
        screen->removeFromSuperview();
    }
}

TEST_F(Alerts, LaterAlertShowsOverAnEarlierOneAndOverTheScreens)
{
    auto first = std::make_shared<UIAlertView>("Network Error", "", &recorder, "OK");
    auto second = std::make_shared<UIAlertView>("Judges needed", "", &recorder, "no", std::vector<std::string>{"yes"});
    first->show();
    second->show();
    window->addSubview(std::make_shared<UIView>(CGRectMake(0, 0, 320, 480)));
    ASSERT_EQ(window->subviews().size(), 3u);
    EXPECT_EQ(window->subviews()[1], first);
    EXPECT_EQ(window->subviews()[2], second);
    EXPECT_EQ(window->alertLayerStart(), 1u);
    second->dismissWithClickedButtonIndex(0, false);
    EXPECT_EQ(window->subviews().back(), first);
    EXPECT_TRUE(window->showsAlertView());
}

// A text field holds the focus with the keyboard up when an alert shows: the
// keyboard stays shown beneath the alert, the alert's button takes its tap
// even where the keyboard lies, and the keys reach the field only once the
// alert is gone.
TEST_F(Alerts, AlertOverTheKeyboardTakesTheTouchesAndTheKeys)
{
    auto field = std::make_shared<UITextField>(CGRectMake(10, 100, 200, 30));
    window->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    UIKeyboard& keyboard = UIKeyboard::shared();
    ASSERT_TRUE(keyboard.isVisible());
    auto alert = std::make_shared<UIAlertView>("Registration Succeeded", "Welcome, piper.", &recorder, "OK");
    alert->show();
    EXPECT_TRUE(keyboard.isVisible());
    UIButton* ok = buttonTitled(*window, "OK");
    ASSERT_NE(ok, nullptr);
    const CGPoint okCenter = ok->convertPointToWindow({ok->bounds().midX(), ok->bounds().midY()});
    ASSERT_GT(okCenter.y, 480 - UIKeyboard::kHeight); // the fixture puts the button where the keyboard is
    EXPECT_EQ(window->hitTest(okCenter), ok);
    keyboard.typeText("ab");
    keyboard.paste("cd");
    keyboard.backspace();
    EXPECT_EQ(field->text(), "");
    tap(*window, okCenter);
    EXPECT_FALSE(alert->isVisible());
    EXPECT_TRUE(field->isFirstResponder());
    keyboard.typeText("ab");
    EXPECT_EQ(field->text(), "ab");
    field->resignFirstResponder();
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

// Over a screen laid out in landscape (the phone on its side) an alert is
// laid out in landscape and turned with the screen: it reads upright as
// the screen does, and its buttons take the taps where they show. Back in
// portrait the next one is upright on the portrait screen.
TEST_F(Alerts, OverALandscapeScreenAnAlertIsTurnedWithIt)
{
    UIApplication& app = UIApplication::sharedApplication();
    struct Restore {
        UIApplication& app;
        ~Restore() { app.statusBarOrientation = UIInterfaceOrientationPortrait; }
    } restore{app};
    app.statusBarOrientation = UIInterfaceOrientationLandscapeRight;
    auto turned = std::make_shared<UIAlertView>("Judging Cancelled", "The performer left.", &recorder, "OK");
    turned->show();
    EXPECT_EQ(turned->bounds().size, (CGSize{480, 320}));
    EXPECT_EQ(turned->transform(), CGAffineTransform::rotation(M_PI / 2));
    EXPECT_EQ(turned->center(), (CGPoint{160, 240}));
    // The landscape width runs down the portrait window: the panel's top
    // edge is a vertical line in window points, centred on the window.
    const UIView* panel = turned->subviews().front().get();
    const CGPoint left = panel->convertPointToWindow({0, 0});
    const CGPoint right = panel->convertPointToWindow({panel->bounds().size.width, 0});
    EXPECT_NEAR(left.x, right.x, 1e-9);
    EXPECT_NEAR(right.y - left.y, panel->bounds().size.width, 1e-9);
    EXPECT_NEAR((left.y + right.y) / 2, 240, 1);
    tapButton("OK");
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"willPresent", "clicked 0", "willDismiss 0", "didDismiss 0"}));

    app.statusBarOrientation = UIInterfaceOrientationPortrait;
    auto upright = std::make_shared<UIAlertView>("Network Error", "", nullptr, "OK");
    upright->show();
    EXPECT_EQ(upright->bounds().size, (CGSize{320, 480}));
    EXPECT_EQ(upright->transform(), CGAffineTransform::identity());
    upright->dismissWithClickedButtonIndex(0, false);
}

} // namespace
