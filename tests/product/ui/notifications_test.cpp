// The notifications screen: one download after the first success, the
// badge hidden, judges' names in order, the delayed hand-over, its picture.
#include "PSLNotificationsViewController.h"
#include "arena_screens_fixture.h"
#include "png_compare.h"

namespace {

// Pushes the notifications screen, settles its download by hand and checks its rows, its requests
// and what it passes to this recording delegate. The fixture takes the screen from the main
// controller and puts a badge view on a stand-alone home view, where badgeShows() looks for it.
// open() and close() push and pop the screen, so one test can go through several appearances.
// Between them lists.completeNext() or lists.failNext() decides whether the screen holds a list.
struct RecordingNotificationsDelegate : PSLNotificationsViewControllerDelegate {
    std::vector<std::shared_ptr<JudgingSessionMetaData>> observed;
    int homes = 0;
    void notificationViewControllerDidSelectJudgingSession(PSLNotificationsViewController*,
                                                           const std::shared_ptr<JudgingSessionMetaData>& s) override
    {
        observed.push_back(s);
    }
    void homeFromNotificationViewController(PSLNotificationsViewController*) override { ++homes; }
};

class Notifications : public ControllerListScreensTest {
protected:
    Notifications()
    {
        screen = controller.screens.notifications;
        screen->notificationsViewDelegate = &delegate; // what the screen hands on, recorded
        // The start-up badge on the start screen, as the application delegate shows it.
        appDelegate.serverEventImageView = badge;
        home.addSubview(badge);
        showOnScreen(*navigation);
    }
    // Hiding means taking the badge off its parent, so adding it to home again makes it show
    // again.
    bool badgeShows() const { return badge->superview() == &home; }
    void open()
    {
        navigation->pushViewController(screen, false); // the push makes it appear
        runFor(0.01);
    }
    void close()
    {
        navigation->popViewController(false);
        runFor(0.01);
    }
    std::shared_ptr<JudgingSessionList> twoSessions()
    {
        // Row 0 is session 31 and row 1 session 32. The 3.9 is there to show that stars are cut
        // down to three.
        return makeList<JudgingSessionList>(std::vector{makeSession(31, "Aria", {"Ann", "Bo", "Cy"}, 3.9f),
                                                        makeSession(32, "Blues", {"Dee", "Eve", "Flo"}, 1)});
    }

    RecordingNotificationsDelegate delegate;
    UIView home{CGRectMake(0, 0, 320, 480)};
    std::shared_ptr<UIView> badge = std::make_shared<UIView>(CGRectMake(292, 418, 30, 23));
    std::shared_ptr<UINavigationController> navigation =
        std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
    std::shared_ptr<PSLNotificationsViewController> screen;
};

TEST_F(Notifications, DownloadedOnceAfterTheFirstSuccess)
{
    ASSERT_TRUE(badgeShows());
    open();
    EXPECT_FALSE(badgeShows()) << "the screen's appearance takes the start-up badge away";
    ASSERT_EQ(lists.downloadLog, (std::vector<std::string>{"my notifications"}));
    // Queueing has to be on at the moment of the request and off again afterwards, so the first is
    // read from what was recorded with the request and the second from the current state.
    EXPECT_EQ(lists.queueingWhenAsked, (std::vector<bool>{true}));
    EXPECT_FALSE(lists.queueing) << "queueing is turned off again";
    EXPECT_FALSE(lists.pending.front().cacheOnDisk);
    lists.failNext();
    EXPECT_EQ(screen->notificationsTableView->numberOfRows(), 0);

    close();
    open(); // nothing held after the failure: asked again
    EXPECT_EQ(lists.downloadLog.size(), 2u);
    lists.completeNext(twoSessions());
    EXPECT_EQ(screen->notificationsTableView->numberOfRows(), 2);

    close();
    home.addSubview(badge); // a later start-up event
    open();
    // Hiding the badge does not hang on a download: the list is already held here, and the log
    // stays at two entries.
    EXPECT_FALSE(badgeShows());
    close();
    open();
    EXPECT_EQ(lists.downloadLog.size(), 2u) << "a held list is shown without a new download";
}

TEST_F(Notifications, RowsNameTheJudgesInOrderAndHandTheChoiceOn)
{
    open();
    lists.completeNext(twoSessions());
    PSLPerformanceCellView* row = rowView(*screen->notificationsTableView, 0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->topText(), "Aria");
    EXPECT_EQ(row->bottomText(), "Ann, Bo, Cy");
    EXPECT_EQ(row->dateText(), "");
    EXPECT_EQ(row->stars(), 3);
    EXPECT_FALSE(row->enableDisclosureButton());

    chooseRow(*screen->notificationsTableView, 1);
    runFor(0.105);
    // By 0.105 s the row is deselected but the delegate has heard nothing; the choice follows
    // within the next 0.01 s.
    EXPECT_EQ(screen->notificationsTableView->selectedRow(), -1);
    EXPECT_TRUE(delegate.observed.empty());
    runFor(0.01);
    ASSERT_EQ(delegate.observed.size(), 1u);
    EXPECT_EQ(delegate.observed[0]->objID, 32u);
    screen->home();
    EXPECT_EQ(delegate.homes, 1);
}

TEST_F(Notifications, ChoiceOfAClosedScreenIsDropped)
{
    open();
    lists.completeNext(twoSessions());
    chooseRow(*screen->notificationsTableView, 0);
    // Closing takes only 0.01 s, so the hand-over of the chosen row is still due when the screen
    // goes.
    close();
    // The screens go with the main controller, at the application's end.
    screen.reset();
    // The fixture's own pointer was released just above; letting the main controller go as well
    // ends the screen's life with the choice still waiting.
    ownedController.reset();
    // Runs well past the usual delay of about 0.11 s. The delegate still lives in the fixture, so
    // a late call would be recorded.
    runFor(0.2);
    EXPECT_TRUE(delegate.observed.empty());
}

TEST_F(Notifications, Picture)
{
    open();
    lists.completeNext(twoSessions());
    runFor(0.5);
    EXPECT_TRUE(matchesGolden(golden("notifications.png"), 320, 480, drawScreen()));
}

} // namespace
