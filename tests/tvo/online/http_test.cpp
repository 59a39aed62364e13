// The POST transport, the request object and the signed uploads against the
// loopback server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "TQBackgroundThread.h"
#include "TQHttpPost.h"
#include "TQHttpPostHelper.h"
#include "TQHttpRequest.h"
#include "loopback_fixture.h"

namespace {

using nlohmann::json;

// Exercises the HTTP layer from the bare POST up to signed uploads and parsed downloads. Each
// server test scripts the replies as routes, makes the calls, then reads back the requests the
// server received to check what was really sent. Transfers block their caller, while progress
// values and upload answers are delivered through the main loop, so a test has to run the loop
// before it looks at them. The recorder keeps progress values in order of arrival, which lets a
// test compare the whole sequence.
struct ProgressRecorder : TQHttpProgressListener {
    std::vector<float> seen;
    void currentHttpProgress(float progress) override { seen.push_back(progress); }
};

// Header names are case-insensitive, so tests search a lowered copy. The cast to unsigned char is
// needed because std::tolower is undefined for negative values, which a plain char can hold.
std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

TEST_F(LoopbackTest, PostCarriesOnlyTheBodyAndItsLength)
{
    server->setRoutes({{"/psl/motd/", {{"body", "hello"}}}});
    auto result = TQHttpPost(server->baseURL() + "/psl/motd/", "a=1&b=2", nullptr);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, "hello");
    EXPECT_FALSE(result->deflate);
    auto requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"], "POST");
    EXPECT_EQ(requests[0]["body"], "a=1&b=2");
    std::string headers = lower(requests[0]["headers"]);
    // The body a=1&b=2 is 7 bytes long.
    EXPECT_NE(headers.find("content-length: 7"), std::string::npos) << headers;
    // libcurl adds headers such as Accept and Content-Type to a POST by itself, so their absence
    // has to be arranged. The search is for substrings: "accept" also catches accept-encoding.
    for (const char* forbidden : {"content-type", "accept", "expect", "user-agent"})
        EXPECT_EQ(headers.find(forbidden), std::string::npos) << forbidden << " in " << headers;
}

TEST_F(LoopbackTest, NoReplyTruncatedBodyAndRedirectAreNotData)
{
    server->setRoutes({{"/cut/", {{"body", "partial"}, {"mode", "truncate"}}},
                       {"/moved/", {{"mode", "redirect"}, {"location", "/elsewhere/"}}}});
    // A body that ends before its announced length counts as no reply at all: the part that did
    // arrive is dropped and the status is -1.
    auto cut = TQHttpPost(server->baseURL() + "/cut/", "x", nullptr);
    EXPECT_EQ(cut->status, -1);
    EXPECT_TRUE(cut->body.empty());
    // Nothing is expected to listen on port 1, so the connection fails. The caller still gets a
    // result object, with status -1, rather than null.
    auto refused = TQHttpPost("http://127.0.0.1:1/", "x", nullptr);
    EXPECT_EQ(refused->status, -1);
    auto moved = TQHttpPost(server->baseURL() + "/moved/", "x", nullptr);
    EXPECT_EQ(moved->status, 302);
    EXPECT_EQ(server->requests().size(), 2u); // the redirect is not followed
}

TEST_F(LoopbackTest, HelperInflatesDeflatedAnswersAndKeepsA404Body)
{
    server->setRoutes({{"/psl/list/", {{"body", "inflated text"}, {"mode", "deflate"}}},
                       {"/psl/gone/", {{"status", 404}, {"body", "missing"}}}});
    TQHttpPostHelper helper;
    helper.setPostURL(server->baseURL() + "/psl/list/");
    helper.setPostData("device=DEV1");
    ProgressRecorder progress;
    helper.setHttpProgressListener(&progress);
    helper.uploadData();
    // Progress is queued for the main loop, so without this call the recorder would still be
    // empty.
    mainLoop.runPending();
    EXPECT_EQ(progress.seen, (std::vector<float>{0.0f, 1.0f}));
    ASSERT_TRUE(helper.wasSuccessful());
    // The result keeps the body as received and only flags it as deflated; getServerAnswer does
    // the inflating.
    EXPECT_TRUE(helper.postResult()->deflate);
    EXPECT_EQ(helper.getServerAnswer(), "inflated text");
    ASSERT_TRUE(helper.saveDownloadedDataToFile("lists/test.plist"));

    // The helper is reused: a second upload replaces the earlier result, and the post data set
    // before is still in place.
    helper.setPostURL(server->baseURL() + "/psl/gone/");
    helper.uploadData();
    EXPECT_EQ(helper.postResult()->status, 404);
    EXPECT_EQ(helper.postResult()->body, "missing");
    // The 404 body stays readable in the raw result but is not offered as an answer, so an error
    // page cannot be saved as a downloaded file.
    EXPECT_FALSE(helper.getServerAnswer());
    EXPECT_FALSE(helper.saveDownloadedDataToFile("lists/gone.plist"));
}

