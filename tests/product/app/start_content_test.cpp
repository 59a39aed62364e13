// The start-up content against a scripted server: the background jobs the
// engine's readiness starts, the server message shown once and its answer,
// the splash download; and termination while a statistics upload stalls.
#include "delegate_fixture.h"

#include "PSLDataManager.h"
#include "TQHttpSettings.h"
#include "TQInfoViewControler.h"
#include "TQSessionStats.h"
#include "UIAlertView.h"
#include "device_info.h"
#include "loopback_server.h"
#include "user_defaults.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>

namespace {

using namespace std::chrono_literals;

std::string motd(const std::string& title, const std::string& url, const std::string& id, const std::string& ok)
{
    return "###TITLE###" + title + "###BODY###New songs###URL###" + url + "###ID###" + id + "###OK_B###" + ok +
           "###CANCEL_B###Later###";
}

// A grey PNG of 2 x 2 pixels.
const char* const kTwoByTwoPNG = "89504e470d0a1a0a0000000d494844520000000200000002080000000057dd52f80000000b49444154789c"
                                 "636000010000060001fe8c67c80000000049454e44ae426082";

class ContentTest : public DelegateTest {
protected:
    void SetUp() override
    {
        DelegateTest::SetUp();
        server = std::make_unique<LoopbackServer>(LOOPBACK_SERVER, fresh_test_dir("server"));
        ASSERT_GT(server->port(), 0) << "loopback server did not start";
        tqHttpSettings().shaHashSecret = "0123456789abcdef0123456789abcdef01234567";
        // The identifier the requests carry: this installation's own.
        tqHttpSettings().deviceIdentifier = device_identifier();
    }
    void TearDown() override
    {
        DelegateTest::TearDown();
        server.reset();
    }
    bool requested(const std::string& path) const
    {
        for (const auto& request : server->requests())
            if (request["path"] == path)
                return true;
        return false;
    }
    UserDefaults& defaults() { return UIApplication::sharedApplication().hooks().userDefaults(); }

