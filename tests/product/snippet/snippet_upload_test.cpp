// The snippet upload against the loopback server: the request the recorder's
// stop prepares, the reply that gives the performance id, failures, cancel
// during the POST, and that a sent performance is not sent again.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <thread>

#include "PSLSnippet.h"
#include "PSLSnippetCodec.h"
#include "PSLSnippetHandler.h"
#include "TarvoVCR.h"
#include "TarvoVCRUploader.h"
#include "log_lines.h"
#include "loopback_fixture.h"
#include "upload_doubles.h"
#include "wait_until.h"

namespace {

const char* kRoute = "/psl/uploadperformance/";

// Drives the recorder and uploader against a scripted server. Each test chooses the answer with
// reply, records with perform, which leaves a prepared request, and then sends it.
class SnippetUpload : public LoopbackTest
{
protected:
    void SetUp() override
    {
        LoopbackTest::SetUp();
        PSLSnippet::setCurrentSongId(77);
        // A new handler restarts the scripted frame counter, so recordings do not depend on the
        // tests that ran before.
        TarvoVCR::defaultInstance().setHandler(std::make_unique<ScriptedFrames>());
    }

    // The upload thread ends with each test, before OpenSSL's own clean-up.
    void TearDown() override
    {
        uploader().shutdown();
        LoopbackTest::TearDown();
    }

    // Replaces the server's routes, so a test can change the answer between two uploads.
    void reply(const nlohmann::json& route) { server->setRoutes({{kRoute, route}}); }

    // Records `frames` frames and stops: the upload is prepared at once.
    std::vector<uint8_t> perform(int frames)
    {
        TarvoVCR& vcr = TarvoVCR::defaultInstance();
        vcr.startRecording();
        for (int i = 0; i < frames; i++) vcr.next(nullptr);
        vcr.stop(false);
        // Preparation runs on the upload thread; reading the snippet before it is idle could give
        // the previous one or none.
        uploader().waitUntilIdle();
        return uploader().preparedSnippet();
    }

    // Sends and runs the main loop until the delegate heard (or a while).
    void send(Delegate& delegate, double wait = 5.0)
    {
        // Sending takes two waits: first for the upload thread, then for the main loop that
        // delivers the callback. The deadline turns a missing callback into a failed expectation
        // instead of a hang.
        uploader().doUpload(&delegate);
        uploader().waitUntilIdle();
        const double until = mainLoop.now() + wait;
        while (delegate.succeeded + delegate.failed == 0 && mainLoop.now() < until) mainLoop.runFor(0.01);
    }

    // Static, so that a lambda without captures can use it from another thread.
    static TarvoVCRUploader& uploader() { return TarvoVCRUploader::defaultInstance(); }

    // Hands the posted body, the secret, the snippet in hex and the expected fields to a Python
    // script and returns what it printed. Anything but "ok" is a mismatch; if the script cannot be
    // started the result is empty, which fails the comparison too.
    std::string check_body(const std::string& body, const std::vector<uint8_t>& snippet)
    {
        const std::string file = fresh_test_dir() + "/body.txt";
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the script reads it.
        std::ofstream(file) << body;
        std::string hex;
        // Two hex digits and the terminating null.
        char byte[3];
        for (uint8_t b : snippet) {
            std::snprintf(byte, sizeof byte, "%02x", b);
            hex += byte;
        }
        // The track is the song id from SetUp. Standard error is merged in, so a script failure
        // appears in the test's message.
        std::string command = "python3 " UPLOAD_CHECK " " + file + " " +
                              tqHttpSettings().shaHashSecret + " " + hex +
                              " device=DEV1 latitude=0.000000 longitude=0.000000 track=77 2>&1";
        std::string out;
        if (FILE* p = popen(command.c_str(), "r")) {
            char line[512];
            while (std::fgets(line, sizeof line, p)) out += line;
            pclose(p);
        }
        return out;
    }
};

} // namespace

TEST_F(SnippetUpload, SignedRequestAndPerformanceId)
{
    reply({{"status", 200}, {"body", "12345"}});
    std::vector<uint8_t> snippet = perform(3);
    // A 22-byte header and three frames of 7 bytes: 22 + 3 * 7 = 43.
    ASSERT_EQ(snippet.size(), 43u);
    Delegate delegate;
    send(delegate);
    EXPECT_EQ(delegate.succeeded, 1);
    EXPECT_EQ(delegate.failed, 0);
    EXPECT_TRUE(delegate.onMainThread);
    EXPECT_EQ(PSLSnippet::getLastPerformanceId(), 12345);

    std::vector<nlohmann::json> requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["path"], kRoute);
    EXPECT_EQ(check_body(requests[0]["body"], snippet), "ok\n");
    // The secret never reaches the log.
    for (const std::string& line : log_lines()) EXPECT_EQ(line.find(tqHttpSettings().shaHashSecret), std::string::npos) << line;
}

