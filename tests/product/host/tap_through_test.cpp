// The application as the program starts it (the session, its delegate and
// the main controller's screens on a host), against the game's server
// seeded with an Arena of players, performances and judging sessions, gone
// through by taps: from the start screen every button, every tab and every
// disclosure button of the screens it opens, each screen left again by its
// way back; then the player's own statistics once signed in and the
// start-up badge taken away by the notifications; and, signed in as one of
// the seeded players, every row of her statistics and inbox observing its
// session.
#include "GlobeModel.h"
#include "LocalUIController.h"
#include "PSLAppDelegate.h"
#include "PSLAppHooks.h"
#include "PSLArenaRows.h"
#include "PSLController.h"
#include "PSLDataManager.h"
#include "PSLJudgeDetailController.h"
#include "PSLPerformanceDetailController.h"
#include "PSLPerformerDetailController.h"
#include "PSLServerEventBadge.h"
#include "PSLStarImages.h"
#include "SongDetailViewController.h"
#include "TQUIUtils.h"
#include "UIAlertView.h"
#include "UINavigationBar.h"
#include "UITabBarController.h"
#include "UITextField.h"
#include "app_on_seeded_server.h"
#include "game_server.h"
#include "seeded_arena.h"
#include "test_dir.h"
#include "wait_until.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

bool showing(const UIView& view)
{
    for (const UIView* v = &view; v; v = v->superview())
        if (v->isHidden() || v->alpha() < 0.01)
            return false;
    return true;
}

bool inside(const UIView* view, const UIView* ancestor)
{
    for (; view; view = view->superview())
        if (view == ancestor)
            return true;
    return false;
}

template <class View>
View* ancestorOf(const UIView* view)
{
    for (view = view ? view->superview() : nullptr; view; view = view->superview())
        if (auto* found = dynamic_cast<const View*>(view))
            return const_cast<View*>(found);
    return nullptr;
}

struct Tap {
    CGPoint at;
    std::string what;
};

class TapThrough : public AppOnSeededServer {
protected:
    TapThrough() : AppOnSeededServer("TAPPER") {}
    // The platform's browser: the addresses the application opens.
    void started() override
    {
        app.session->delegate().appHooks().opener = [this](const std::string& url) {
            opened.push_back(url);
            return true;
        };
    }

    std::vector<UIViewController*> stack()
    {
        std::vector<UIViewController*> out;
        for (const auto& screen : controller().nav->viewControllers())
            out.push_back(screen.get());
        return out;
    }
    std::string nameOf(UIViewController* screen)
    {
        const std::string name = controller().nameOfScreen(screen);
        return name.empty() ? screen->className() : name;
    }

