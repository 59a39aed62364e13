// What a player without a network can reach on the application's screens,
// as the program starts it, by taps: every tab of the song browser with the
// songs that come with the application in its lists, the way back from the
// browser, every key in the settings, and the keyboard that goes with the
// screen it typed into and shows a number pad where digits are asked for.
#include "PSLPerformanceBrowserController.h"
#include "PSLPrefs.h"
#include "PSLSettingsController.h"
#include "PSLSongBrowserController.h"
#include "TQButtonPicker.h"
#include "UIKeyboard.h"
#include "UIKeyboardLayout.h"
#include "UILabel.h"
#include "UITabBarController.h"
#include "UITableView.h"
#include "UITextField.h"
#include "UIToolbar.h"
#include "app_on_host.h"

#include <fstream>
#include <nlohmann/json.hpp>

namespace {

bool showing(const UIView& view)
{
    for (const UIView* v = &view; v; v = v->superview())
        if (v->isHidden() || v->alpha() < 0.01)
            return false;
    return true;
}

// The words of the labels that show inside `view` and on the screen.
void shownTexts(const UIView& view, std::vector<std::string>& texts)
{
    if (view.isHidden() || view.alpha() < 0.01)
        return;
    if (auto* label = dynamic_cast<const UILabel*>(&view); label && !label->text.empty()) {
        const CGPoint middle = label->convertPointToWindow({label->bounds().midX(), label->bounds().midY()});
        if (middle.y >= 0 && middle.y < 480)
            texts.push_back(label->text);
    }
    for (const auto& child : view.subviews())
        if (child)
            shownTexts(*child, texts);
}

std::vector<std::string> shownTexts(const UIView& view)
{
    std::vector<std::string> texts;
    shownTexts(view, texts);
    return texts;
}

bool contains(const std::vector<std::string>& texts, const std::string& words)
{
    return std::find(texts.begin(), texts.end(), words) != texts.end();
}

// The names of the songs that come with the application, in catalogue order.
std::vector<std::string> shippedSongNames()
{
    std::ifstream in(std::string(PETAL_ART_DIR) + "/catalogue.json");
    const nlohmann::json catalogue = nlohmann::json::parse(in, nullptr, false);
    std::vector<std::string> names;
    if (catalogue.is_array())
        for (const nlohmann::json& song : catalogue)
            if (song["published"] == 1)
                names.push_back(song["name"].get<std::string>());
    return names;
}

class ScreensReach : public AppOnHost {
protected:
    PSLSongBrowserController& browser() { return *controller().screens.songBrowser; }
    PSLPrefs& prefs() { return *app.session->delegate().appPrefs; }

