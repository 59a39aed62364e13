// Usage statistics: counting, timers, lists, the disk round trip and the
// upload order against the loopback server.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "TQCrypto.h"
#include "TQSessionStats.h"
#include "loopback_fixture.h"
#include "wait_until.h"

namespace {

// Checks usage statistics first in memory, on a clock moved by hand, then through disk and server.
// Counting fills the current session's record; saving puts that record in a queue on disk, and a
// later run loads the queue and uploads it oldest first, followed by its own launch record. A
// record leaves the queue once the server accepts it, and a failure stops the upload for the rest
// of the run. The upload tests therefore load before they upload.
TEST(SessionStats, CountsTimersAndLists)
{
    ManualClock clock(10.0);
    TQSessionStats stats(clock);
    for (int i = 0; i < 3; ++i)
        stats.track("click_home");
    EXPECT_EQ(stats.getUsageForSession("click_home"), 3);
    EXPECT_EQ(stats.getUsage("click_home"), 3);
    EXPECT_EQ(stats.getUsage("never"), 0);

    stats.startCountingTime("globe_time");
    clock.advance(1.0);
    stats.startCountingTime("globe_time"); // already running: ignored
    clock.advance(1.7);
    stats.stopCountingTime("globe_time");
    // The timer ran from 10.0 to 12.7, and 2.7 seconds count as 2, so fractions are cut off. Had
    // the second start reset it, 1.7 would have given 1.
    EXPECT_EQ(stats.getUsage("globe_time"), 2);
    // Stopping a timer that is not running adds nothing.
    stats.stopCountingTime("globe_time");
    EXPECT_EQ(stats.getUsage("globe_time"), 2);

    stats.appendUint32ValueToList(12, "previewed_songs");
    stats.appendUint32ValueToList(34, "previewed_songs");
    // Record values are variants: lists are kept as comma-separated text, counters as 32-bit
    // numbers.
    EXPECT_EQ(std::get<std::string>(stats.currentSessionStats().at("previewed_songs")), "12,34");
    EXPECT_TRUE(std::holds_alternative<std::string>(stats.currentSessionStats().at("launch_time")));
}

class StatsUpload : public LoopbackTest
{
protected:
    void SetUp() override
    {
        LoopbackTest::SetUp();
        // setenv copies the string, so the temporary path may go away, and the 1 replaces the
        // directory left by an earlier test.
        setenv("PETAL_HOME", fresh_test_dir("documents").c_str(), 1);
    }
    // A previous run's statistics, saved with `records` queued.
    void queueRecords(int records)
    {
        // Each pass is a whole run, and its load keeps the records already queued. With 3 records
        // the queue holds run values 1, 2 and 3, in that order.
        for (int i = 0; i < records; ++i) {
            TQSessionStats earlier;
            earlier.loadFromDisk();
            earlier.trackDelta("run", i + 1);
            earlier.saveToDisk();
        }
    }
};

TEST_F(StatsUpload, SaveAndLoadKeepCountersAndTheQueue)
{
    queueRecords(2);
    TQSessionStats stats;
    stats.loadFromDisk();
    EXPECT_EQ(stats.getUsage("run"), 3); // 1 + 2 over all time
    auto queue = stats.sessionStatsToUpload();
    ASSERT_EQ(queue.size(), 2u);
    // The queue holds per-session values: the second record says 2, not the all-time 3.
    EXPECT_EQ(std::get<std::uint32_t>(queue[1].at("run")), 2u);
}

TEST_F(StatsUpload, FirstRunSendsOnlyTheLaunchRecord)
{
    server->setRoutes({{"/psl/sessionstats/", {{"body", "ok"}}}});
    TQSessionStats stats;
    stats.loadFromDisk();
    stats.upload();
    auto requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    std::string body = requests[0]["body"];
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(body.rfind("device=DEV1&appv=", 0), 0u) << body;
    EXPECT_NE(body.find("&launch_time="), std::string::npos);
    // With nothing queued, the launch record is the first one sent and so carries the device
    // entries itself.
    EXPECT_NE(body.find("&hardware=0&"), std::string::npos);
}

TEST_F(StatsUpload, QueuedRecordsGoFirstTheFirstWithDeviceEntries)
{
    server->setRoutes({{"/psl/sessionstats/", {{"body", "ok"}}}});
    queueRecords(2);
    TQSessionStats stats;
    stats.loadFromDisk();
    stats.upload();
    auto requests = server->requests();
    ASSERT_EQ(requests.size(), 3u);
    std::string first = requests[0]["body"], second = requests[1]["body"], launch = requests[2]["body"];
    EXPECT_NE(first.find("model="), std::string::npos);
    // The ampersands on both sides pin the whole field, so run=10 would not match.
    EXPECT_NE(first.find("&run=1&"), std::string::npos);
    EXPECT_EQ(second.find("model="), std::string::npos);
    EXPECT_NE(second.find("&run=2&"), std::string::npos);
    EXPECT_NE(launch.find("launch_time="), std::string::npos);
    EXPECT_EQ(launch.find("run="), std::string::npos);
    EXPECT_TRUE(stats.sessionStatsToUpload().empty());
}

TEST_F(StatsUpload, AFailedRecordStaysQueuedAndNoLaunchRecordFollows)
{
    queueRecords(3);
    // The server accepts one record and fails from the second on.
    server->setRoutes({{"/psl/sessionstats/", {{"body", "ok"}, {"succeed_times", 1}}}});
    TQSessionStats stats;
    stats.loadFromDisk();
    stats.upload();
    EXPECT_EQ(server->requests().size(), 2u); // the first record, then the failing second
    auto queue = stats.sessionStatsToUpload();
    ASSERT_EQ(queue.size(), 2u);
    // Run 2 is now at the front: the accepted record was removed, and the failed one kept its
    // place ahead of run 3.
    EXPECT_EQ(std::get<std::uint32_t>(queue[0].at("run")), 2u);
    stats.upload(); // the failure holds for the rest of the run
    EXPECT_EQ(server->requests().size(), 2u);
}

TEST_F(StatsUpload, ARecordAcceptedAfterTheSaveAtTerminationIsNotSentAgain)
{
    // The delayed reply keeps the record in flight long enough for the save to happen in between.
    server->setRoutes({{"/psl/sessionstats/", {{"body", "ok"}, {"delay", 5.0}}}});
    queueRecords(1);
    TQSessionStats stats;
    stats.loadFromDisk();
    auto upload = std::async(std::launch::async, [&] { stats.upload(); });
    ASSERT_TRUE(wait_until([&] { return !server->requests().empty(); }));
    // Termination saves while the record is in flight, without waiting for it.
    stats.saveToDisk();
    // A timeout of zero only polls: the upload is still waiting, so the save did not wait for it.
    EXPECT_NE(upload.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    upload.get();

    TQSessionStats next;
    next.loadFromDisk();
    auto queue = next.sessionStatsToUpload();
    ASSERT_EQ(queue.size(), 1u); // this run's own record only
    // The accepted record had a run counter, so its absence shows that the remaining record is the
    // one saved by this run.
    EXPECT_EQ(queue[0].count("run"), 0u);
    EXPECT_EQ(server->requests().size(), 1u); // and no launch record after the save
}

TEST_F(StatsUpload, NoServerLeavesTheQueueWhole)
{
    queueRecords(1);
    // A refused connection counts as a failure like any other, so the record stays queued for a
    // later run.
    tqHttpSettings().appURL = "http://127.0.0.1:1";
    TQSessionStats stats;
    stats.loadFromDisk();
    stats.upload();
    EXPECT_EQ(stats.sessionStatsToUpload().size(), 1u);
}

} // namespace