    // What a finger can press on the top screen: its controls that show,
    // take touches and are what a touch on their middle reaches (text
    // fields and drop-down pickers aside, and the bars' back buttons, which
    // the way back presses), and the tabs of its tab bar.
    std::vector<Tap> controlsOnTop()
    {
        std::vector<Tap> found;
        collect(*top()->view(), found);
        return found;
    }
    void collect(UIView& view, std::vector<Tap>& found)
    {
        if (view.isHidden() || view.alpha() < 0.01 || !view.userInteractionEnabled)
            return;
        if (dynamic_cast<UINavigationBar*>(&view))
            return;
        auto* control = dynamic_cast<UIControl*>(&view);
        if (control && control->isEnabled() && !dynamic_cast<UITextField*>(control) &&
            std::string(control->className()) != "TQButtonPicker" && showing(view)) {
            const CGPoint middle = middleInWindow(view);
            if (inside(window->hitTest(middle), &view)) {
                auto* button = dynamic_cast<UIButton*>(control);
                found.push_back({middle, std::string(control->className()) + " '" +
                                             (button ? button->currentTitle() : std::string()) + "' tag " +
                                             std::to_string(control->tag)});
            }
            return;
        }
        for (const auto& child : view.subviews())
            if (child)
                collect(*child, found);
    }
    UITabBar* tabBarOnTop() { return findTabBar(*top()->view()); }
    void tapTab(int tab)
    {
        UITabBar* bar = tabBarOnTop();
        ASSERT_NE(bar, nullptr);
        const CGRect frame = bar->tabFrame(tab);
        tap(bar->convertPointToWindow({frame.midX(), frame.midY()}));
    }
    void tapButton(const std::string& title)
    {
        UIButton* button = buttonTitled(*top()->view(), title);
        ASSERT_NE(button, nullptr) << title << " on " << nameOf(top());
        tap(middleInWindow(*button));
        answerPanels();
    }
    // The rows a player sees in the lists of the top screen.
    std::vector<PSLPerformanceCellView*> rowsOnTop()
    {
        std::vector<PSLPerformanceCellView*> rows;
        collectRows(*top()->view(), rows);
        return rows;
    }
    static void collectRows(UIView& view, std::vector<PSLPerformanceCellView*>& rows)
    {
        if (view.isHidden() || view.alpha() < 0.01)
            return;
        if (auto* table = dynamic_cast<UITableView*>(&view)) {
            for (UITableViewCell* cell : table->visibleCells())
                if (PSLPerformanceCellView* row = performanceViewOf(*cell))
                    rows.push_back(row);
            return;
        }
        for (const auto& child : view.subviews())
            if (child)
                collectRows(*child, rows);
    }
    static UITabBar* findTabBar(UIView& view)
    {
        if (auto* bar = dynamic_cast<UITabBar*>(&view); bar && showing(*bar))
            return bar;
        for (const auto& child : view.subviews())
            if (UITabBar* found = child ? findTabBar(*child) : nullptr)
                return found;
        return nullptr;
    }

    // Back to `screens` by the way back; when a screen has none, home and
    // the taps that led there again. False when neither gets there.
    bool returnTo(const std::vector<UIViewController*>& screens)
    {
        for (int step = 0; step < 8 && stack() != screens && stack().size() > screens.size(); ++step) {
            if (!controller().goBack()) {
                wayBackMissing.insert(nameOf(top()));
                break;
            }
            settle();
            answerPanels();
        }
        if (stack() == screens)
            return true;
        controller().home(nullptr);
        settle();
        answerPanels();
        for (const Tap& t : path) {
            tap(t.at);
            answerPanels();
        }
        if (stack() == screens)
            return true;
        controller().home(nullptr);
        settle();
        answerPanels();
        return false;
    }

    // Presses everything on the top screen, tab by tab; whatever opens is
    // gone through the same way (once per screen) and left again.
    void crawl(int depth)
    {
        // Screens made on the way (a song's detail) are made anew each
        // time: a screen is known by its name.
        const std::string here = nameOf(top());
        if (depth > 4 || !crawled.insert(here).second)
            return;
        const std::vector<UIViewController*> screens = stack();
        UITabBar* bar = tabBarOnTop();
        const int tabs = bar ? int(bar->owner()->viewControllers().size()) : 1;
        for (int tab = 0; tab < tabs; ++tab) {
            if (bar) {
                const CGRect frame = bar->tabFrame(tab);
                const Tap t{bar->convertPointToWindow({frame.midX(), frame.midY()}),
                            here + " tab " + std::to_string(tab)};
                tap(t.at);
                path.push_back(t);
                tabsShown[here].insert(bar->owner()->selectedIndex());
            }
            const std::vector<Tap> controls = controlsOnTop();
            for (const Tap& control : controls) {
                if (only.count(here) && !only[here].count(titleOf(control)))
                    continue;
                tap(control.at);
                answerPanels();
                const std::vector<UIViewController*> now = stack();
                if (now == screens)
                    continue;
                if (now.size() > screens.size() && std::equal(screens.begin(), screens.end(), now.begin())) {
                    UIViewController* opened = top();
                    reached[nameOf(opened)].push_back(here + ": " + control.what);
                    detailTexts.push_back(detailText(opened));
                    // A screen made anew for each push (a song's detail) is
                    // only opened and left: its next push is another one.
                    if (isKept(opened)) {
                        path.push_back(control);
                        crawl(depth + 1);
                        path.pop_back();
                    }
                }
                if (!returnTo(screens)) {
                    // Its buttons lead on and the taps that led here lead
                    // elsewhere now (the touch-mode choice shows on the
                    // first two uses only): the screen is done.
                    if (stack() != std::vector<UIViewController*>{controller().home()})
                        lost.push_back("after " + control.what + " on " + here);
                    return;
                }
            }
            if (bar)
                path.pop_back();
        }
    }

