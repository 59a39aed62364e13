// The start screen, the instrument, the Arena menu, the help menu and its
// eight pages, the more-products screen, the three globe screens and the
// list screens the controller is the delegate of.
#include "LocalUIController.h"

#include "LocalUIHelpText.h"
#include "LocalUIScreenKit.h"
#include "PSLAchievementMgr.h"
#include "PSLController.h"
#include "PSLJudgeDetailController.h"
#include "PSLPerformerDetailController.h"
#include "PSLScreenColors.h"
#include "UIImage.h"

namespace {

using Action = std::function<void(UIControl*)>;

// One row of a menu column. The title is a bare pointer that is not copied here, so it must stay
// valid until addMenu has run; the callers pass string literals.
struct MenuEntry {
    const char* title;
    Action action;
};

// A column of buttons from `top`, each `height` high with `gap` between.
void addMenu(UIView& view, const std::vector<MenuEntry>& entries, CGFloat top, CGFloat height = 44,
             CGFloat gap = 10, CGFloat x = 40, CGFloat width = 240)
{
    // Only y changes from row to row. On the start screen, top 196 with height 38 and gap 8 gives
    // 196, 242, 288, 334 and 380, so the last button ends at 418, above the bottom row at 434.
    // Nothing checks that a column fits its view: work out the end again when adding an entry.
    CGFloat y = top;
    for (const auto& entry : entries) {
        view.addSubview(makeMenuButton(entry.title, CGRectMake(x, y, width, height), entry.action));
        y += height + gap;
    }
}

// A panel behind the Arena menu's buttons, dark enough to read over the globe.
std::shared_ptr<UIView> makePanel(CGRect frame)
{
    auto panel = std::make_shared<UIView>(frame);
    panel->backgroundColor = UIColor::rgba(0.02, 0.04, 0.10, 0.72);
    // The color is partly transparent, so the view must not claim to be opaque, or what lies
    // behind it need not be drawn.
    panel->opaque = false;
    return panel;
}

} // namespace

// The title is captured by value because the build function runs later, when the view is first
// used, and the caller's string may be gone by then.
std::shared_ptr<UIViewController> LocalUIController::makePlainScreen(const std::string& title)
{
    return std::make_shared<LocalUIScreen>(title, [title](UIView& view) {
        view.addSubview(makeHeading(title, CGRectMake(20, 200, 280, 40), 26));
    });
}

// Fills in the start, Arena, help, instrument, globe and list entries of the screens struct, and
// sets up the bar that goBack presses when an OpenGL screen is on top and that bar is showing.
void LocalUIController::buildMainScreens()
{
    buildHomeScreen();
    buildArenaMenu();
    buildHelpScreens();
    buildMoreProducts();

    // The four OpenGL screens: their views never show, the drawing below does.
    auto glScreen = [](const char* title) {
        // No build function is needed: asking for view() on the next line creates the view at
        // once, and it is then made clear so that it does not hide the drawing.
        auto screen = std::make_shared<LocalUIScreen>(title, nullptr);
        screen->view()->backgroundColor = UIColor::clearColor();
        screen->view()->opaque = false;
        return screen;
    };
    screens.instrument = glScreen("Instrument");
    screens.arenaInteraction = glScreen("Judge");
    screens.observeInteraction = glScreen("Observe");
    screens.performerObserveInteraction = glScreen("Your Performance");

    // The bottom bar: a back button over the instrument and the globe.
    fakeNavBar = std::make_shared<PSLNavigationBar>(CGRectMake(0, 0, 320, 44));
    fakeNavBar->barStyle = UIBarStyle::Black;
    // A navigation bar names its back button after the item below the top one. With this item
    // underneath and an untitled one on top, the bar shows a Back button and no title.
    rootFakeItem = std::make_shared<UINavigationItem>("Back");
    secondFakeItem = std::make_shared<UINavigationItem>("");
    fakeNavBar->setItems({rootFakeItem, secondFakeItem});
    // The controller is told of presses on this bar as well, so its bar callbacks have to tell
    // this bar from the real one.
    fakeNavBar->delegate = this;
    fakeNavBarGlow = std::make_shared<UIImageView>(UIImage::imageNamed("menu_glow.png"));
    fakeNavBarGlow->setFrame(CGRectMake(0, 0, 110, 44));
    fakeNavBar->addSubview(fakeNavBarGlow);

    buildListScreens();
}

