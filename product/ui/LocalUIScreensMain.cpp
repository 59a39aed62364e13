// The start screen, the instrument, the Arena menu, the help menu and its
// eight pages, the more-products screen, the three globe screens and the
// list screens the controller is the delegate of.
#include "LocalUIController.h"

#include "PSLAchievementMgr.h"
#include "PSLController.h"
#include "PSLScreenColors.h"

std::shared_ptr<UIViewController> LocalUIController::makePlainScreen(const std::string& title)
{
    auto screen = std::make_shared<UIViewController>();
    screen->setTitle(title);
    return screen;
}

void LocalUIController::buildMainScreens()
{
    screens.home = makePlainScreen("Petal Slidehorn");
    screens.instrument = makePlainScreen("Instrument");
    screens.arena = makePlainScreen("Arena");
    screens.arenaInteraction = makePlainScreen("Judge");
    screens.observeInteraction = makePlainScreen("Observe");
    screens.performerObserveInteraction = makePlainScreen("Your Performance");
    screens.help = makePlainScreen("Help");
    screens.helpHowToPlay = makePlainScreen("How to Play");
    screens.helpPlayASong = makePlainScreen("Play a Song");
    screens.helpJudging = makePlainScreen("Judging");
    screens.helpPerforming = makePlainScreen("Performing");
    screens.helpObserving = makePlainScreen("Observing");
    screens.helpEmoticon = makePlainScreen("Emoticons");
    screens.helpComposing = makePlainScreen("Composing");
    screens.helpAbout = makePlainScreen("About");
    screens.moreTarvo = makePlainScreen("More from Tarvo");

    fakeNavBar = std::make_shared<PSLNavigationBar>(CGRectMake(0, 0, 320, 44));
    rootFakeItem = std::make_shared<UINavigationItem>("Back");
    secondFakeItem = std::make_shared<UINavigationItem>("");
    fakeNavBar->setItems({rootFakeItem, secondFakeItem});
    fakeNavBar->delegate = this;
    fakeNavBarGlow = std::make_shared<UIImageView>(CGRectMake(0, 436, 150, 44));
    notificationsButtonView = std::make_shared<UIView>();
    helpMainScroll = std::make_shared<UIScrollView>();
    helpMainScrollContent = std::make_shared<UIView>();
    helpAboutScroll = std::make_shared<UIScrollView>();
    helpAboutScrollContent = std::make_shared<UIView>();
    helpEmoticonScroll = std::make_shared<UIScrollView>();

    buildListScreens();
}

void LocalUIController::buildListScreens()
{
    screens.songBrowser = std::make_shared<PSLSongBrowserController>(
        ctx.dataManager, ctx.prefs, [this] { return ctx.accountManager.loggedIn(); });
    screens.songBrowser->songBrowserDelegate = this;
    screens.performanceBrowser = std::make_shared<PSLPerformanceBrowserController>(ctx.lists, ctx.prefs);
    screens.performanceBrowser->performanceBrowserDelegate = this;
    screens.performanceBrowser->keyboardActive = &ctx.modeController.idEntryActive;
    screens.worldRankings = std::make_shared<PSLWorldRankingsController>(ctx.lists);
    screens.worldRankings->worldRankingsDelegate = this;
    screens.myPerformances =
        std::make_shared<PSLMyStatsController>(ctx.lists, ctx.achievements.userAchievementList());
    screens.myPerformances->myStatsDelegate = this;
    screens.notifications = std::make_shared<PSLNotificationsViewController>(ctx.lists);
    screens.notifications->notificationsViewDelegate = this;
    screens.settings = PSLSettingsController::make(ctx.prefs, ctx.modeController);
    screens.countryPicker = PSLCountryPicker::make();
    screens.countryPicker->countryPickerDelegate = this;
}