    static void collectTexts(const UIView& view, std::string& all)
    {
        if (auto* label = dynamic_cast<const UILabel*>(&view))
            all += label->text + "\n";
        for (const auto& child : view.subviews())
            if (child)
                collectTexts(*child, all);
    }

    static std::string titleOf(const Tap& t)
    {
        const size_t open = t.what.find('\''), close = t.what.rfind('\'');
        return open == std::string::npos || close <= open ? "" : t.what.substr(open + 1, close - open - 1);
    }

    // The screens the main controller keeps: its named ones and the detail
    // screens its lists own.
    bool isKept(UIViewController* screen)
    {
        return !controller().nameOfScreen(screen).empty() || dynamic_cast<PSLUserDetailController*>(screen) ||
               dynamic_cast<PSLPerformanceDetailController*>(screen);
    }

    // The first lines a detail screen shows of what it was opened for.
    static std::string detailText(UIViewController* screen)
    {
        if (auto* user = dynamic_cast<PSLUserDetailController*>(screen))
            return user->titleLabel ? user->titleLabel->text : "";
        if (auto* performance = dynamic_cast<PSLPerformanceDetailController*>(screen))
            return performance->performanceDetailTitle ? performance->performanceDetailTitle->text : "";
        return "";
    }

    bool alertShows(const std::string& title)
    {
        for (const auto& view : window->subviews())
            if (auto* alert = dynamic_cast<UIAlertView*>(view.get()); alert && alert->isVisible() && alert->title() == title)
                return true;
        return false;
    }
    // The account's answer comes from its own thread, a moment later.
    bool awaitAlert(const std::string& title)
    {
        return wait_until([&] {
            loop.runFor(0.05);
            return alertShows(title);
        });
    }
    // Signs this device in to a taken name on the Account's register screen
    // as the player does: the name registered, told it is taken, its
    // password under it, registered again.
    void signInAs(const std::string& handle, const std::string& password)
    {
        controller().arena(nullptr);
        settle();
        controller().accountSettings(nullptr);
        settle();
        ASSERT_EQ(nameOf(top()), "registerScreen");
        // Pressed without answering what comes: the answer is awaited.
        const auto pressRegister = [&] { tap(middleInWindow(*buttonTitled(*top()->view(), "Register"))); };
        controller().registerUsernameTextField->setText(handle);
        pressRegister();
        ASSERT_TRUE(awaitAlert("Registration Failed"));
        answerPanels();
        ASSERT_EQ(nameOf(top()), "registerScreen");
        ASSERT_TRUE(showing(*controller().registerPasswordField));
        controller().registerPasswordField->setText(password);
        pressRegister();
        ASSERT_TRUE(awaitAlert("Registration Succeeded"));
        answerPanels();
        ASSERT_TRUE(PSLAccountManager::defaultInstance().loggedIn());
        ASSERT_TRUE(returnTo({controller().home()}));
    }