void LocalUIController::buildHomeScreen()
{
    // Made here and not inside the build function below, so the member is valid even before the
    // start screen's view is first used.
    notificationsButtonView = std::make_shared<UIView>(CGRectMake(200, 430, 110, 44));
    notificationsButtonView->opaque = false;
    notificationsButtonView->addSubview(
        makeMenuButton("Inbox", CGRectMake(0, 4, 110, 36), [this](UIControl* s) { notifications(s); }));
    // Starts invisible; the button appears when its alpha is raised, without touching the start
    // screen's layout.
    notificationsButtonView->setAlpha(0);

    // The build function captures the controller and runs on first use of the view, so the
    // controller must still exist then, and for as long as the buttons can be pressed.
    screens.home = std::make_shared<LocalUIScreen>("Petal Slidehorn", [this](UIView& view) {
        auto logo = std::make_shared<UIImageView>(UIImage::imageNamed("home_logo.png"));
        logo->setFrame(CGRectMake(110, 16, 100, 100));
        view.addSubview(logo);
        view.addSubview(makeHeading("Petal Slidehorn", CGRectMake(20, 120, 280, 40), 30));
        auto tagline = makeBodyText("Slide, blow and play for the world", CGRectMake(20, 160, 280, 22), 15);
        tagline->textAlignment = UITextAlignment::Center;
        view.addSubview(tagline);
        addMenu(view,
                {{"Play a Song", [this](UIControl* s) { playSong(s); }},
                 {"Free Play", [this](UIControl* s) { freeplay(s); }},
                 {"Arena", [this](UIControl* s) { arena(s); }},
                 {"Help", [this](UIControl* s) { help(s); }},
                 {"Settings", [this](UIControl* s) { settings(s); }}},
                196, 38, 8);
        // Matches the Inbox button opposite: that one sits at 430 + 4 = 434 and is also 36 high.
        // This one starts 10 points from the left edge, the other ends at 200 + 110 = 310, 10
        // points from the right.
        view.addSubview(makeMenuButton("Tarvo", CGRectMake(10, 434, 90, 36), [this](UIControl* s) { tarvoLogo(s); }));
        view.addSubview(notificationsButtonView);
    });
    // The screens above it go back to "Home".
    setBackButtonTitle(*screens.home, "Home");
}

// The view is clear so the globe shows around the panel, which is added first so that the buttons
// lie over it.
void LocalUIController::buildArenaMenu()
{
    screens.arena = std::make_shared<LocalUIScreen>("Arena", [this](UIView& view) {
        view.backgroundColor = UIColor::clearColor();
        view.opaque = false;
        view.addSubview(makePanel(CGRectMake(10, 196, 300, 274)));
        const std::vector<MenuEntry> left = {{"Judge", [this](UIControl* s) { judge(s); }},
                                             {"Perform", [this](UIControl* s) { perform(s); }},
                                             {"Observe", [this](UIControl* s) { observe(s); }},
                                             {"Rankings", [this](UIControl* s) { worldRankings(s); }}};
        const std::vector<MenuEntry> right = {{"My Stats", [this](UIControl* s) { myPerformances(s); }},
                                              {"Inbox", [this](UIControl* s) { notifications(s); }},
                                              {"Account", [this](UIControl* s) { accountSettings(s); }},
                                              {"Alerts", [this](UIControl* s) { alertSettings(s); }}};
        // Four buttons of 52 with three gaps of 12 run from 210 to 454, inside the panel's 196 to
        // 470. The columns cover x 22 to 154 and 166 to 298, which leaves 12 points between them
        // and at each side of the panel.
        addMenu(view, left, 210, 52, 12, 22, 132);
        addMenu(view, right, 210, 52, 12, 166, 132);
    });
}

