// Accounts against the game's server: what each request's answer means,
// free text (handles, passwords) arriving whole, and the account manager's
// background jobs with their callbacks.
#include <gtest/gtest.h>

#include "PSLHttpClient.h"
#include "game_server.h"
#include "log_lines.h"
#include "online_managers.h"

namespace {

// The tests here work on two levels. Direct PSLHttpClient calls block and return a result number,
// while calls on rig->accounts only start a job, whose outcome arrives as a line of text in the
// delegate's `calls` once the main loop runs. Which device is asking is a shared setting, so a
// test plays several devices by changing deviceIdentifier between requests.
class AccountsAgainstServer : public WithManagerRig<GameServerTest>
{
protected:
    void TearDown() override
    {
        WithManagerRig::TearDown();
        // The setting outlives the fixture, and the tests rely on starting as DEV1.
        tqHttpSettings().deviceIdentifier = "DEV1";
    }
    std::vector<std::string>& calls() { return rig->accountDelegate.calls; }
    // `count` is the total since the test began, not the number still to come, as the list is
    // never emptied: after one call, three more jobs are awaited with 4.
    void waitForCalls(std::size_t count)
    {
        // The wait ends at `count` or more, and the exact comparison after it then catches both a
        // missing callback and one too many.
        runMainLoopUntil([&] { return calls().size() >= count; });
        ASSERT_EQ(calls().size(), count);
    }
};

TEST_F(AccountsAgainstServer, EachAnswerMapsToItsResult)
{
    // Each of & = + / % has a meaning of its own in a URL or form body. Sent unescaped, this
    // password would end at "p".
    const std::string password = "p&w=d+/%";
    struct Case {
        const char* device;
        const char* what;
        // Held as a function so that nothing is sent while the table is built; the request goes
        // out in the loop, under its row's device.
        std::function<int()> request;
        int result;
    };
    // The order of the rows matters, as each builds on the server state left by those before.
    // DEV1's first row makes "amy" taken for DEV2, and the last row succeeds only because DEV1 has
    // set the password by then. A taken handle gives 1 without a password and 3 with a wrong one.
    const Case cases[] = {
        {"DEV1", "new handle", [] { return PSLHttpClient::createAccountWithHandle("amy", "SE", ""); }, 0},
        {"DEV2", "taken handle", [] { return PSLHttpClient::createAccountWithHandle("AMY", "SE", ""); }, 1},
        {"DEV2", "handle of free text", [] { return PSLHttpClient::createAccountWithHandle("rock&roll", "SE", ""); }, 2},
        {"DEV2", "taken, wrong password", [] { return PSLHttpClient::createAccountWithHandle("amy", "SE", "x"); }, 3},
        {"DEV2", "refused request", [] { return PSLHttpClient::createAccountWithHandle("zed", "usa", ""); }, 4},
        {"DEV1", "login", [] { return PSLHttpClient::loginWithHandle("amy"); }, 0},
        {"DEV1", "login as another", [] { return PSLHttpClient::loginWithHandle("zed"); }, 3},
        {"DEV1", "login with free text", [] { return PSLHttpClient::loginWithHandle("a&h=amy"); }, 3},
        {"DEV2", "login from another device", [] { return PSLHttpClient::loginWithHandle("amy"); }, 3},
        // The password is hashed as typed and sent escaped: the server keeps exactly what was typed ...
        {"DEV1", "password", [&] { return PSLHttpClient::setAccountPassword(password); }, 0},
        {"DEV2", "password without account", [&] { return PSLHttpClient::setAccountPassword(password); }, 1},
        // ... and it signs another device into the handle.
        {"DEV2", "taken, right password", [&] { return PSLHttpClient::createAccountWithHandle("amy", "SE", password); }, 0},
    };
    for (const Case& c : cases) {
        tqHttpSettings().deviceIdentifier = c.device;
        EXPECT_EQ(c.request(), c.result) << c.what;
    }
    // Signing DEV2 in adds it to the handle without detaching DEV1.
    for (const char* device : {"DEV1", "DEV2"}) {
        tqHttpSettings().deviceIdentifier = device;
        EXPECT_EQ(PSLHttpClient::handleForDevice(), "amy") << device;
    }
    tqHttpSettings().deviceIdentifier = "DEV3";
    EXPECT_FALSE(PSLHttpClient::handleForDevice());
}

TEST_F(AccountsAgainstServer, CreatingAnAccountStoresTheHandleAndResetsTheUsersJudgingRecord)
{
    // The record is shared with the rig, so the checks below see the manager's changes through
    // this pointer without fetching it again.
    std::shared_ptr<UserStats> mine = rig->data->getMainUserStats();
    // Starting values that differ from the expected ones make the reset visible: 7 judged and 2
    // exits become 0, while the 6 tokens must survive.
    mine->performancesJudged = 7;
    mine->alignmentValue = 3;
    mine->chickenExits = 2;
    mine->tokens = 6;
    rig->accounts->createAccountWithHandle("piper", "SE", "");
    waitForCalls(1);
    EXPECT_EQ(calls()[0], "createAccountSucceeded");
    EXPECT_EQ(rig->prefs.tarvoUserHandle, "piper");
    EXPECT_TRUE(rig->accounts->hasCachedAccountCredentials());
    EXPECT_TRUE(rig->accounts->loggedIn());
    EXPECT_EQ(mine->performancesJudged, 0u);
    EXPECT_EQ(mine->chickenExits, 0u);
    EXPECT_EQ(mine->tokens, 6u);
    // The record goes to the server, whose answer names the new account.
    runMainLoopUntil([&] { return mine->name == "piper"; });
    EXPECT_EQ(mine->countryCode, "SE");
    EXPECT_EQ(mine->alignmentValue, 50u);

    // Three jobs are started without waiting in between; the expected list also checks that they
    // report in the order they were started.
    rig->accounts->checkHandleForDevice();
    rig->accounts->loginInBackground();
    rig->accounts->setAccountPassword("s3cret");
    waitForCalls(4);
    EXPECT_EQ(calls(), (std::vector<std::string>{"createAccountSucceeded", "deviceAttachedToHandle piper",
                                                 "loginSucceeded", "setPasswordSucceeded"}));
    EXPECT_EQ(rig->accounts->foundHandle(), "piper");
}

TEST_F(AccountsAgainstServer, FailuresReachTheDelegateAndStoreNothing)
{
    // Made directly through the client as DEV1, so the handle is taken but the delegate hears
    // nothing of it.
    ASSERT_EQ(PSLHttpClient::createAccountWithHandle("amy", "SE", ""), 0);
    tqHttpSettings().deviceIdentifier = "DEV2";
    rig->accounts->createAccountWithHandle("amy", "SE", "");
    rig->accounts->createAccountWithHandle("rock&roll", "SE", "");
    rig->prefs.tarvoUserHandle = "amy"; // not this device's
    rig->accounts->loginInBackground();
    rig->accounts->setAccountPassword("pw");
    rig->accounts->checkHandleForDevice(); // none: no callback
    // Five jobs were started but only four report, because the handle check stays silent when it
    // finds none.
    waitForCalls(4);
    // An unwanted fifth callback could still be on its way after the fourth, so the queue is
    // drained and the loop run a little longer before the list is compared.
    runMainLoopUntil([&] { return !rig->queue->isWorking(); });
    mainLoop.runFor(0.1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"createAccountFailedWithError 1", "createAccountFailedWithError 2",
                                                 "loginFailed", "setPasswordFailed"}));
    // The handle "amy" is still in the preferences here, so a stored handle alone doesn't count as
    // being logged in.
    EXPECT_FALSE(rig->accounts->loggedIn());
    EXPECT_FALSE(rig->accounts->foundHandle());
}