    // Chooses every row of the lists on the top screen in turn: each
    // observes a judging session on the globe, left by its way back once
    // the performance begins. The rows as they read (song | second line |
    // stars) and the sessions the globe showed (song by performer: judges)
    // are kept under `list`.
    void observeEveryRow(const std::string& list)
    {
        const std::vector<UIViewController*> screens = stack();
        const size_t count = rowsOnTop().size();
        for (size_t i = 0; i < count; ++i) {
            ASSERT_EQ(rowsOnTop().size(), count) << list;
            PSLPerformanceCellView& row = *rowsOnTop()[i];
            rowsRead[list].push_back(row.topText() + " | " + row.bottomText() + " | " + std::to_string(row.stars()));
            tap(middleInWindow(row));
            ASSERT_EQ(nameOf(top()), "observeInteraction") << list << " row " << i;
            const GlobeModel& globe = PSLController::getInstance().globe.model();
            ASSERT_TRUE(wait_until([&] {
                loop.runFor(0.1);
                return globe.state >= GLOBE_PRESENT_JUDGES;
            })) << list << " row " << i << ": the session never came";
            observed[list].push_back(globe.songName + " by " + globe.performer.handle + ": " +
                                     globe.judges[0].handle + ", " + globe.judges[1].handle + ", " +
                                     globe.judges[2].handle);
            // The way back shows once the presentation has brought the
            // performance: on a loaded machine that takes longer.
            ASSERT_TRUE(wait_until(
                [&] {
                    loop.runFor(0.1);
                    return controller().goBack();
                },
                60))
                << list << " row " << i << ": no way back";
            settle();
            ASSERT_EQ(stack(), screens) << list << " row " << i;
        }
    }
    std::map<std::string, std::vector<std::string>> rowsRead, observed;

    std::vector<std::string> opened;

    std::vector<Tap> path;
    // The buttons pressed on a screen when not all of them (each test goes
    // through one part of the application).
    std::map<std::string, std::set<std::string>> only;
    std::set<std::string> crawled;
    std::map<std::string, std::vector<std::string>> reached;
    std::map<std::string, std::set<int>> tabsShown;
    std::set<std::string> wayBackMissing;
    std::vector<std::string> detailTexts;
    std::vector<std::string> lost;

    // Goes through from the start screen and comes back there; the screens
    // given must have opened on the way.
    std::string goThrough(std::initializer_list<const char*> screensOpened)
    {
        EXPECT_EQ(nameOf(top()), "home");
        crawl(0);
        EXPECT_TRUE(lost.empty()) << ::testing::PrintToString(lost);
        EXPECT_EQ(stack(), std::vector<UIViewController*>{controller().home()});
        std::string all;
        for (const auto& [name, how] : reached)
            all += name + " (" + how.front() + ")\n";
        for (const char* name : screensOpened)
            EXPECT_TRUE(reached.count(name)) << name << " was never opened; opened:\n" << all;
        return all;
    }
    int opens(const char* detail, const char* from)
    {
        int n = 0;
        for (const std::string& how : reached[detail])
            n += how.rfind(from, 0) == 0;
        return n;
    }
    bool shown(const char* text) const
    {
        return std::find(detailTexts.begin(), detailTexts.end(), text) != detailTexts.end();
    }
};

// Help, its pages and the maker's other products; the settings.
TEST_F(TapThrough, HelpAndSettings)
{
    if (ran_in_a_process_of_its_own())
        return;
    only["home"] = {"Help", "Settings", "Tarvo"};
    goThrough({"help", "settings", "moreTarvo", "helpHowToPlay", "helpPlayASong", "helpJudging", "helpPerforming",
               "helpObserving", "helpEmoticon", "helpComposing", "helpAbout"});
    // The help names the buttons as they read, and the slide as it plays.
    const auto pageText = [&](const std::shared_ptr<UIViewController>& page) {
        std::string all;
        collectTexts(*page->view(), all);
        return all;
    };
    const LocalUIScreens& screens = controller().screens;
    EXPECT_NE(pageText(screens.helpHowToPlay).find("further down plays higher notes"), std::string::npos);
    EXPECT_EQ(pageText(screens.helpHowToPlay).find("higher up"), std::string::npos);
    EXPECT_NE(pageText(screens.helpPerforming).find("press Perform!"), std::string::npos);
    EXPECT_NE(buttonTitled(*screens.perform->view(), "Perform!"), nullptr);
    EXPECT_NE(pageText(screens.helpComposing).find("under Mine in the song browser"), std::string::npos);
    screens.songBrowser->view();
    EXPECT_EQ(screens.songBrowser->mySongsViewController->tabBarItem.title, "Mine");
    // The video tutorial opens the server's page of it in the browser.
    const std::string tutorial = server.baseURL() + "/psl/tutorialvideo";
    EXPECT_NE(std::find(opened.begin(), opened.end(), tutorial), opened.end()) << ::testing::PrintToString(opened);
    EXPECT_NE(server.page(tutorial).find("<title>Petal Slidehorn: video tutorial</title>"), std::string::npos);
    // Each "Get" button of More from Tarvo opens its product's page, which
    // the server serves.
    int productPages = 0;
    for (const std::string& url : opened) {
        if (url.rfind(server.baseURL() + "/psl/referral/", 0) != 0)
            continue;
        ++productPages;
        EXPECT_NE(server.page(url).find(" from Tarvo</title>"), std::string::npos) << url;
    }
    EXPECT_EQ(productPages, 5) << ::testing::PrintToString(opened);
}