// The scroll views are members made up front, and their screens' build functions only add them.
// They start at y 44, below the top bar, and 44 + 436 reaches the bottom of the screen at 480.
void LocalUIController::buildHelpScreens()
{
    helpMainScroll = std::make_shared<UIScrollView>(CGRectMake(0, 44, 320, 436));
    helpMainScrollContent = std::make_shared<UIView>(CGRectMake(0, 0, 320, 436));
    helpMainScrollContent->opaque = false;
    helpMainScroll->addSubview(helpMainScrollContent);
    // Eleven buttons, 39 points apart, start at 6; the last begins at 396 and ends at 430, just
    // inside the content's 436. A twelfth would end at 469, so adding one means changing the sizes
    // or the content height.
    addMenu(*helpMainScrollContent,
            {{"How to Play", [this](UIControl* s) { helpHowToPlay(s); }},
             {"Play a Song", [this](UIControl* s) { helpPlayASong(s); }},
             {"Judging", [this](UIControl* s) { helpJudging(s); }},
             {"Performing", [this](UIControl* s) { helpPerforming(s); }},
             {"Observing", [this](UIControl* s) { helpObserving(s); }},
             {"Emoticons", [this](UIControl* s) { helpEmoticon(s); }},
             {"Composing", [this](UIControl* s) { helpComposing(s); }},
             {"Video Tutorial", [this](UIControl* s) { helpVideoTutorial(s); }},
             {"Report a Problem", [this](UIControl* s) { reportFeedback(s); }},
             {"More from Tarvo", [this](UIControl* s) { moreTarvo(s); }},
             {"About", [this](UIControl* s) { helpAbout(s); }}},
            6, 34, 5);
    screens.help = std::make_shared<LocalUIScreen>("Help", [this](UIView& view) { view.addSubview(helpMainScroll); });

    // The build function keeps a reference to the page text and reads it when the view is first
    // used, so pass only objects that live as long as the screen, not a temporary.
    auto page = [](const LocalUIHelpPage& text) {
        return std::make_shared<LocalUIScreen>(text.title, [&text](UIView& view) {
            view.addSubview(makeHeading(text.heading, CGRectMake(20, kScreenContentTop, 280, 32), 22));
            view.addSubview(makeBodyText(text.body, CGRectMake(20, kScreenContentTop + 44, 280, 360)));
        });
    };
    screens.helpHowToPlay = page(kHelpHowToPlay);
    screens.helpPlayASong = page(kHelpPlayASong);
    screens.helpJudging = page(kHelpJudging);
    screens.helpPerforming = page(kHelpPerforming);
    screens.helpObserving = page(kHelpObserving);
    screens.helpComposing = page(kHelpComposing);

    helpAboutScroll = std::make_shared<UIScrollView>(CGRectMake(0, 44, 320, 436));
    // At 520 points the content is 84 taller than the scroll view's frame, to hold the longer
    // body, which ends at 56 + 440 = 496. The heading's y of 12 becomes 56 on the screen, the same
    // as kScreenContentTop on the other pages.
    helpAboutScrollContent = std::make_shared<UIView>(CGRectMake(0, 0, 320, 520));
    helpAboutScrollContent->opaque = false;
    helpAboutScrollContent->addSubview(makeHeading(kHelpAbout.heading, CGRectMake(20, 12, 280, 32), 22));
    helpAboutScrollContent->addSubview(makeBodyText(kHelpAbout.body, CGRectMake(20, 56, 280, 440)));
    helpAboutScroll->addSubview(helpAboutScrollContent);
    screens.helpAbout = std::make_shared<LocalUIScreen>(kHelpAbout.title,
                                                        [this](UIView& view) { view.addSubview(helpAboutScroll); });

    helpEmoticonScroll = std::make_shared<UIScrollView>(CGRectMake(0, 44, 320, 436));
    // The top of the current row. Each row is a 48 point picture and a 14 point gap, hence the
    // step of 62: the second row has its picture at 74, its name at 76 and its meaning at 98.
    CGFloat y = 12;
    for (const auto& emoticon : kHelpEmoticons) {
        auto image = std::make_shared<UIImageView>(UIImage::imageNamed(emoticon.image));
        image->setFrame(CGRectMake(20, y, 48, 48));
        helpEmoticonScroll->addSubview(image);
        auto name = makeHeading(emoticon.name, CGRectMake(80, y + 2, 220, 22), 16);
        name->textAlignment = UITextAlignment::Left;
        helpEmoticonScroll->addSubview(name);
        helpEmoticonScroll->addSubview(makeBodyText(emoticon.meaning, CGRectMake(80, y + 24, 220, 20), 13));
        y += 62;
    }
    screens.helpEmoticon = std::make_shared<LocalUIScreen>(
        "Emoticons", [this](UIView& view) { view.addSubview(helpEmoticonScroll); });
}