TEST_F(LoopbackTest, HelperHasNoAnswerWhenTheDeflatedBodyIsCutShort)
{
    server->setRoutes({{"/psl/song/", {{"body", std::string(30000, 's')}, {"mode", "deflate"}, {"cut", 10}}}});
    TQHttpPostHelper helper;
    helper.setPostURL(server->baseURL() + "/psl/song/");
    helper.setPostData("device=DEV1");
    helper.uploadData();
    // Unlike the truncated reply above, this transfer completes as HTTP, so it counts as
    // successful. The damage shows only when the body is inflated, and then there is no partial
    // answer and no file.
    ASSERT_TRUE(helper.wasSuccessful());
    EXPECT_FALSE(helper.getServerAnswer());
    EXPECT_FALSE(helper.saveDownloadedDataToFile("songs/cut.txt"));
}

TEST_F(LoopbackTest, HelperDoesNothingWithoutUrlOrData)
{
    TQHttpPostHelper helper;
    ProgressRecorder progress;
    helper.setHttpProgressListener(&progress);
    helper.setPostData("x");
    helper.uploadData();
    // With no URL set, the upload returns before it makes a result, so this is null and not a
    // result with status -1. Not even the starting progress of 0 is reported.
    EXPECT_EQ(helper.postResult(), nullptr);
    mainLoop.runPending();
    EXPECT_TRUE(progress.seen.empty());
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(LoopbackTest, AbortOnAHangingServerEndsPromptlyWithoutFinalProgress)
{
    server->setRoutes({{"/hang/", {{"mode", "hang"}}}});
    TQHttpPostHelper helper;
    ProgressRecorder progress;
    helper.setHttpProgressListener(&progress);
    helper.setPostURL(server->baseURL() + "/hang/");
    helper.setPostData("x");
    // uploadData blocks, so it runs on a second thread while this one aborts it. The future is
    // declared after the helper and its destructor waits for the thread, so the helper outlives
    // the transfer.
    auto transfer = std::async(std::launch::async, [&] { helper.uploadData(); });
    // Waiting for the request to reach the server makes sure the abort hits a transfer in flight,
    // not one that has yet to start.
    while (server->requests().empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    helper.abort();
    // The server would hang for 30 s; the abort must end the transfer long before.
    ASSERT_EQ(transfer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(helper.postResult()->status, -1);
    mainLoop.runPending();
    // Only the starting value arrives; an aborted transfer does not report the closing 1.0.
    EXPECT_EQ(progress.seen, std::vector<float>{0.0f});
    helper.uploadData(); // once aborted, always aborted
    EXPECT_EQ(helper.postResult()->status, -1);
}

TEST_F(LoopbackTest, SignedUploadAnswersWithTheRawBodyOnTheMainThreadHook)
{
    server->setRoutes({{"/psl/heart/", {{"body", "raw"}, {"mode", "deflate"}}}});
    std::optional<std::string> got;
    bool onMain = false;
    uploadToAppUrlInBackground({{"perf", "7"}, {"Id", "x"}}, "heart", [&](std::optional<std::string> a) {
        got = std::move(a);
        // The thread has to be checked inside the callback, since that is the code whose thread
        // matters.
        onMain = mainLoop.isLoopThread();
        mainLoop.stop();
    });
    // The 20 seconds are an upper limit; the callback's stop ends the loop as soon as the answer
    // is in.
    mainLoop.runFor(20.0);
    EXPECT_TRUE(onMain);
    ASSERT_TRUE(got);
    EXPECT_NE(*got, "raw"); // a signed upload's answer is not inflated
    auto requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& secret = tqHttpSettings().shaHashSecret;
    TQRequestDict dict = {{"perf", "7"}, {"Id", "x"}};
    // Id comes before perf in the body although it was given second, and the hash over the fields
    // and the secret follows last, as d.
    EXPECT_EQ(requests[0]["body"], "Id=x&perf=7&d=" + tarvoHashForSharedSecret(dict, secret));
}

// With passwords kept off plain http, a request carrying one is judged by
// the scheme its URL really has and, refused, is never sent; a request
// without a password, or any request without the setting, goes as before.
TEST_F(LoopbackTest, APasswordGoesOnlyToHttpsWhenSoConfigured)
{
    // The settings are global, so the flag is reset by a destructor, which runs however the test
    // is left.
    struct Restore {
        ~Restore() { tqHttpSettings().passwordsOnlyOverHttps = false; }
    } restore;
    // The allowed column holds for the setting switched on; switched off, every entry passes, even
    // the empty URL. The scheme is matched without regard to case, and "https" in the host name
    // does not count.
    const struct {
        const char* url;
        bool allowed;
    } urls[] = {
        {"https://example.com/tarvo/setaccountpassword/", true},
        {"HTTPS://example.com/tarvo/setaccountpassword/", true},
        {"http://example.com/tarvo/setaccountpassword/", false},
        {"http://https.example.com/", false},
        {"ftp://example.com/", false},
        {"example.com/tarvo/", false}, // curl would guess http
        {"", false},
    };
    tqHttpSettings().passwordsOnlyOverHttps = true;
    for (const auto& u : urls)
        EXPECT_EQ(tqHttpSettings().mayCarryPassword(u.url), u.allowed) << u.url;
    tqHttpSettings().passwordsOnlyOverHttps = false;
    for (const auto& u : urls)
        EXPECT_TRUE(tqHttpSettings().mayCarryPassword(u.url)) << u.url;

    server->setRoutes({{"/tarvo/setaccountpassword/", {{"body", "ok"}}}});
    const std::string url = server->baseURL() + "/tarvo/setaccountpassword/";
    const std::string& secret = tqHttpSettings().tarvoShaHashSecret;
    const TQEscapes escapes = {{"p", HTTP_UNFRIENDLY_CHARACTERS}};
    tqHttpSettings().passwordsOnlyOverHttps = true;
    // The last argument says that the request carries a password. Over the loopback server's plain
    // http URL it is refused with nullopt, which a caller sees just like a failed transfer.
    EXPECT_EQ(TQHttpPostDictionaryForm(url, {{"p", "s3cret"}}, secret, false, escapes, true), std::nullopt);
    EXPECT_TRUE(server->requests().empty()) << "a refused password was sent";
    EXPECT_EQ(TQHttpPostDictionaryForm(url, {{"k", "v"}}, secret, false, {}, false), "ok");
    tqHttpSettings().passwordsOnlyOverHttps = false;
    EXPECT_EQ(TQHttpPostDictionaryForm(url, {{"p", "s3cret"}}, secret, false, escapes, true), "ok");
    // One request without a password and one sent after the setting was switched off; the refused
    // one adds nothing.
    EXPECT_EQ(server->requests().size(), 2u);
}

TEST_F(LoopbackTest, DeviceFormUploadGoesToTheApplicationPath)
{
    server->setRoutes({{"/psl/sessionstats/", {{"body", "ok"}}}});
    EXPECT_EQ(TQHttpPostDictionary(server->baseURL() + "/psl/sessionstats/", {{"k", "v"}},
                                   tqHttpSettings().shaHashSecret),
              "ok");
    auto requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    // The call names no device, yet the body must equal one built for DEV1, so the device is added
    // on the way.
    EXPECT_EQ(requests[0]["body"],
              tarvoRequestForDevice({{"k", "v"}}, "DEV1", tqHttpSettings().shaHashSecret));
}

TEST_F(LoopbackTest, DownloadsParsePropertyListsAndTexts)
{
    const std::string plist =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>k</key>"
        "<integer>5</integer></dict></plist>";
    server->setRoutes({{"/psl/getconfigplist/", {{"body", plist}, {"mode", "deflate"}}},
                       {"/psl/junk/", {{"body", "not a plist"}}},
                       {"/psl/infotext/", {{"body", "text"}}}});
    TQPlist dict = downloadDictionary("getconfigplist");
    ASSERT_TRUE(dict);
    EXPECT_EQ(plist_get_node_type(dict.get()), PLIST_DICT);
    // This route answers normally, but its body does not parse; the next name has no route. Both
    // give the caller an empty result.
    EXPECT_FALSE(downloadDictionary("junk"));
    EXPECT_FALSE(downloadDictionary("nothere"));
    EXPECT_EQ(downloadDataString("infotext"), "text");
    EXPECT_FALSE(downloadDataString("nothere"));
    EXPECT_TRUE(downloadDataToFile("infotext", "info.txt"));
    // The first request was for getconfigplist. A download sends only the device, without the d
    // hash that signed uploads carry.
    EXPECT_EQ(server->requests().front()["body"], "device=DEV1");
}

} // namespace

namespace {

TEST_F(LoopbackTest, ReachabilityAsksOnlyForTheHostName)
{
    EXPECT_EQ(isTarvoReachable(), 2);
    EXPECT_TRUE(server->requests().empty()); // no connection, no request
    // An empty URL leaves no host name to look up, which gives 0 instead of 2.
    tqHttpSettings().appURL = "";
    EXPECT_EQ(isTarvoReachable(), 0);
}

} // namespace

namespace {

// A worker made before the first request (as the application's download
// queue is) is still running when the process exits, and its request was
// the one that started OpenSSL. OpenSSL's exit handler forgets the state of
// every thread still running; the workers end before it, so the process
// leaves nothing behind (the leak checker, where there is one, would end it
// with a failure).
TEST(HttpAtExitDeathTest, AWorkerThatStartedOpenSSLEndsBeforeOpenSSLCleansUp)
{
    // This style starts the test program anew for the child process, so OpenSSL has not been
    // started there by an earlier test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit handlers and static destructors run in reverse order of registration. The worker is
    // built before its request starts OpenSSL, so its destructor alone would come too late. The
    // empty pattern accepts any error output; only the exit code counts.
    EXPECT_EXIT(
        {
            static TQBackgroundThread worker;
            worker.performSelectorInBackground([] { TQHttpPost("http://127.0.0.1:1/", "x", nullptr); }, true);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