// Every song names its creator: the one that comes with the game and is
// selected at the first launch ("Tarvo", the maker, arranged it), each row
// of the song browser, a song's detail, and the lobby once a row is chosen.
TEST_F(TapThrough, EverySongNamesItsCreator)
{
    if (ran_in_a_process_of_its_own())
        return;
    tapButton("Play a Song");
    ASSERT_EQ(nameOf(top()), "playSong");
    EXPECT_EQ(controller().selectedSongCreatorLabel->text, "Created by Tarvo");
    tapButton("Change Song");
    ASSERT_EQ(nameOf(top()), "songBrowser");
    std::vector<std::string> creators;
    for (PSLPerformanceCellView* row : rowsOnTop())
        creators.push_back(row->bottomText());
    std::sort(creators.begin(), creators.end());
    ASSERT_EQ(creators, (std::vector<std::string>{"Creator: glider", "Creator: reedwriter"}));

    PSLPerformanceCellView* first = rowsOnTop().front();
    const std::string handle = first->bottomText().substr(std::string("Creator: ").size());
    tap(middleInWindow(*first->disclosureButton()));
    auto* detail = dynamic_cast<SongDetailViewController*>(top());
    ASSERT_NE(detail, nullptr) << nameOf(top());
    EXPECT_EQ(detail->songComposerLabel->text, "Created by " + handle);
    ASSERT_TRUE(controller().goBack());
    settle();

    tap(middleInWindow(*rowsOnTop().front()->topLabel));
    answerPanels();
    ASSERT_EQ(nameOf(top()), "playSong");
    EXPECT_EQ(controller().selectedSongCreatorLabel->text, "Created by " + handle);
}

// A performance shows its judges' mean score on the five-star scale, whole
// stars only: scored 9, 8 and 10 four stars, 8, 7 and 7 (7.3) three.
TEST_F(TapThrough, StarsAreTheJudgesMeanScoreOnTheFiveStarScale)
{
    if (ran_in_a_process_of_its_own())
        return;
    tapButton("Arena");
    tapButton("Observe");
    ASSERT_EQ(nameOf(top()), "performanceBrowser");
    tapTab(1); // top rated
    const std::map<std::string, int> expected = {{"Morning Reed, Performer: Aurora", 4},
                                                 {"Slide & Glide, Performer: Aurora", 3},
                                                 {"Morning Reed, Performer: Chiara", 3},
                                                 {"Slide & Glide, Performer: Dmitri", 2},
                                                 {"Slide & Glide, Performer: Bruno", 1}};
    std::map<std::string, int> shown;
    for (PSLPerformanceCellView* row : rowsOnTop()) {
        const std::string key = row->topText() + ", " + row->bottomText();
        shown[key] = row->stars();
        ASSERT_GE(row->stars(), 1) << key;
        EXPECT_EQ(row->starsView->image, starImages()[size_t(row->stars() - 1)]) << key;
        // The performer's name ends before the stars begin.
        EXPECT_LE(row->bottomLabel->frame().maxX(),
                  row->starsView->frame().maxX() - row->starsView->image->size().width)
            << key;
    }
    EXPECT_EQ(shown, expected);
}