    void openSongBrowser()
    {
        ASSERT_TRUE(tapButton("Play a Song"));
        ASSERT_EQ(topName(), "playSong");
        ASSERT_TRUE(tapButton("Change Song"));
        ASSERT_EQ(topName(), "songBrowser");
    }
    // The registration form from the Arena's Account button, its name
    // field being edited: the keyboard is up.
    void editTheRegistrationName()
    {
        ASSERT_TRUE(tapButton("Arena"));
        ASSERT_TRUE(tapButton("Account"));
        ASSERT_EQ(topName(), "registerScreen");
        tap(middleInWindow(*controller().registerUsernameTextField));
        ASSERT_TRUE(UIKeyboard::shared().isVisible());
    }
    // A tap on the middle of tab `index`; it must be on the screen and be
    // what a finger there reaches.
    void tapTab(UITabBarController& tabs, int index)
    {
        UITabBar& bar = tabs.tabBar();
        const CGRect frame = bar.tabFrame(index);
        const CGPoint middle = bar.convertPointToWindow({frame.midX(), frame.midY()});
        const CGPoint bottom = bar.convertPointToWindow({frame.midX(), frame.maxY()});
        ASSERT_LE(bottom.y, 480) << "tab " << index << " runs below the screen's edge";
        ASSERT_EQ(window->hitTest(middle), &bar) << "tab " << index;
        tap(middle);
        ASSERT_EQ(tabs.selectedIndex(), index);
    }
    // The rows' top lines of a table as the screen shows them: a ranked
    // row's rank, then its title.
    std::vector<std::string> rowTitles(UITableView& table)
    {
        std::vector<std::string> titles;
        for (UITableViewCell* cell : table.visibleCells()) {
            const std::vector<std::string> texts = shownTexts(*cell);
            if (texts.empty())
                continue;
            const bool ranked = texts.size() > 1 && texts.front().back() == '.';
            titles.push_back(ranked ? texts[0] + " " + texts[1] : texts.front());
        }
        return titles;
    }
};

// Offline, the top rated and new tabs list the songs that come with the
// application (the new ones newest first); favourites, search and history
// show what they have, or say that they have nothing; the player's own
// songs, when they show, sit in a tab of their own that is on the screen
// too. The bar of tabs ends at the screen's bottom edge.
TEST_F(ScreensReach, EveryTabOfTheSongBrowserShowsOfflineWithTheShippedSongs)
{
    if (ran_in_a_process_of_its_own())
        return;
    openSongBrowser();
    UITabBarController& tabs = *browser().tabBarController;
    const CGPoint barBottom = tabs.tabBar().convertPointToWindow({0, tabs.tabBar().bounds().maxY()});
    EXPECT_EQ(barBottom.y, 480);

    const std::vector<std::string> songs = shippedSongNames();
    ASSERT_GE(songs.size(), 6u);
    std::vector<std::string> expectedTop;
    for (size_t i = 0; i < songs.size(); ++i)
        expectedTop.push_back(std::to_string(i + 1) + ". " + songs[i]);

    const std::vector<std::string> titles = {"Top", "New", "Favorites", "Search", "History"};
    ASSERT_EQ(tabs.viewControllers().size(), titles.size());
    for (int tab = int(titles.size()) - 1; tab >= 0; --tab) {
        SCOPED_TRACE(titles[size_t(tab)]);
        tapTab(tabs, tab);
        EXPECT_EQ(tabs.selectedViewController()->tabBarItem.title, titles[size_t(tab)]);
    }
    tapTab(tabs, 0);
    const std::vector<std::string> rated = rowTitles(*browser().topRatedSongsTable);
    ASSERT_FALSE(rated.empty());
    EXPECT_TRUE(std::equal(rated.begin(), rated.end(), expectedTop.begin())) << ::testing::PrintToString(rated);

    tapTab(tabs, 1);
    const std::vector<std::string> recent = rowTitles(*browser().newSongsTable);
    ASSERT_FALSE(recent.empty());
    EXPECT_EQ(recent.front(), "Row, Row, Row Your Boat"); // published last
    EXPECT_EQ(browser().numberOfRows(browser().newSongsTable.get()), int(songs.size()));

    tapTab(tabs, 2);
    EXPECT_TRUE(contains(shownTexts(*top()->view()), "No favorite songs yet"));
    tapTab(tabs, 3);
    EXPECT_TRUE(showing(*browser().searchBar));
    tapTab(tabs, 4);
    EXPECT_EQ(browser().numberOfRows(browser().songHistoryTable.get()), 0);
    EXPECT_TRUE(contains(shownTexts(*top()->view()), "No songs played yet"));

    // Signed in with songs of one's own, the browser has a sixth tab.
    browser().showMySongs();
    ASSERT_EQ(tabs.viewControllers().size(), 6u);
    tapTab(tabs, PSLSongBrowserController::kMySongsTabIndex);
    EXPECT_EQ(tabs.selectedViewController()->tabBarItem.title, "Mine");
    tapTab(tabs, 5);
    EXPECT_EQ(tabs.selectedViewController()->tabBarItem.title, "History");
}

// The browser's bar has the way back (and Home on the other side): back,
// as Escape gives it, returns to the lobby the browser was opened from; a
// song chosen from the offline list goes there too.
TEST_F(ScreensReach, BackLeavesTheSongBrowserAndAChosenSongReachesTheLobby)
{
    if (ran_in_a_process_of_its_own())
        return;
    openSongBrowser();
    UINavigationItem& item = browser().navigationItem();
    EXPECT_EQ(item.leftBarButtonItem, nullptr);
    ASSERT_NE(item.rightBarButtonItem, nullptr);
    EXPECT_EQ(item.rightBarButtonItem->title, "Home");
    ASSERT_TRUE(controller().goBack());
    settle();
    EXPECT_EQ(topName(), "playSong");

    ASSERT_TRUE(tapButton("Change Song"));
    ASSERT_EQ(topName(), "songBrowser");
    UITableViewCell* second = browser().topRatedSongsTable->cellForRow(1);
    ASSERT_NE(second, nullptr);
    tap(middleInWindow(*second));
    answerPanels();
    EXPECT_EQ(topName(), "playSong");
    ASSERT_NE(controller().selectedSong(), nullptr);
    EXPECT_EQ(controller().selectedSong()->name.value_or(""), shippedSongNames()[1]);
}

// Each of the twelve keys can be chosen from the settings' list, which
// hangs under its picker within the screen; the choice is the player's key.
TEST_F(ScreensReach, EveryKeyCanBeChosenInTheSettings)
{
    if (ran_in_a_process_of_its_own())
        return;
    ASSERT_TRUE(tapButton("Settings"));
    ASSERT_EQ(topName(), "settings");
    TQButtonPicker& picker = *controller().screens.settings->rootPicker;
    const auto& names = PSLSettingsController::kRootNames;
    for (size_t key = 0; key < names.size(); ++key) {
        SCOPED_TRACE(names[key]);
        tap(middleInWindow(picker));
        UIView* list = nullptr;
        for (const auto& view : window->subviews())
            if (buttonTitled(*view, names[key]) && view.get() != top()->view().get())
                list = view.get();
        ASSERT_NE(list, nullptr) << "the list did not open";
        UIButton* item = buttonTitled(*list, names[key]);
        const CGPoint bottom = item->convertPointToWindow({0, item->bounds().maxY()});
        EXPECT_LE(bottom.y, 480);
        const CGPoint middle = middleInWindow(*item);
        ASSERT_EQ(window->hitTest(middle), item);
        tap(middle);
        EXPECT_EQ(prefs().root, 60 + key);
        EXPECT_EQ(picker.currentTitle(), names[key]);
    }
}

// The keyboard goes with the screen it typed into: when Register takes the
// player on, and when the way back leaves a field being edited.
TEST_F(ScreensReach, TheKeyboardGoesWithTheScreenItTypedInto)
{
    if (ran_in_a_process_of_its_own())
        return;
    UIKeyboard& keyboard = UIKeyboard::shared();
    ASSERT_NO_FATAL_FAILURE(editTheRegistrationName());
    UITextField& name = *controller().registerUsernameTextField;
    ASSERT_TRUE(controller().goBack()); // Escape
    settle();
    EXPECT_EQ(topName(), "arena");
    EXPECT_FALSE(keyboard.isVisible());

    ASSERT_TRUE(tapButton("Account"));
    tap(middleInWindow(name));
    ASSERT_TRUE(keyboard.isVisible());
    keyboard.typeText("piper");
    EXPECT_EQ(name.text(), "piper");
    // The keyboard covers Register: return puts it away first. Register
    // takes the player on to the registering screen; without a server the
    // request fails and, when its answer has come, brings the form back:
    // either way without the keyboard the field had up.
    keyboard.pressReturn();
    ASSERT_TRUE(tapButton("Register"));
    EXPECT_FALSE(keyboard.isVisible());
    answerPanels();
    EXPECT_FALSE(keyboard.isVisible());
}

// The drawn key of that label, in window points (portrait).
CGRect drawnKey(const std::string& label, UIKeyboardType type = UIKeyboardType::Default,
                UIKeyboardLayout::Page page = UIKeyboardLayout::Page::Letters)
{
    const CGSize screen{320, 480};
    const CGRect area = UIKeyboardLayout::area(screen, false);
    for (const UIKeyboardKey& key : UIKeyboardLayout::keys(type, UIKeyboardLayout::uprightSize(screen, false), page))
        if (key.label == label)
            return {{area.minX() + key.frame.minX(), area.minY() + key.frame.minY()}, key.frame.size};
    ADD_FAILURE() << "no key " << label;
    return {};
}

CGPoint middle(CGRect r) { return {r.midX(), r.midY()}; }

CGPoint symbolKey(const std::string& label)
{
    return middle(drawnKey(label, UIKeyboardType::Default, UIKeyboardLayout::Page::Symbols));
}

bool within(const UIView* view, const UIView* ancestor)
{
    for (; view; view = view->superview())
        if (view == ancestor)
            return true;
    return false;
}

// A finger on the drawn keyboard belongs to it: the keys type (shift for
// one capital, delete, 123 to the digits and symbols and ABC back, return
// ending the field's editing), and neither a key nor the keyboard's ground
// between the keys presses what lies under it (the form's Register button
// lies under the top row).
TEST_F(ScreensReach, TheDrawnKeyboardTypesAndTakesTheTouchesThatLandOnIt)
{
    if (ran_in_a_process_of_its_own())
        return;
    UIKeyboard& keyboard = UIKeyboard::shared();
    ASSERT_NO_FATAL_FAILURE(editTheRegistrationName());
    UITextField& name = *controller().registerUsernameTextField;
    UIButton* registerButton = buttonTitled(*top()->view(), "Register");
    ASSERT_NE(registerButton, nullptr);
    // A point of the W over Register.
    const CGRect w = drawnKey("W");
    CGPoint wOverRegister{w.midX(), w.minY()};
    while (wOverRegister.y < w.maxY() && !within(window->hitTest(wOverRegister), registerButton))
        ++wOverRegister.y;
    ASSERT_LT(wOverRegister.y, w.maxY()) << "Register lies under the W";

    tap(middle(drawnKey("\u21E7")));
    tap(wOverRegister);
    for (const char* key : {"I", "P", "E", "R", "R", "\u232B"})
        tap(middle(drawnKey(key)));
    EXPECT_EQ(name.text(), "Wiper");
    EXPECT_EQ(topName(), "registerScreen");
    const CGPoint groundOverRegister{w.midX(), w.maxY() + 2}; // between the first two rows
    ASSERT_TRUE(within(window->hitTest(groundOverRegister), registerButton));
    tap(groundOverRegister);
    EXPECT_EQ(name.text(), "Wiper");
    // The digits are on the second page.
    tap(middle(drawnKey("123")));
    EXPECT_EQ(keyboard.page(), UIKeyboardLayout::Page::Symbols);
    for (const char* key : {"2", "0", "\u232B"})
        tap(symbolKey(key));
    EXPECT_EQ(name.text(), "Wiper2");
    tap(symbolKey("ABC"));
    EXPECT_EQ(keyboard.page(), UIKeyboardLayout::Page::Letters);
    tap(middle(drawnKey("A")));
    EXPECT_EQ(topName(), "registerScreen");
    EXPECT_EQ(name.text(), "Wiper2a");
    EXPECT_TRUE(name.isFirstResponder());
    tap(middle(drawnKey("return")));
    EXPECT_FALSE(keyboard.isVisible());
    EXPECT_EQ(topName(), "registerScreen"); // Register was never pressed
    EXPECT_EQ(name.text(), "Wiper2a");
}

// An e-mail address typed on the drawn keyboard alone: its second page has
// the digits, "@" and "."; a field taking the focus starts on the letters.
TEST_F(ScreensReach, TheDrawnKeyboardTypesAnEmailAddress)
{
    if (ran_in_a_process_of_its_own())
        return;
    UIKeyboard& keyboard = UIKeyboard::shared();
    ASSERT_TRUE(controller().showScreenNamed("alertSettings"));
    settle();
    UITextField& address = *controller().asEmailaddress;
    tap(middleInWindow(address));
    ASSERT_TRUE(keyboard.isVisible());
    address.setText("");
    for (const char* key : {"P", "I", "123", "@", "7", "ABC", "X", "123", ".", "ABC", "C", "O"}) {
        const bool letters = keyboard.page() == UIKeyboardLayout::Page::Letters;
        tap(letters ? middle(drawnKey(key)) : symbolKey(key));
    }
    EXPECT_EQ(address.text(), "pi@7x.co");
    tap(middle(drawnKey("123")));
    keyboard.pressReturn();
    tap(middleInWindow(address));
    EXPECT_EQ(keyboard.page(), UIKeyboardLayout::Page::Letters);
}

// Observing by a judging session's number brings a number pad up, which
// types digits only.
TEST_F(ScreensReach, TheSessionIdPaneAsksForANumberPad)
{
    if (ran_in_a_process_of_its_own())
        return;
    ASSERT_TRUE(tapButton("Arena"));
    ASSERT_TRUE(tapButton("Observe"));
    answerPanels();
    ASSERT_EQ(topName(), "performanceBrowser");
    PSLPerformanceBrowserController& observe = *controller().screens.performanceBrowser;
    UIToolbar& bar = *observe.toolbar;
    const std::vector<CGRect> frames = bar.itemFrames();
    const auto& items = bar.items();
    const auto byId = std::find_if(items.begin(), items.end(), [](auto& i) { return i->title == "Enter ID"; });
    ASSERT_NE(byId, items.end());
    const CGRect frame = frames[size_t(byId - items.begin())];
    tap(bar.convertPointToWindow({frame.midX(), frame.midY()}));
    UIKeyboard& keyboard = UIKeyboard::shared();
    ASSERT_TRUE(keyboard.isVisible());
    EXPECT_EQ(keyboard.type(), UIKeyboardType::NumberPad);
    keyboard.typeText("12a b3");
    EXPECT_EQ(observe.enterIdTextField->text(), "123");
    ASSERT_TRUE(controller().goBack());
    settle();
    EXPECT_FALSE(keyboard.isVisible());
}

} // namespace