    std::unique_ptr<LoopbackServer> server;
};

TEST_F(ContentTest, ReadinessStartsTheBackgroundJobsThatReachTheirRequests)
{
    server->setRoutes({{"/psl/motd/", {{"body", motd("Hi", "http://example.invalid/?", "7", "Go")}}},
                       {"/psl/infotext/", {{"body", "Welcome to the Arena"}}},
                       {"/psl/splashscreen/", {{"body_hex", kTwoByTwoPNG}}},
                       {"/psl/sessionstats/", {{"body", "ok"}}},
                       {"/psl/getconfigplist/", {{"body", ""}}}});
    PSLAppDelegate& d = make();
    d.splashView = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    d.applicationDidFinishLaunching();
    loop.runFor(0.01);
    d.ruruReady();
    EXPECT_EQ(ui.postRurus, 1);
    for (const char* path : {"/psl/infotext/", "/psl/motd/", "/psl/splashscreen/", "/psl/getconfigplist/",
                             "/psl/sessionstats/", "/psl/syncuser/"})
        EXPECT_TRUE(wait_until([&] { return requested(path); })) << path;
    // What the jobs brought back.
    ASSERT_TRUE(runPostsUntil([&] { return !panels().empty(); })) << "the server message never showed";
    EXPECT_TRUE(runPostsUntil([&] { return d.infoControler->messageTextView->text() == "Welcome to the Arena"; }));
    EXPECT_TRUE(wait_until([&] { return defaults().boolForKey(kTQUseServerSplashScreenKey); }));
    EXPECT_TRUE(std::filesystem::exists(splashScreenFilePath()));
    // The requests carry this installation's random identifier.
    const std::string id = device_identifier();
    EXPECT_TRUE(is_uuid(id));
    for (const auto& request : server->requests()) {
        if (request["path"] == "/psl/motd/") {
            EXPECT_NE(request["body"].get<std::string>().find("device=" + id), std::string::npos);
        }
    }
}

// Shown once: its id is kept; with an empty ok text only the cancel button
// shows; accepting opens the address with the identifier appended.
TEST_F(ContentTest, AServerMessageShowsOnceAndItsAddressOpensWithTheDeviceId)
{
    PSLAppDelegate& d = make();
    server->setRoutes({{"/psl/motd/", {{"body", motd("Hi", "http://example.invalid/news?", "7", "Go")}}}});
    d.checkForTarvoMessage();
    loop.runPending();
    std::vector<UIModalButtonsView*> shown = panels();
    ASSERT_EQ(shown.size(), 1u);
    auto* sheet = dynamic_cast<UIActionSheet*>(shown[0]);
    ASSERT_NE(sheet, nullptr) << "portrait with a main view: a sheet";
    EXPECT_EQ(sheet->title(), "Hi\nNew songs");
    EXPECT_EQ(sheet->numberOfButtons(), 2);
    EXPECT_EQ(d.alertState, TQAppDelegate::kAlertServerMessage);
    EXPECT_EQ(defaults().stringForKey(kTQLastServerMessageIdKey), "7");
    tapButton("Go");
    EXPECT_EQ(opened, std::vector<std::string>{"http://example.invalid/news?deviceid=" + device_identifier()});
    EXPECT_EQ(d.alertState, TQAppDelegate::kAlertNone);
    EXPECT_EQ(d.currentServerMessage, nullptr);

    // The same id again: nothing.
    d.checkForTarvoMessage();
    loop.runPending();
    EXPECT_TRUE(panels().empty());

    // A new one with no ok text, in landscape: an alert with one button.
    UIApplication::sharedApplication().statusBarOrientation = UIInterfaceOrientationLandscapeRight;
    server->setRoutes({{"/psl/motd/", {{"body", motd("Hello", "http://example.invalid/?", "8", "")}}}});
    d.checkForTarvoMessage();
    loop.runPending();
    shown = panels();
    ASSERT_EQ(shown.size(), 1u);
    auto* alert = dynamic_cast<UIAlertView*>(shown[0]);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Hello");
    EXPECT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Later");
    tapButton("Later");
    EXPECT_EQ(opened.size(), 1u) << "declined: nothing opens";
    UIApplication::sharedApplication().statusBarOrientation = UIInterfaceOrientationPortrait;

    // Without a title: dropped silently, its id not kept.
    server->setRoutes({{"/psl/motd/", {{"body", motd("", "http://example.invalid/?", "9", "Go")}}}});
    d.checkForTarvoMessage();
    loop.runPending();
    EXPECT_TRUE(panels().empty());
    EXPECT_EQ(defaults().stringForKey(kTQLastServerMessageIdKey), "8");
}

// A server message shows its first lines and characters, each part cut
// with "...": three megabytes would take seconds to lay out, and again at
// every frame.
TEST_F(ContentTest, OnlyTheStartOfALongServerMessageShows)
{
    std::string body;
    for (int i = 0; body.size() < (3u << 20); ++i)
        body += "line " + std::to_string(i) + " of the news\n";
    const std::string title(500, 'T');
    server->setRoutes({{"/psl/motd/", {{"body", "###TITLE###" + title + "###BODY###" + body +
                                                    "###URL###http://example.invalid/?###ID###11###OK_B###" +
                                                    std::string(300, 'o') + "###CANCEL_B###Later###"}}}});
    PSLAppDelegate& d = make();
    d.checkForTarvoMessage();
    loop.runPending();
    std::vector<UIModalButtonsView*> shown = panels();
    ASSERT_EQ(shown.size(), 1u);
    auto* sheet = dynamic_cast<UIActionSheet*>(shown[0]);
    ASSERT_NE(sheet, nullptr);
    const std::string text = sheet->title();
    EXPECT_EQ(text.substr(0, 121), std::string(120, 'T') + ".") << "the title's first 120 characters";
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 12) << "the title's line, then the text's first 12";
    EXPECT_NE(text.find("line 11 of the news..."), std::string::npos) << text;
    EXPECT_EQ(text.find("line 12 "), std::string::npos) << text;
    std::vector<std::string> buttons;
    for (int i = 0; i < sheet->numberOfButtons(); ++i)
        buttons.push_back(sheet->buttonTitleAtIndex(i));
    EXPECT_NE(std::find(buttons.begin(), buttons.end(), std::string(40, 'o') + "..."), buttons.end());
    tapButton("Later");
}

// Only a web address opens, handed over as it is (never through a shell).
TEST_F(ContentTest, AServerAddressThatIsNotAWebAddressIsNeverOpened)
{
    const char* refused[] = {"file:///etc/passwd?", "javascript:alert(1)//?", "http://x/?a=$(reboot)&b=; rm -rf ~ ;",
                             "myapp://open?", "http://?"};
    int id = 100;
    for (const char* url : refused) {
        SCOPED_TRACE(url);
        PSLAppDelegate& d = make();
        server->setRoutes({{"/psl/motd/", {{"body", motd("Hi", url, std::to_string(++id), "Go")}}}});
        d.checkForTarvoMessage();
        loop.runPending();
        ASSERT_EQ(panels().size(), 1u);
        tapButton("Go");
        EXPECT_TRUE(opened.empty());
        EXPECT_EQ(d.alertState, TQAppDelegate::kAlertNone);
    }
}