// The song lobbies, the song browser and a song's detail, free play.
TEST_F(TapThrough, SongLobbiesAndFreePlay)
{
    if (ran_in_a_process_of_its_own())
        return;
    only["home"] = {"Play a Song", "Free Play"};
    goThrough({"playSong", "songBrowser", "SongDetailViewController", "windOrTouch", "instrument"});
}

// The Arena's lists: every performance's disclosure button in the
// performance browser's new and top rated tabs (five performances each, and
// in the favourites the one whose detail's checkbox the taps ticked) and in
// the rankings' performances and debacles, every ranked judge (six) and
// performer (the four who performed); every tab.
TEST_F(TapThrough, ArenaListsOpenEveryDetail)
{
    if (ran_in_a_process_of_its_own())
        return;
    only["home"] = {"Arena"};
    only["arena"] = {"Observe", "Rankings"};
    const std::string all = goThrough({"arena", "performanceBrowser", "worldRankings", "PSLPerformanceDetailController",
                                       "PSLJudgeDetailController", "PSLPerformerDetailController"});
    EXPECT_EQ(opens("PSLPerformanceDetailController", "performanceBrowser"), 11) << all;
    EXPECT_EQ(opens("PSLPerformanceDetailController", "worldRankings"), 10) << all;
    EXPECT_EQ(opens("PSLJudgeDetailController", "worldRankings"), 6) << all;
    EXPECT_EQ(opens("PSLPerformerDetailController", "worldRankings"), 4) << all;
    EXPECT_EQ(tabsShown["performanceBrowser"].size(), 3u);
    EXPECT_EQ(tabsShown["worldRankings"].size(), 4u);
    // The detail screens show the seeded Arena.
    for (const char* text : {"Aurora", "Emeka", "Morning Reed", "Slide & Glide"})
        EXPECT_TRUE(shown(text)) << text;
}

// The rest of the Arena menu: judging and the account (registration, as
// the player is not signed in), performing, the player's statistics and
// notifications, the alert settings.
TEST_F(TapThrough, ArenaMenu)
{
    if (ran_in_a_process_of_its_own())
        return;
    only["home"] = {"Arena"};
    only["arena"] = {"Judge", "Perform", "My Stats", "Inbox", "Account", "Alerts"};
    goThrough({"arena", "registerScreen", "perform", "myPerformances", "notifications", "alertSettingsNoAccount"});
    EXPECT_EQ(tabsShown["myPerformances"].size(), 3u);
}

// Signed in by registering on the Account screen: the player's judge and
// performer tabs show the statistics with the alignment text, not the
// login request; the inbox opened takes the start-up badge away. The
// Account button then opens the player's account, with its password and
// alert settings, and the Alerts button the alert settings.
TEST_F(TapThrough, SignedInTheStatisticsShowAndTheInboxTakesTheBadgeAway)
{
    if (ran_in_a_process_of_its_own())
        return;
    controller().arena(nullptr);
    settle();
    controller().accountSettings(nullptr);
    settle();
    ASSERT_EQ(nameOf(top()), "registerScreen");
    controller().registerUsernameTextField->setText("tapper");
    UIButton* registerButton = buttonTitled(*top()->view(), "Register");
    ASSERT_NE(registerButton, nullptr);
    tap(middleInWindow(*registerButton));
    ASSERT_TRUE(PSLAccountManager::defaultInstance().loggedIn());
    answerPanels();
    returnTo({controller().home()});

    // The server reports two events for this player at start-up.
    app.session->delegate().showServerStartupEvent(2);
    UIView* homeView = controller().home()->view().get();
    const auto badgeShows = [&] {
        for (const auto& view : homeView->subviews())
            if (dynamic_cast<PSLServerEventBadge*>(view.get()))
                return true;
        return false;
    };
    ASSERT_TRUE(badgeShows());

    tap(middleInWindow(*buttonTitled(*homeView, "Arena")));
    tap(middleInWindow(*buttonTitled(*top()->view(), "My Stats")));
    ASSERT_EQ(nameOf(top()), "myPerformances");
    PSLMyStatsController& stats = *controller().screens.myPerformances;
    for (int tab : {1, 2}) {
        const CGRect frame = stats.tabBarController->tabBar().tabFrame(tab);
        tap(stats.tabBarController->tabBar().convertPointToWindow({frame.midX(), frame.midY()}));
        PSLUserDetailController& detail =
            tab == 1 ? static_cast<PSLUserDetailController&>(*stats.judgeDetail) : *stats.performerDetail;
        EXPECT_TRUE(detail.needLoginView->isHidden()) << "tab " << tab;
        EXPECT_FALSE(detail.userStatsTableView->isHidden()) << "tab " << tab;
        EXPECT_EQ(detail.titleLabel->text, "tapper");
    }
    EXPECT_FALSE(stats.judgeDetail->alignmentLabel->text.empty());
    controller().goBack();
    settle();

    tap(middleInWindow(*buttonTitled(*top()->view(), "Inbox")));
    ASSERT_EQ(nameOf(top()), "notifications");
    EXPECT_FALSE(badgeShows());

    ASSERT_TRUE(returnTo({controller().home()}));
    only["home"] = {"Arena"};
    only["arena"] = {"Account", "Alerts"};
    goThrough({"arena", "loggedInAccountSettings", "createPassword", "alertSettings"});
}