// With passwords kept off plain http (the test server is plain http), the
// account password and the third-party password are never sent: the
// requests count as unanswered and the server stores nothing; requests
// without a password still go. No password ever reaches the log.
TEST_F(AccountsAgainstServer, PasswordsStayOffPlainHttpWhenSoConfiguredAndOutOfTheLog)
{
    // The destructor puts the setting back however the test ends; TearDown restores only the
    // device identifier.
    struct Restore {
        ~Restore() { tqHttpSettings().passwordsOnlyOverHttps = false; }
    } restore;
    const std::size_t mark = log_lines().size();
    tqHttpSettings().passwordsOnlyOverHttps = true;
    EXPECT_EQ(PSLHttpClient::createAccountWithHandle("amy", "SE", ""), 0);
    // A withheld password gives the same number as a failed request: 1 here, as for a device
    // without an account, and 4 for the creation below, as for a refused one.
    EXPECT_EQ(PSLHttpClient::setAccountPassword("s3cr&t"), 1);
    tqHttpSettings().deviceIdentifier = "DEV2";
    EXPECT_EQ(PSLHttpClient::createAccountWithHandle("bea", "SE", "s3cr&t"), 4);
    EXPECT_EQ(PSLHttpClient::loginWithHandle("amy"), 3); // no password: asked, and refused by the server
    EXPECT_EQ(server->rows("SELECT handle, password FROM users"), (std::vector<nlohmann::json>{{"amy", ""}}));

    rig->prefs.twiterAccount = "bird";
    rig->prefs.setTwiterPassword("tw1tt&r");
    rig->prefs.uploadTwitterInfo();
    runMainLoopUntil([&] { return rig->prefs.twitterUploadsInProgress() == 0; });
    EXPECT_EQ(rig->prefs.twitterInfoNeedsReupload, 1u) << "a refused upload is tried again at the next launch";
    // Reads the table anew at each call, so it serves both before and after the upload. Devices
    // without a Twitter name are left out, as they have rows too.
    auto twitterUsers = [&] {
        std::vector<nlohmann::json> named;
        for (const nlohmann::json& row : server->rows("SELECT device, twitter_user FROM devices"))
            if (row[1] != "")
                named.push_back(row);
        return named;
    };
    EXPECT_TRUE(twitterUsers().empty());

    // Without the setting the same requests go, escaped after hashing.
    tqHttpSettings().passwordsOnlyOverHttps = false;
    // DEV1 owns "amy", so it has to set the password before DEV2 can sign in with it.
    tqHttpSettings().deviceIdentifier = "DEV1";
    EXPECT_EQ(PSLHttpClient::setAccountPassword("s3cr&t"), 0);
    tqHttpSettings().deviceIdentifier = "DEV2";
    EXPECT_EQ(PSLHttpClient::createAccountWithHandle("amy", "SE", "s3cr&t"), 0);
    // Sent while the identifier is still DEV2, which is why the name is expected in that device's
    // row.
    rig->prefs.uploadTwitterInfo();
    runMainLoopUntil([&] { return rig->prefs.twitterUploadsInProgress() == 0; });
    EXPECT_EQ(rig->prefs.twitterInfoNeedsReupload, 0u);
    EXPECT_EQ(twitterUsers(), (std::vector<nlohmann::json>{{"DEV2", "bird"}}));

    for (const std::string& line : log_lines_since(mark)) {
        // The fragments stop before the &, so they match a password in the log both as typed and
        // escaped: "s3cr&t" and "s3cr%26t" both contain "s3cr".
        for (const char* secret : {"s3cr", "tw1tt"})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
    rig->prefs.setTwiterPassword(std::nullopt);
}

} // namespace
