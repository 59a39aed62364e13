// The settings screen: the preferences shown in the three controls, and the
// controls' values written back.
#include "PSLAppDelegate.h"
#include "PSLController.h"
#include "PSLPrefs.h"
#include "PSLSettingsController.h"
#include "png_compare.h"
#include "ui_cells_fixture.h"

namespace {

class Settings : public UICellsTest {
protected:
    Settings()
    {
        appDelegate.hearsMicrophone = [this] { return microphone; };
        appDelegate.onNotice = [this](const std::string& text) { notices.push_back(text); };
        settings = PSLSettingsController::make(prefs, modeController, appDelegate);
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
        window->backgroundColor = UIColor::blackColor();
        window->makeKeyAndVisible();
        settings->view()->setFrame(CGRectMake(0, 20, 320, 460));
        window->addSubview(settings->view());
    }
    std::string pickerTitle() const { return settings->rootPicker->titleForState(UIControlStateNormal); }

    void tapTouchModeSwitch()
    {
        const CGRect toggle = settings->touchModeSwitch->frame();
        tap(*window, {toggle.origin.x + 20, 20 + toggle.origin.y + 10});
    }

    PSLPrefs prefs;
    PSLController modeController;
    PSLAppDelegate appDelegate;
    bool microphone = true;
    std::vector<std::string> notices;
    std::shared_ptr<PSLSettingsController> settings;
    std::shared_ptr<UIWindow> window;
};

// A stored radius within 0.1 of a segment's radius selects that segment;
// any other keeps the selection the screen had.
TEST_F(Settings, RadiusSelectsItsSegmentOrKeepsTheOld)
{
    struct Case {
        float radius;
        int segmentBefore;
        int segmentAfter;
    } cases[] = {
        {10.0f, 2, 0}, {9.95f, 2, 0}, {7.05f, 0, 1}, {6.91f, 0, 1}, {4.0f, 0, 2},
        {5.0f, 0, 0},  {5.0f, 2, 2},  {-1.0f, 1, 1}, {7.2f, 2, 2},
    };
    for (const Case& c : cases) {
        settings->snapToPitchControl->setSelectedSegmentIndex(c.segmentBefore);
        prefs.pitchRadius = c.radius;
        settings->viewWillAppear(false);
        EXPECT_EQ(settings->snapToPitchControl->selectedSegmentIndex(), c.segmentAfter) << c.radius;
    }
}

TEST_F(Settings, ShowsTheStoredRootAndTouchMode)
{
    prefs.root = 61;
    prefs.touchMode = 1;
    settings->viewWillAppear(false);
    EXPECT_EQ(settings->rootPicker->getSelectedIndex(), 1);
    EXPECT_EQ(pickerTitle(), "C#");
    EXPECT_TRUE(settings->touchModeSwitch->isOn());
    prefs.root = 60;
    prefs.touchMode = 0;
    settings->viewWillAppear(false);
    EXPECT_EQ(pickerTitle(), "C  ");
    EXPECT_FALSE(settings->touchModeSwitch->isOn());
}

// The list is given to the picker the first time only: a list opened by
// the player survives the screen being shown again.
TEST_F(Settings, NoteListSetOnce)
{
    EXPECT_TRUE(settings->needsInit());
    settings->viewWillAppear(false);
    EXPECT_FALSE(settings->needsInit());
    const auto& items = settings->rootPicker->itemsList();
    ASSERT_EQ(items.size(), 12u);
    const char* expected[] = {"C  ", "C#", "D  ", "D#", "E  ", "F  ", "F#", "G  ", "G#", "A  ", "A#", "B  "};
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ(std::get<std::string>(items[i]), expected[i]) << i;
    settings->rootPicker->iWasPressed();
    ASSERT_TRUE(settings->rootPicker->isListShown());
    const UIView* list = settings->rootPicker->listView().get();
    settings->willShowView();
    settings->willShowView();
    EXPECT_EQ(settings->rootPicker->listView().get(), list);
    EXPECT_TRUE(settings->rootPicker->isListShown());
    settings->viewWillDisappear(false);
    EXPECT_FALSE(settings->rootPicker->isListShown());
}

// Choosing "B  " in the list stores root 71, with the radius of the
// selected segment and the switch's touch mode.
TEST_F(Settings, ChoosingInTheControlsStoresThePreferences)
{
    prefs.root = 61;
    settings->viewWillAppear(false);
    settings->rootPicker->iWasPressed();
    auto& buttons = settings->rootPicker->listView()->subviews();
    UIButton* last = nullptr;
    for (auto& view : buttons)
        if (auto* button = dynamic_cast<UIButton*>(view.get()); button && button->titleForState(UIControlStateNormal) == "B  ")
            last = button;
    ASSERT_NE(last, nullptr);
    settings->rootPicker->listButtonWasPressed(last);
    EXPECT_EQ(prefs.root, 71u);
    EXPECT_EQ(pickerTitle(), "B  ");

    const CGRect segments = settings->snapToPitchControl->frame();
    tap(*window, {segments.origin.x + segments.size.width * 5 / 6, 20 + segments.origin.y + 10});
    EXPECT_EQ(prefs.pitchRadius, 4.0f);
    tapTouchModeSwitch();
    EXPECT_EQ(prefs.touchMode, 1u);
    EXPECT_EQ(prefs.root, 71u);
}

// The switch turns touch mode off only while a microphone hears the player:
// without one the horn would stay mute, so the switch goes back on and the
// notice says why. Turning it on is always taken.
TEST_F(Settings, TouchModeGoesOffOnlyWhileAMicrophoneHears)
{
    struct Case {
        bool microphone;
        std::uint32_t before;
        std::uint32_t after;
        bool noticed;
    } cases[] = {
        {true, 1, 0, false},
        {true, 0, 1, false},
        {false, 1, 1, true},
        {false, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "microphone " << c.microphone << ", touch mode " << c.before);
        microphone = c.microphone;
        prefs.touchMode = c.before;
        notices.clear();
        settings->viewWillAppear(false);
        tapTouchModeSwitch();
        EXPECT_EQ(prefs.touchMode, c.after);
        EXPECT_EQ(settings->touchModeSwitch->isOn(), c.after != 0);
        EXPECT_EQ(notices, c.noticed ? std::vector<std::string>{kTouchModeStaysWithoutMicrophone}
                                     : std::vector<std::string>{});
    }
}

// A segmented control without a selection never reads past the radius
// table: the stored radius stays.
TEST_F(Settings, NoSegmentSelectedKeepsTheRadius)
{
    prefs.pitchRadius = 5.0f; // matches no segment
    settings->viewWillAppear(false);
    EXPECT_NE(settings->snapToPitchControl->selectedSegmentIndex(), UISegmentedControl::kNoSegment)
        << "the control starts with a selection";
    settings->snapToPitchControl->setSelectedSegmentIndex(UISegmentedControl::kNoSegment);
    settings->widgetChanged(settings->touchModeSwitch.get());
    EXPECT_EQ(prefs.pitchRadius, 5.0f);
    // Likewise a root the picker cannot show is not replaced by a wrong one.
    prefs.root = 90;
    settings->viewWillAppear(false);
    settings->widgetChanged(settings->touchModeSwitch.get());
    EXPECT_EQ(prefs.root, 90u);
}

TEST_F(Settings, PictureMatchesItsGolden)
{
    prefs.root = 66;
    prefs.pitchRadius = 7.0f;
    prefs.touchMode = 1;
    settings->viewWillAppear(false);
    EXPECT_TRUE(matchesGolden(golden("settings.png"), 320, 480, draw(*window, 320, 480)));
}

} // namespace
