// The transport against a server that misbehaves: one that never answers,
// replies too large to hold (announced, endless or inflating a
// thousandfold), and property lists nested deep enough to crash a parser.
// Every request fails cleanly, the process stays whole, and no worker is
// held beyond the time-outs or past its stop.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "TQBackgroundThread.h"
#include "TQHttpPost.h"
#include "TQHttpPostHelper.h"
#include "TQHttpRequest.h"
#include "log_lines.h"
#include "loopback_fixture.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;

// Long enough that nothing in these tests ends by the server giving up.
constexpr double kHold = 120;

class HostileServer : public LoopbackTest
{
protected:
    void SetUp() override
    {
        LoopbackTest::SetUp();
        saved = tqHttpSettings();
    }
    void TearDown() override
    {
        LoopbackTest::TearDown();
        tqHttpSettings() = saved;
    }
    std::string url(const std::string& path) const { return server->baseURL() + path; }

    // A transfer to /psl/<name>/ fails within 30 s, and a job queued behind
    // one on the shared worker still runs.
    void expectGivenUpAndPassed(const std::string& name)
    {
        auto held = std::async(std::launch::async, [&] { return TQHttpPost(url("/psl/" + name + "/"), "x", nullptr); });
        ASSERT_EQ(held.wait_for(30s), std::future_status::ready) << "the transfer outlived its time-out";
        EXPECT_EQ(held.get()->status, -1);
        std::optional<std::string> first = "unset", second;
        uploadToAppUrlInBackground({{"k", "v"}}, name, [&](std::optional<std::string> a) { first = std::move(a); });
        uploadToAppUrlInBackground({{"k", "v"}}, "heart", [&](std::optional<std::string> a) {
            second = std::move(a);
            mainLoop.stop();
        });
        mainLoop.runFor(30.0);
        EXPECT_FALSE(first);
        EXPECT_EQ(second, "ok");
    }

    TQHttpSettings saved;
};

TEST_F(HostileServer, AStalledServerTimesOutAndTheWorkerMovesOn)
{
    tqHttpSettings().stallTimeoutSeconds = 1;
    server->setRoutes({{"/psl/hang/", {{"mode", "hang"}, {"hold", kHold}}}, {"/psl/heart/", {{"body", "ok"}}}});
    expectGivenUpAndPassed("hang");
}

// A server that keeps a transfer alive with two bytes a second passes the
// stall time-out; the request's own deadline ends it, and the shared
// worker goes on to the jobs behind it.
TEST_F(HostileServer, ATricklingServerIsGivenUpAtTheRequestDeadline)
{
    tqHttpSettings().requestTimeoutSeconds = 2;
    server->setRoutes({{"/psl/trickle/", {{"mode", "trickle"}, {"size", 120}, {"rate", 2}}},
                       {"/psl/heart/", {{"body", "ok"}}}});
    expectGivenUpAndPassed("trickle");
}

TEST_F(HostileServer, StoppingAWorkerAbortsItsTransfer)
{
    // The stall time-out stays at its default: only the stop ends the transfer.
    server->setRoutes({{"/psl/hang/", {{"mode", "hang"}, {"hold", kHold}}}});
    std::optional<std::string> answer = "unset";
    uploadToAppUrlInBackground({{"k", "v"}}, "hang", [&](std::optional<std::string> a) { answer = std::move(a); });
    ASSERT_TRUE(wait_until([&] { return !server->requests().empty(); }));
    // What the application does on its way out (stopAllWorkerThreads stops
    // every worker the same way).
    auto stopping = std::async(std::launch::async, [] { TQBackgroundThread::shutdownSharedBackgroundThread(); });
    ASSERT_EQ(stopping.wait_for(20s), std::future_status::ready) << "the stop waited for the server";
    mainLoop.runPending();
    EXPECT_FALSE(answer); // the upload's end still reaches the caller, as a failure
}

TEST_F(HostileServer, RepliesBeyondTheLimitFailCleanly)
{
    constexpr long long kMiB = 1 << 20;
    server->setRoutes({{"/psl/huge/", {{"mode", "huge"}, {"size", 512 * kMiB}}},
                       {"/psl/endless/", {{"mode", "endless"}}},
                       {"/psl/bomb/", {{"mode", "deflate_bomb"}, {"size", 256 * kMiB}}},
                       {"/psl/big/", {{"mode", "huge"}, {"size", 5 * kMiB}}}});
    for (const char* name : {"huge", "endless", "bomb"})
        EXPECT_FALSE(downloadDataString(name)) << name;
    // The request object inflates its answers under the same limit.
    TQHttpPostHelper helper;
    helper.setPostURL(tqHttpSettings().appRequestURL("bomb"));
    helper.setPostData("device=DEV1");
    helper.uploadData();
    EXPECT_TRUE(helper.wasSuccessful());
    EXPECT_FALSE(helper.getServerAnswer());
    // A signed request's answer is held to the smaller limit.
    EXPECT_FALSE(TQHttpPostDictionaryForm(url("/psl/big/"), {{"k", "v"}}, "secret", false));
    // Large documents within the limit still come whole.
    std::optional<std::string> big = downloadDataString("big");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->size(), static_cast<std::size_t>(5 * kMiB));
    bool refusedLogged = false;
    for (const std::string& line : log_lines())
        refusedLogged |= line.find("/psl/endless/ refused: larger than") != std::string::npos;
    EXPECT_TRUE(refusedLogged);
}

TEST_F(HostileServer, OverDeepPropertyListsAreRefusedUnparsed)
{
    server->setRoutes({{"/psl/deepxml/", {{"mode", "deep_plist"}, {"depth", 1000000}, {"format", "xml"}}},
                       {"/psl/deepbin/", {{"mode", "deep_plist"}, {"depth", 300000}, {"format", "binary"}}},
                       {"/psl/shallow/", {{"mode", "deep_plist"}, {"depth", 100}, {"format", "binary"}}}});
    const size_t mark = log_lines().size();
    EXPECT_FALSE(downloadDictionary("deepxml"));
    EXPECT_FALSE(downloadDictionary("deepbin"));
    TQPlist shallow = downloadDictionary("shallow");
    ASSERT_TRUE(shallow);
    EXPECT_EQ(plist_get_node_type(shallow.get()), PLIST_ARRAY);
    int refused = 0;
    for (const std::string& line : log_lines_since(mark))
        refused += line.find("(nested too deeply)") != std::string::npos;
    EXPECT_EQ(refused, 2);
}

} // namespace