// Signed in as a seeded player from the Account screen (her name is
// taken; its password signs this device in to it): the statistics' judge
// tab lists the two sessions she judged, the performer tab her two
// performances, and the inbox the two judgings of her performances since
// this device first started (the seeded ones are older). Every row chosen
// observes its session on the globe, and the way back returns to the list.
TEST_F(TapThrough, SignedInAsASeededPlayerEveryRowOfHerStatisticsAndInboxObservesItsSession)
{
    if (ran_in_a_process_of_its_own())
        return;
    signInAs("Aurora", kSeededPassword);
    aurorasPerformancesJudgedNow(server.dataDir());

    tapButton("Arena");
    tapButton("My Stats");
    ASSERT_EQ(nameOf(top()), "myPerformances");
    PSLMyStatsController& stats = *controller().screens.myPerformances;
    tapTab(1);
    EXPECT_EQ(stats.judgeDetail->titleLabel->text, "Aurora");
    EXPECT_EQ(stats.judgeDetail->firstCountLabel->text, "2");
    observeEveryRow("judge");
    if (HasFatalFailure())
        return;
    tapTab(2);
    EXPECT_EQ(stats.performerDetail->titleLabel->text, "Aurora");
    EXPECT_EQ(stats.performerDetail->firstCountLabel->text, "2");
    observeEveryRow("performer");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(controller().goBack());
    settle();
    tapButton("Inbox");
    ASSERT_EQ(nameOf(top()), "notifications");
    observeEveryRow("inbox");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(returnTo({controller().home()}));

    using Lines = std::vector<std::string>;
    // A judged session's row shows its identifier; a performance's row
    // observes the performance's first session.
    EXPECT_EQ(rowsRead["judge"], (Lines{"Morning Reed | ID# 3 | 3", "Slide & Glide | ID# 2 | 1"}));
    EXPECT_EQ(observed["judge"],
              (Lines{"Morning Reed by Chiara: Dmitri, Emeka, Aurora", "Slide & Glide by Bruno: Aurora, Emeka, Fumiko"}));
    EXPECT_EQ(rowsRead["performer"], (Lines{"Slide & Glide |  | 3", "Morning Reed |  | 4"}));
    EXPECT_EQ(observed["performer"],
              (Lines{"Slide & Glide by Aurora: Emeka, Dmitri, Bruno", "Morning Reed by Aurora: Bruno, Chiara, Dmitri"}));
    // The inbox's rows name the judges, the newest first.
    EXPECT_EQ(rowsRead["inbox"],
              (Lines{"Slide & Glide | Fumiko, Chiara, Emeka | 3", "Morning Reed | Emeka, Fumiko, Chiara | 4"}));
    EXPECT_EQ(observed["inbox"], (Lines{"Slide & Glide by Aurora: Fumiko, Chiara, Emeka",
                                        "Morning Reed by Aurora: Emeka, Fumiko, Chiara"}));
}

} // namespace
