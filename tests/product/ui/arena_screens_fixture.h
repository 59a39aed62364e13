// The Arena list screens against a fake list source that answers each
// download only when the test says (complete or fail), with recording
// delegates and the manual clock of the cells' fixture; the screens as the
// main controller makes them for the application.
#pragma once

#include "LocalUIController.h"
#include "PSLAccountManager.h"
#include "PSLAchievementMgr.h"
#include "PSLAppDelegate.h"
#include "PSLArenaListSource.h"
#include "PSLController.h"
#include "PSLDataManager.h"
#include "PSLPrefs.h"
#include "TQBackgroundQueue.h"
#include "PSLArenaRows.h"
#include "PSLDataManagerDelegate.h"
#include "PSLPerformanceCellView.h"
#include "UINavigationController.h"
#include "UITableView.h"
#include "ui_cells_fixture.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

// Fields not given here keep their defaults, among them the judging session count and the default
// session; a test that needs them sets them on the result.
inline std::shared_ptr<PerformanceMetaData> makePerformance(uint32_t id, const std::string& song,
                                                            const std::string& performer, float rating)
{
    auto performance = std::make_shared<PerformanceMetaData>();
    performance->objID = id;
    performance->setSongName(song);
    performance->performerName = performer;
    performance->rating = rating;
    return performance;
}

// Give all three judges, with an empty string for a missing one: a shorter initialiser would fill
// the array up with null pointers.
inline std::shared_ptr<JudgingSessionMetaData> makeSession(uint32_t id, const std::string& song,
                                                           std::array<const char*, 3> judges, float rating)
{
    auto session = std::make_shared<JudgingSessionMetaData>();
    session->objID = id;
    session->songName = song;
    session->judge1Name = judges[0];
    session->judge2Name = judges[1];
    session->judge3Name = judges[2];
    session->rating = rating;
    return session;
}

// A null country leaves the code at its default, since a null pointer is no valid text to assign.
inline std::shared_ptr<UserStats> makeUser(uint32_t id, const std::string& name, const char* country)
{
    auto user = std::make_shared<UserStats>();
    user->objID = id;
    user->name = name;
    if (country)
        user->countryCode = country;
    return user;
}

// List cannot be deduced and has to be named by the caller; Item follows from a vector argument,
// but not from a bare braced list. The list shares the items and keeps their order, so changing an
// item later changes it in the list too.
template <class List, class Item>
std::shared_ptr<List> makeList(const std::vector<std::shared_ptr<Item>>& items)
{
    auto list = std::make_shared<List>();
    for (const auto& item : items)
        list->objects.push_back(item);
    return list;
}

// Stands in for the list source with answers under the test's control. The getters return what is
// stored at that moment, and a download request is just logged and queued. The delegate hears
// nothing until the test calls one of the complete functions or failNext(), which take requests
// oldest first. A screen can thus be examined while it is still waiting.
class FakeArenaLists : public PSLArenaListSource {
public:
    // Null until a test fills them, which differs from an empty list.
    std::shared_ptr<UserStatsList> judges, performers;
    std::shared_ptr<PerformanceList> rankedPerformances, debacles, newPerformances, topRated;
    std::map<uint32_t, std::shared_ptr<JudgingSessionList>> sessionsByPerformance;

    // The kind decides which subject is set: "performance" fills performance, the two user kinds
    // fill user, and "notifications" neither. The delegate is a plain pointer that is not owned,
    // so it must still be alive when its request is answered.
    struct Download {
        std::string kind;
        std::shared_ptr<PerformanceMetaData> performance;
        std::shared_ptr<UserStats> user;
        PSLDataManagerDelegate* delegate = nullptr;
        bool cacheOnDisk = false;
    };
    std::deque<Download> pending;
    std::vector<std::string> downloadLog;

