// Entering and leaving the Arena's globe screens through the main
// controller: judging as a signed-in player, what stopping counts, the token
// alert's wordings, the globe's cancel (with the e-mail request), the
// observe choices and the invitations.
#include <gtest/gtest.h>

#include "GlobeModel.h"
#include "account_flows_fixture.h"

namespace {

// Signs a player in and opens the Arena menu before each test, so a test body can go straight to
// judging or observing. Expected stacks are built by arenaStack() as plain pointers and compared
// by identity with the controller's own screens.
class ArenaFlows : public AccountFlowTest {
protected:
    void SetUp() override
    {
        // gtest calls just the most derived SetUp, so the account fixture's part has to be called
        // by hand, and before anything that relies on it.
        AccountFlowTest::SetUp();
        // A failed ASSERT in SetUp makes gtest skip the test body, so no test goes on with a
        // player who is not signed in.
        ASSERT_EQ(PSLHttpClient::createAccountWithHandle("amy", "SE", ""), 0);
        prefs.tarvoUserHandle = "amy";
        ASSERT_EQ(accounts.login(), 0);
        openArena();
    }
    // The stack from the bottom up: home, the Arena menu, then the screen given. With the default
    // null the menu itself is expected on top, which is how the tests say that a globe screen has
    // gone.
    std::vector<UIViewController*> arenaStack(UIViewController* above = nullptr) const
    {
        std::vector<UIViewController*> out{controller.screens.home.get(), controller.screens.arena.get()};
        if (above)
            out.push_back(above);
        return out;
    }
    // Read from the shared application object rather than from a screen, so a turn that is not
    // undone in one case is still there in the next.
    int orientation() const { return UIApplication::sharedApplication().statusBarOrientation; }
};

// Stopping while the results show counts the session as judged (and here
// earns the token that brings the player to the price of a performance);
// stopping earlier leaves it counted as bailed and earns nothing.
TEST_F(ArenaFlows, StoppingCountsAJudgedSessionOnlyWhileTheResultsShow)
{
    // The row at GLOBE_RESULTS - 1 pins the boundary: one state earlier already counts as bailing
    // out. In each row judged and bailed add up to 1, as a session is counted once, under one
    // heading or the other.
    const struct {
        int state;
        std::uint32_t judged, bailed;
        bool token;
    } cases[] = {
        {GLOBE_RESULTS, 1, 0, true},
        {GLOBE_RESULTS - 1, 0, 1, false},
        {0, 0, 1, false},
    };
    for (const auto& c : cases) {
        // The cases share one controller and one player, so the counts and alerts start afresh
        // each round. Two tokens are held, so that earning one gives the 3 of the alert and the
        // "x3" of the label.
        std::shared_ptr<UserStats> stats = data.getMainUserStats();
        stats->performancesJudged = 0;
        stats->performancesBailed = 0;
        stats->tokens = 2;
        appDelegate.alerts.clear();
        controller.judge(nullptr);
        settle();
        ASSERT_EQ(top(), controller.screens.arenaInteraction.get());
        // Entering the globe already counts the session as bailed. Stopping at the results moves
        // that count over, from 0 judged and 1 bailed to 1 and 0; stopping earlier just leaves it.
        EXPECT_EQ(stats->performancesBailed, 1u);
        outlets.globeState = c.state;
        // Cleared here so that the exact comparison below sees the calls of the stop alone, and in
        // their order.
        log.clear();
        controller.stopArenaSession();
        EXPECT_TRUE(controller.leaveAudioOn);
        // Put back by hand; otherwise the check in the next round would pass on the value left by
        // this one.
        controller.leaveAudioOn = false;
        EXPECT_EQ(log, (std::vector<std::string>{"enterFreeform", "terminateArenaSession", "log judgingEnded"}))
            << c.state;
        settle();
        EXPECT_EQ(stack(), arenaStack()) << c.state;
        EXPECT_EQ(orientation(), UIInterfaceOrientationPortrait);
        // The b term of an affine transform is the sine of its rotation: 0 for an upright bar, 1
        // or -1 after a quarter turn.
        EXPECT_EQ(controller.fakeNavBar->transform().b, 0.0) << "the bottom bar turned back";
        EXPECT_FALSE(controller.inJudging);
        EXPECT_FALSE(controller.cancelledInteraction);
        EXPECT_EQ(stats->performancesJudged, c.judged) << c.state;
        EXPECT_EQ(stats->performancesBailed, c.bailed) << c.state;
        // Fatal on purpose: alerts[0] is read below and must exist when a token is due.
        ASSERT_EQ(appDelegate.alerts.size(), c.token ? 1u : 0u) << c.state;
        if (c.token) {
            EXPECT_EQ(appDelegate.alerts[0]->title(), "You got a Petal Token!");
            EXPECT_EQ(appDelegate.alerts[0]->message(),
                      "Congratulations!  You have received a new Petal Token.  You now have 3 Petal Tokens.\n\n"
                      "You now have enough Petal Tokens to perform on the Arena.");
            EXPECT_EQ(controller.performTokenCountLabel->text, "x3");
        }
    }
}

TEST_F(ArenaFlows, TheTokenAlertHasThreeWordings)
{
    // Here n is the number of tokens held and k the price. Below the price the text names what is
    // needed, at the price it says there are enough, above it that tokens can be used. Each number
    // picks its own plural: 1 gives "Token", while 0 and 2 give "Tokens". The equal case has two
    // spaces between its sentences, and the comparison is exact.
    const struct {
        std::uint32_t n, k;
        const char* message;
    } cases[] = {
        {2, 3, "Congratulations! You have received a new Petal Token. You now have 2 Petal Tokens.\n\n"
               "3 Petal Tokens are needed to perform on the Arena."},
        {1, 3, "Congratulations! You have received a new Petal Token. You now have 1 Petal Token.\n\n"
               "3 Petal Tokens are needed to perform on the Arena."},
        {0, 1, "Congratulations! You have received a new Petal Token. You now have 0 Petal Tokens.\n\n"
               "1 Petal Token is needed to perform on the Arena."},
        {1, 1, "Congratulations!  You have received a new Petal Token.  You now have 1 Petal Token.\n\n"
               "You now have enough Petal Tokens to perform on the Arena."},
        {4, 3, "Congratulations! You have received a new Petal Token. You now have 4 Petal Tokens.\n\n"
               "You can use Petal Tokens to perform on the Arena."},
        {2, 1, "Congratulations! You have received a new Petal Token. You now have 2 Petal Tokens.\n\n"
               "You can use Petal Tokens to perform on the Arena."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalUIController::tokenMessage(c.n, c.k), c.message) << c.n << " of " << c.k;

    // The alert itself reads the tokens held and the server's price.
    data.getMainUserStats()->tokens = 5;
    // Held and price are both 5, which selects the "enough" wording. gotToken() reports the count
    // as it finds it and adds nothing: 5 held stays "x5" on the label.
    outlets.tokens = 5;
    controller.gotToken();
    ASSERT_EQ(appDelegate.alerts.size(), 1u);
    EXPECT_EQ(appDelegate.alerts[0]->title(), "You got a Petal Token!");
    EXPECT_EQ(appDelegate.alerts[0]->message(), LocalUIController::tokenMessage(5, 5));
    EXPECT_EQ(appDelegate.alerts[0]->numberOfButtons(), 1);
    EXPECT_EQ(controller.performTokenCountLabel->text, "x5");
}

// The performer waiting for judges asks for an alert without an e-mail
// address known: the alert settings ask for one, keyboard up after 0.25 s,
// and returning from the field goes back.
TEST_F(ArenaFlows, CancelWithAlertAndNoEmailAsksForTheAddress)
{
    controller.enterPerformerObserveInteraction();
    settle();
    log.clear();
    controller.cancelJudgingWithAlert(true);
    EXPECT_EQ(log, (std::vector<std::string>{"log cancelJudging"})) << "no judge_quit_waiting with an alert";
    EXPECT_FALSE(controller.inObserving);
    EXPECT_EQ(orientation(), UIInterfaceOrientationPortrait);
    // This flag carries the request from the cancel to the return key, through the change of
    // screen in between.
    EXPECT_TRUE(controller.askingEmailAfterPerform);
    // Asking for the alert turns the mail preference on, and the switch on the alert settings
    // shows it.
    EXPECT_EQ(prefs.autoMail, 1u);
    EXPECT_EQ(stack(), arenaStack(controller.screens.alertSettings.get()));
    EXPECT_FALSE(controller.asShowTwitter);
    EXPECT_TRUE(controller.asShowEmail);
    EXPECT_TRUE(controller.asEmailMeSwitch->isOn());
    // The two steps enclose the delay: 0.24 s is just short of 0.25 s, and 0.24 + 0.02 = 0.26 s is
    // just past it.
    loop.runFor(0.24);
    EXPECT_FALSE(controller.asEmailaddress->isFirstResponder());
    loop.runFor(0.02);
    EXPECT_TRUE(controller.asEmailaddress->isFirstResponder());
    settle();
    EXPECT_TRUE(controller.askingEmailAfterPerform) << "kept while the alert settings show";

    controller.asEmailaddress->insertText("me@example.com");
    // Keyboard and flag are checked before settle(), so the return key must clear them at once;
    // the stack is compared after the screens have come to rest.
    controller.asEmailaddress->returnPressed();
    EXPECT_FALSE(controller.asEmailaddress->isFirstResponder());
    EXPECT_FALSE(controller.askingEmailAfterPerform);
    settle();
    EXPECT_EQ(stack(), arenaStack());
    EXPECT_EQ(prefs.userEmail, "me@example.com");
}

TEST_F(ArenaFlows, CancelWithoutTheEmailRequestPopsTheGlobe)
{
    // An alert is asked for just in the rows with an address, which keeps the e-mail request out
    // of this test. The quit event is expected exactly when no alert is wanted, whether judging or
    // observing.
    const struct {
        bool alert;
        bool judging;
        const char* email;
        bool quitKey;
    } cases[] = {
        {false, true, "", true},
        {false, false, "", true},
        {true, false, "me@example.com", false},
        {true, true, "me@example.com", false},
    };
    for (const auto& c : cases) {
        prefs.userEmail = c.email;
        // Judging raises this to 1 and the cancel must bring it back to 0. Observing never raises
        // it, so there the cancel must not subtract, or the count would no longer be 0.
        data.getMainUserStats()->performancesBailed = 0;
        if (c.judging)
            controller.judge(nullptr);
        else
            controller.observeRandom(nullptr);
        settle();
        log.clear();
        controller.cancelJudgingWithAlert(c.alert);
        EXPECT_EQ(logged("track judge_quit_waiting"), c.quitKey) << c.alert << c.judging;
        EXPECT_TRUE(logged("log cancelJudging"));
        EXPECT_FALSE(controller.inJudging || controller.inObserving);
        EXPECT_FALSE(controller.askingEmailAfterPerform);
        EXPECT_EQ(data.getMainUserStats()->performancesBailed, 0u) << "the bailed count is taken back";
        settle();
        EXPECT_EQ(stack(), arenaStack()) << c.alert << c.judging;
        EXPECT_EQ(orientation(), UIInterfaceOrientationPortrait);
    }
}

TEST_F(ArenaFlows, OnSystemTwoPointOneTheCancelSetsTheNavigationFrameAgain)
{
    outlets.version = {2, 1, 0, 0, 0, 0};
    controller.observeRandom(nullptr);
    settle();
    // A plain full-screen frame is set first, so the values checked below can come from the cancel
    // alone. The top goes up by 44 and the height grows by 44, to 524, which leaves the bottom
    // edge at -44 + 524 = 480.
    controller.nav->view()->setFrame(CGRectMake(0, 0, 320, 480));
    controller.cancelJudgingWithAlert(false);
    const CGRect frame = controller.nav->view()->frame();
    EXPECT_EQ(frame.origin.y, -44);
    EXPECT_EQ(frame.size.height, 524);
    EXPECT_EQ(frame.size.width, 320);
}

TEST_F(ArenaFlows, ObserveChoicesSetTheSelectionTheNetworkManagerReads)
{
    // With no sessions to show, the choice ends in an alert and the observing state is not
    // entered.
    auto none = std::make_shared<PerformanceMetaData>();
    none->numberOfJudgingSessions = 0;
    controller.observePerformance(none);
    ASSERT_EQ(appDelegate.alerts.size(), 1u);
    EXPECT_EQ(appDelegate.alerts[0]->title(), "Unable to Observe Performance");
    EXPECT_EQ(appDelegate.alerts[0]->message(), "This Performance has no Judging Sessions, so it cannot be observed.");
    settle();
    EXPECT_EQ(stack(), arenaStack()) << "the screen stays";
    EXPECT_FALSE(controller.inObserving);

    auto judged = std::make_shared<PerformanceMetaData>();
    judged->numberOfJudgingSessions = 2;
    judged->defaultJudgingSession = 77;
    // Set beforehand so that the check below proves that choosing a performance clears it. The id
    // then comes from the performance's default session, 77.
    controller.setSelectedRandomJudgingSession(true);
    controller.worldRankingsControllerDidSelectPerformance(nullptr, judged);
    EXPECT_FALSE(controller.selectedRandomJudgingSession());
    EXPECT_EQ(controller.selectedJudgingSessionId(), 77u);
    EXPECT_TRUE(controller.inObserving);
    EXPECT_TRUE(logged("killPopups"));
    settle();
    EXPECT_EQ(stack(), arenaStack(controller.screens.observeInteraction.get()));
    EXPECT_EQ(orientation(), UIInterfaceOrientationLandscapeRight);
    EXPECT_EQ(data.getMainUserStats()->performancesBailed, 0u) << "observing counts nothing";

    // The same call that ends judging also ends observing, and turns the screen back to portrait.
    controller.judgingEnded();
    settle();
    EXPECT_EQ(stack(), arenaStack());
    EXPECT_FALSE(controller.inObserving);
    EXPECT_EQ(orientation(), UIInterfaceOrientationPortrait);

    // A notification names the session itself, so its own id is selected, with no performance in
    // between.
    auto session = std::make_shared<JudgingSessionMetaData>();
    session->objID = 91;
    controller.notificationViewControllerDidSelectJudgingSession(nullptr, session);
    EXPECT_EQ(controller.selectedJudgingSessionId(), 91u);
    // There is no settle() before the next choice: the globe is asked for again before the return
    // to the menu has come to rest, and the final stack must still hold it once.
    controller.judgingEnded();
    controller.performanceBrowserControllerDidSelectRandomPerformance(nullptr);
    EXPECT_TRUE(controller.selectedRandomJudgingSession());
    settle();
    EXPECT_EQ(stack(), arenaStack(controller.screens.observeInteraction.get()));
}

TEST_F(ArenaFlows, InvitationsJumpFromAnyScreenToTheGlobe)
{
    // The jump starts with the help screen above the menu; the expected stack shows that it is
    // removed, not covered.
    controller.nav->pushViewController(controller.screens.help, false);
    settle();
    controller.jumpToJudging();
    settle();
    EXPECT_EQ(stack(), arenaStack(controller.screens.arenaInteraction.get()));
    EXPECT_TRUE(controller.inJudging);
    controller.judgingEnded(); // an engine end counts the session as judged
    settle();
    EXPECT_EQ(data.getMainUserStats()->performancesJudged, 1u);

    // This time the jump comes without a settle() after the push. The session id is chosen before
    // it, and the jump must leave that 12 as it is.
    controller.nav->pushViewController(controller.screens.settings, false);
    controller.setSelectedJudgingSessionId(12);
    controller.jumpToObserving();
    settle();
    EXPECT_EQ(stack(), arenaStack(controller.screens.observeInteraction.get()));
    EXPECT_EQ(controller.selectedJudgingSessionId(), 12u);
}

} // namespace