TEST_F(SnippetUpload, SentPerformanceIsNotSentAgain)
{
    reply({{"status", 200}, {"body", "12345"}});
    perform(2);
    Delegate first, second;
    send(first);
    ASSERT_EQ(first.succeeded, 1);
    send(second);
    EXPECT_EQ(second.failed, 1);
    // The second failure is decided locally: the server still saw a single request.
    EXPECT_EQ(server->requests().size(), 1u);
}

TEST_F(SnippetUpload, RepliesThatAreNotAnIdFail)
{
    // None of the replies contains 9, so finding it afterwards proves that a failed upload leaves
    // the last id alone. Two cases carry the number 12, which must not count with status 500 or a
    // body that was cut short.
    PSLSnippet::setLastPerformanceId(9);
    struct Case {
        const char* name;
        nlohmann::json route;
    } cases[] = {
        {"letters", {{"status", 200}, {"body", "abc"}}},
        {"empty", {{"status", 200}, {"body", ""}}},
        {"server error", {{"status", 500}, {"body", "12"}}},
        {"cut off", {{"status", 200}, {"body", "12"}, {"mode", "truncate"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reply(c.route);
        // Each case records anew, so it has a prepared request of its own.
        perform(1);
        Delegate delegate;
        send(delegate);
        EXPECT_EQ(delegate.failed, 1);
        EXPECT_EQ(delegate.succeeded, 0);
        EXPECT_EQ(PSLSnippet::getLastPerformanceId(), 9);
    }
}

TEST_F(SnippetUpload, CancelDuringThePostGivesNoCallback)
{
    // The delayed answer leaves a second in which the request has arrived but the POST is still
    // open; the cancel is meant to fall there.
    reply({{"status", 200}, {"body", "12345"}, {"delay", 1.0}});
    perform(1);
    Delegate delegate;
    uploader().doUpload(&delegate);
    ASSERT_TRUE(wait_until([&] { return !server->requests().empty(); }));
    uploader().cancelUpload();
    uploader().waitUntilIdle();
    // Running the loop gives a callback that was queued by mistake the chance to be counted.
    mainLoop.runFor(0.2);
    EXPECT_EQ(delegate.succeeded + delegate.failed, 0);
}

TEST_F(SnippetUpload, CancelEndsAHangingPostAndTheUploadCanBeSentLater)
{
    reply({{"mode", "hang"}, {"hold", 120}});
    perform(1);
    Delegate cancelled;
    uploader().doUpload(&cancelled);
    ASSERT_TRUE(wait_until([&] { return !server->requests().empty(); }));
    uploader().cancelUpload();
    // The wait runs on another thread so that the test can put a limit of 20 seconds on it, far
    // below the 120 the server holds the connection. The future's destructor also waits, so after
    // a failure the test ends only once the uploader is idle.
    auto idle = std::async(std::launch::async, [] { uploader().waitUntilIdle(); });
    ASSERT_EQ(idle.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the POST outlived its cancel";
    mainLoop.runFor(0.2);
    EXPECT_EQ(cancelled.succeeded + cancelled.failed, 0);
    // A cancel ends the transfer but keeps the prepared request, unlike clearData or a successful
    // upload.
    ASSERT_TRUE(uploader().hasPreparedUpload());

    reply({{"status", 200}, {"body", "4321"}});
    Delegate again;
    send(again);
    EXPECT_EQ(again.succeeded, 1);
    EXPECT_EQ(PSLSnippet::getLastPerformanceId(), 4321);
    // The cancelled request and the one sent later.
    EXPECT_EQ(server->requests().size(), 2u);
}

TEST_F(SnippetUpload, ClearedUploadSendsNothing)
{
    // The server would accept an upload, so the failure can only come from the cleared data.
    reply({{"status", 200}, {"body", "1"}});
    perform(1);
    uploader().clearData();
    Delegate delegate;
    send(delegate);
    EXPECT_EQ(delegate.failed, 1);
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(SnippetUpload, WithoutSigningSecretNothingIsSent)
{
    // Cleared before recording, since the secret is needed when the request is prepared. Sending
    // afterwards still reports a failure to the delegate instead of staying silent.
    tqHttpSettings().shaHashSecret.clear();
    reply({{"status", 200}, {"body", "1"}});
    perform(1);
    EXPECT_FALSE(uploader().hasPreparedUpload());
    Delegate delegate;
    send(delegate);
    EXPECT_EQ(delegate.failed, 1);
    EXPECT_TRUE(server->requests().empty());
}