    std::shared_ptr<UserStatsList> worldRankingsJudgesList() override { return judges; }
    std::shared_ptr<UserStatsList> worldRankingsPerformersList() override { return performers; }
    std::shared_ptr<PerformanceList> worldRankingsPerformancesList() override { return rankedPerformances; }
    std::shared_ptr<PerformanceList> worldRankingsDebaclesList() override { return debacles; }
    std::shared_ptr<PerformanceList> newPerformancesList() override { return newPerformances; }
    std::shared_ptr<PerformanceList> topRatedPerformancesList() override { return topRated; }
    std::shared_ptr<JudgingSessionList> judgingSessionsListForPerformance(const PerformanceMetaData& p) override
    {
        // An unknown performance gives null, while one whose download brought nothing gives its
        // stored empty list. The lookups by user below work the same way.
        auto found = sessionsByPerformance.find(p.objID);
        return found == sessionsByPerformance.end() ? nullptr : found->second;
    }
    void downloadJudgingSessionsListForPerformance(std::shared_ptr<PerformanceMetaData> performance,
                                                   PSLDataManagerDelegate* delegate, bool cacheOnDisk) override
    {
        // Logged before the push, because the push moves the pointer away and the id could not be
        // read through it afterwards.
        downloadLog.push_back("sessions of performance " + std::to_string(performance->objID));
        pending.push_back({"performance", std::move(performance), nullptr, delegate, cacheOnDisk});
    }
    std::shared_ptr<JudgingSessionList> notifications;
    bool queueing = false;
    // Holds the queueing switch as it stood at each notifications request, so a test can check
    // that it was set before asking, not merely at some time.
    std::vector<bool> queueingWhenAsked;
    std::map<uint32_t, std::shared_ptr<JudgingSessionList>> sessionsByUser;
    std::map<uint32_t, std::shared_ptr<PerformanceList>> performancesByUser;
    // One shared object is handed out on each call, so a test can change it in place and the
    // screens see the change.
    std::shared_ptr<UserStats> mainUser = makeUser(1, "me", "FR");

    std::shared_ptr<JudgingSessionList> myNotificationsList() override { return notifications; }
    void downloadMyNotificationsListForDelegate(PSLDataManagerDelegate* delegate, bool cacheOnDisk) override
    {
        downloadLog.push_back("my notifications");
        queueingWhenAsked.push_back(queueing);
        pending.push_back({"notifications", nullptr, nullptr, delegate, cacheOnDisk});
    }
    // Just remembers the switch; the pending requests are kept in the same way whether it is on or
    // off.
    void setEnableQueueing(bool enable) override { queueing = enable; }
    std::shared_ptr<JudgingSessionList> judgingSessionsListForUser(const UserStats& user) override
    {
        auto found = sessionsByUser.find(user.objID);
        return found == sessionsByUser.end() ? nullptr : found->second;
    }
    std::shared_ptr<PerformanceList> performancesListForUser(const UserStats& user) override
    {
        auto found = performancesByUser.find(user.objID);
        return found == performancesByUser.end() ? nullptr : found->second;
    }
    void downloadJudgingSessionsListForUser(std::shared_ptr<UserStats> user, PSLDataManagerDelegate* delegate,
                                            bool cacheOnDisk) override
    {
        downloadLog.push_back("sessions of user " + std::to_string(user->objID));
        pending.push_back({"user sessions", nullptr, std::move(user), delegate, cacheOnDisk});
    }
    void downloadPerformancesListForUser(std::shared_ptr<UserStats> user, PSLDataManagerDelegate* delegate,
                                         bool cacheOnDisk) override
    {
        downloadLog.push_back("performances of user " + std::to_string(user->objID));
        pending.push_back({"user performances", nullptr, std::move(user), delegate, cacheOnDisk});
    }
    std::shared_ptr<UserStats> getMainUserStats() override { return mainUser; }
    // Null, as is the manager argument of the delegate calls below: a screen under test has to get
    // its lists from this source.
    PSLDataManager* dataManager() override { return nullptr; }