TEST_F(ContentTest, AServerMessageWaitsWhileAnotherAlertShows)
{
    PSLAppDelegate& d = make();
    auto other = std::make_shared<UIAlertView>("Other", "", nullptr, "OK");
    d.showAlert(other);
    server->setRoutes({{"/psl/motd/", {{"body", motd("Hi", "http://example.invalid/?", "7", "Go")}}}});
    d.checkForTarvoMessage();
    loop.runPending();
    EXPECT_EQ(panels().size(), 1u);
    loop.runFor(2.5);
    EXPECT_EQ(panels().size(), 1u) << "still waiting";
    tapButton("OK");
    loop.runFor(1.0);
    ASSERT_EQ(panels().size(), 1u);
    EXPECT_NE(dynamic_cast<UIActionSheet*>(panels()[0]), nullptr);
}

// Nothing, or what no start could show (or show in time: the splash is
// decoded before the first frame), changes nothing: an empty reply, bytes
// that are no image, a PNG's signature alone, and a PNG of 12000 x 12000
// pixels, which compresses to a few kilobytes.
TEST_F(ContentTest, ASplashDownloadThatBringsNoUsableImageChangesNothing)
{
    const std::string tooLarge =
        "89504e470d0a1a0a0000000d49484452" + std::string("00002ee000002ee0") + "0800000000000000000000000049444154";
    const struct {
        const char* name;
        nlohmann::json reply;
    } cases[] = {
        {"nothing", {{"body", ""}}},
        {"random bytes", {{"body", std::string(17000, 'Z')}}},
        {"a signature alone", {{"body_hex", "89504e470d0a1a0a"}}},
        {"12000 x 12000 pixels", {{"body_hex", tooLarge}}},
    };
    // No splash kept before (the process's defaults may hold an earlier case's).
    defaults().removeObjectForKey(kTQSplashScreenDateKey);
    defaults().removeObjectForKey(kTQUseServerSplashScreenKey);
    PSLAppDelegate& d = make();
    for (const auto& c : cases) {
        server->setRoutes({{"/psl/splashscreen/", c.reply}});
        d.updateSplashScreenImage();
        EXPECT_FALSE(defaults().hasKey(kTQSplashScreenDateKey)) << c.name;
        EXPECT_FALSE(defaults().boolForKey(kTQUseServerSplashScreenKey)) << c.name;
        EXPECT_FALSE(std::filesystem::exists(splashScreenFilePath())) << c.name;
    }
    // An image of the screen's size is kept.
    server->setRoutes({{"/psl/splashscreen/", {{"body_hex", kTwoByTwoPNG}}}});
    d.updateSplashScreenImage();
    EXPECT_TRUE(defaults().boolForKey(kTQUseServerSplashScreenKey));
    EXPECT_TRUE(std::filesystem::exists(splashScreenFilePath()));
}

// A statistics upload the server never answers cannot hold the end of the
// run: what is worth keeping is written first, then the upload is aborted.
TEST_F(ContentTest, TerminationSavesFirstAndDoesNotWaitForAStalledStatisticsUpload)
{
    server->setRoutes({{"/psl/sessionstats/", {{"mode", "hang"}, {"hold", 600}}}});
    PSLAppDelegate& d = make();
    d.applicationDidFinishLaunching();
    d.appPrefs->root = 64;
    TQStatsProtocol* stats = d.getStats();
    TQBackgroundThread::sharedBackgroundThread().performSelectorInBackground([stats] { stats->upload(); });
    ASSERT_TRUE(wait_until([&] { return requested("/psl/sessionstats/"); }));
    auto ending = std::async(std::launch::async, [&] { d.applicationWillTerminate(); });
    ASSERT_EQ(ending.wait_for(60s), std::future_status::ready) << "termination waited for the server";
    EXPECT_TRUE(std::filesystem::exists(home + "/" + ALL_TIME_STATS_FILENAME));
    EXPECT_TRUE(std::filesystem::exists(home + "/" + STATS_TO_UPLOAD_FILENAME));
    EXPECT_TRUE(std::filesystem::exists(home + "/" + MAIN_USER_STATS_FILENAME));
    PSLPrefs reread;
    ASSERT_TRUE(reread.load());
    EXPECT_EQ(reread.root, 64u);
    // This run's record waits for a later upload.
    TQSessionStats later;
    later.loadFromDisk();
    ASSERT_FALSE(later.sessionStatsToUpload().empty());
    EXPECT_EQ(std::get<std::uint32_t>(later.sessionStatsToUpload().back().at("app_launches")), 1u);
}

} // namespace