// Creates the list screens, hands them the shared services from ctx and makes the controller their
// delegate. The signed-in state is passed as a function, not a value, so a screen that asks after
// a sign-in or sign-out gets the current answer.
void LocalUIController::buildListScreens()
{
    // Whether the player is signed in, as the account manager knows it; the
    // player's own statistics ask it on every appearance.
    auto signedIn = [this] { return ctx.accountManager.loggedIn(); };
    // Fetched once and given to both judge detail screens as a pointer, so the object it points to
    // has to outlive them.
    const PSLServerPrefs* serverPrefs = ctx.appDelegate.serverPrefs();

    screens.songBrowser = std::make_shared<PSLSongBrowserController>(ctx.dataManager, ctx.prefs, signedIn);
    screens.songBrowser->songBrowserDelegate = this;

    // Each browser and the rankings own their detail screens, made once and
    // reused for every row's disclosure button.
    screens.performanceBrowser = std::make_shared<PSLPerformanceBrowserController>(ctx.lists, ctx.prefs);
    screens.performanceBrowser->performanceDetail = std::make_shared<PSLPerformanceDetailController>(ctx.lists, ctx.prefs);
    // Called after the detail screen is assigned, so that it is already in place when this runs;
    // the rankings below keep the same order.
    screens.performanceBrowser->awakeFromNib();
    screens.performanceBrowser->performanceBrowserDelegate = this;
    // Passes the address of the flag, not its value, so the browser and the mode controller share
    // one flag; the mode controller must outlive the browser.
    screens.performanceBrowser->keyboardActive = &ctx.modeController.idEntryActive;

    screens.worldRankings = std::make_shared<PSLWorldRankingsController>(ctx.lists);
    // Kept in a variable of its own class to set serverPrefs. The loop below lists both detail
    // fields together, which requires them to have one common pointer type.
    auto rankedJudge = std::make_shared<PSLJudgeDetailController>(ctx.lists);
    rankedJudge->serverPrefs = serverPrefs;
    screens.worldRankings->judgeDetailController = rankedJudge;
    screens.worldRankings->performerDetailController = std::make_shared<PSLPerformerDetailController>(ctx.lists);
    for (const auto& detail : {screens.worldRankings->judgeDetailController,
                               screens.worldRankings->performerDetailController})
        detail->loggedIn = signedIn;
    screens.worldRankings->performanceDetailController =
        std::make_shared<PSLPerformanceDetailController>(ctx.lists, ctx.prefs);
    screens.worldRankings->awakeFromNib();
    screens.worldRankings->worldRankingsDelegate = this;
    // Its details go back to "Rankings": the whole title would be cut.
    setBackButtonTitle(*screens.worldRankings, "Rankings");

    screens.myPerformances =
        std::make_shared<PSLMyStatsController>(ctx.lists, ctx.achievements.userAchievementList());
    // Nothing here assigns these details, unlike those of the rankings: the screen has to have
    // made them by the end of its constructor, because they are dereferenced straight away.
    screens.myPerformances->judgeDetail->serverPrefs = serverPrefs;
    screens.myPerformances->judgeDetail->loggedIn = signedIn;
    screens.myPerformances->performerDetail->loggedIn = signedIn;
    screens.myPerformances->myStatsDelegate = this;

    screens.notifications = std::make_shared<PSLNotificationsViewController>(ctx.lists);
    screens.notifications->notificationsViewDelegate = this;
    screens.notifications->hideServerEvent = [this] { ctx.appDelegate.hideServerEvent(); };

    screens.settings = PSLSettingsController::make(ctx.prefs, ctx.modeController, ctx.appDelegate);
    screens.settings->setTitle("Settings");
    screens.countryPicker = PSLCountryPicker::make();
    screens.countryPicker->countryPickerDelegate = this;
}