    // Answers the oldest pending download: the list is stored first, as
    // the data manager does, then the delegate is told.
    void completeNext(std::shared_ptr<JudgingSessionList> sessions)
    {
        // Reading the front of an empty deque is undefined, hence the check. A fatal assertion
        // leaves just this helper, and the calling test runs on with the failure recorded.
        ASSERT_FALSE(pending.empty());
        // Copied and removed before the delegate is called, since the delegate may ask for another
        // download from inside the call. That request then joins the queue and waits for its own
        // answer.
        Download d = pending.front();
        pending.pop_front();
        if (d.kind == "performance") {
            sessionsByPerformance[d.performance->objID] = std::move(sessions);
            // The callbacks differ by one letter: "JudgingSessionList" answers for a performance,
            // "JudgingSessionsList" for a user.
            d.delegate->dataManagerCompletedJudgingSessionListDownload(nullptr, d.performance);
        } else if (d.kind == "notifications") {
            notifications = std::move(sessions);
            d.delegate->dataManagerCompletedMyNotificationsListDownload(nullptr);
        } else if (d.kind == "user sessions") {
            sessionsByUser[d.user->objID] = std::move(sessions);
            d.delegate->dataManagerCompletedJudgingSessionsListDownload(nullptr, d.user);
        } else {
            // Reached when a "user performances" request is at the front. It has already left the
            // queue, and its delegate is not told.
            FAIL() << d.kind << " answered with sessions";
        }
    }
    void completeNextWithPerformances(std::shared_ptr<PerformanceList> performances)
    {
        ASSERT_FALSE(pending.empty());
        Download d = pending.front();
        pending.pop_front();
        ASSERT_EQ(d.kind, "user performances");
        performancesByUser[d.user->objID] = std::move(performances);
        d.delegate->dataManagerCompletedPerformancesListDownload(nullptr, d.user);
    }
    // Stored lists are left alone, so one from an earlier download is still returned after a
    // failure. The last branch serves "user performances", the one remaining kind.
    void failNext()
    {
        ASSERT_FALSE(pending.empty());
        Download d = pending.front();
        pending.pop_front();
        if (d.kind == "performance")
            d.delegate->dataManagerFailedJudgingSessionListDownload(nullptr, d.performance);
        else if (d.kind == "notifications")
            d.delegate->dataManagerFailedMyNotificationsListDownload(nullptr);
        else if (d.kind == "user sessions")
            d.delegate->dataManagerFailedJudgingSessionsListDownload(nullptr, d.user);
        else
            d.delegate->dataManagerFailedPerformancesListDownload(nullptr, d.user);
    }
};

// Helpers for reading rows, tapping them and drawing a whole screen, shared by tests that build a
// screen themselves and those that take it from the main controller.
class ArenaScreensTest : public UICellsTest {
protected:
    // The performance view of a table's visible row.
    static PSLPerformanceCellView* rowView(UITableView& table, int row)
    {
        table.setNeedsLayout();
        UITableViewCell* cell = table.cellForRow(row);
        // Null when the table has no cell for the row, so a test should check the result before
        // reading from it.
        return cell ? performanceViewOf(*cell) : nullptr;
    }
    // Taps a row the way the table reports a user's tap.
    static void chooseRow(UITableView& table, int row)
    {
        // The row is selected first, so the delegate already finds it selected. The delegate is
        // called directly and must be set; the section is always 0.
        table.selectRow(row);
        table.tableDelegate->didSelectRow(&table, NSIndexPath{0, row});
    }

    // Puts a navigation stack on the whole screen, as the application's
    // window has it (no status bar).
    void showOnScreen(UINavigationController& navigation)
    {
        // Kept in a member so that the window outlives this call. drawScreen() dereferences it, so
        // showOnScreen() has to come first.
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
        window->backgroundColor = UIColor::blackColor();
        window->makeKeyAndVisible();
        navigation.view()->setFrame(CGRectMake(0, 0, 320, 480));
        window->addSubview(navigation.view());
    }
    std::vector<uint8_t> drawScreen() { return draw(*window, 320, 480); }

    // Being a base member, this is built before the derived fixture's controller and destroyed
    // after it, so the controller's reference to it stays valid.
    FakeArenaLists lists;
    std::shared_ptr<UIWindow> window;
};

// The main controller as the application makes it, on the fake lists: the
// list screens, their detail screens and the hooks they are given are the
// application's own (the account manager's answer whether the player is
// signed in, the server settings, the start-up badge's removal).
class ControllerListScreensTest : public ArenaScreensTest {
protected:
    ControllerListScreensTest()
    {
        // All members exist by the time this body runs, including the controller declared below.
        // The preferences are attached before awakeFromNib(), so that set-up already finds them in
        // the data manager.
        data.setAppPrefs(&prefs);
        controller.awakeFromNib();
    }

    // The order of these members matters: data needs the queue, the account and achievement
    // managers need data, and the controller is handed them all. Destruction runs in reverse, so
    // the controller goes first, while what it refers to is still there.
    LocalUIOutlets outlets;
    PSLAppDelegate appDelegate;
    PSLController modeController;
    PSLPrefs prefs;
    TQBackgroundQueue queue;
    PSLDataManager data{queue};
    PSLAccountManager accounts{data};
    PSLAchievementMgr achievements{data};
    // Held so that a test can end the screens' life as the application's end does.
    std::unique_ptr<LocalUIController> ownedController = std::make_unique<LocalUIController>(
        LocalUIContext{modeController, appDelegate, outlets, prefs, data, accounts, achievements, lists});
    // Refers to the object owned above, so it dangles once a test resets ownedController and must
    // not be used after that.
    LocalUIController& controller = *ownedController;
};
