// The network manager under test: a clock the test steps, recording
// stand-ins for the globe, the engine bridge, the application delegate, the
// main controller, the achievements manager and the song download, and
// helpers that run the test's main loop while the manager works.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PSLNetworkMgr.h"
#include "PSLServerPrefs.h"
#include "TQHttpSettings.h"
#include "TQMediaClock.h"
#include "run_loop.h"
#include "tarvoLocation.h"

// A clock that moves only when the test says so. Unlike a manual clock the
// worker's loop never jumps it: a retry or tick waits until the test steps
// time past it.
class SteppedClock final : public Clock
{
public:
    double now() const override { return m_now.load(); }
    void advance(double seconds) { m_now.store(m_now.load() + seconds); }

private:
    std::atomic<double> m_now{1000.0};
};

// What the stand-ins were told, in order; each call must come on the main thread.
struct CallLog {
    std::vector<std::string> calls;
    std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<int> offMainThread{0};

    void add(std::string call)
    {
        if (std::this_thread::get_id() != mainThread) {
            ++offMainThread;
            return;
        }
        calls.push_back(std::move(call));
    }
    int count(const std::string& call) const { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); }
    bool has(const std::string& call) const { return count(call) > 0; }
    // The calls that begin with `prefix`.
    std::vector<std::string> starting(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& call : calls)
            if (call.rfind(prefix, 0) == 0)
                found.push_back(call);
        return found;
    }
};

class RecordingGlobe final : public PSLArenaGlobe
{
public:
    explicit RecordingGlobe(CallLog& log) : m_log(log) {}
    void newJudgeSession(std::shared_ptr<const JudgeSession> s) override
    {
        session = std::move(s);
        m_log.add("newJudgeSession");
    }
    void loadingCompleted() override { m_log.add("loadingCompleted"); }
    void updateNrOfJudges(int judges) override { m_log.add("updateNrOfJudges " + std::to_string(judges)); }
    void updateJudgeEmoticon(const std::string& handle, int id) override
    {
        m_log.add("updateJudgeEmoticon " + handle + " " + std::to_string(id));
    }
    void updateJudgeComment(const std::string& handle, const std::string& comment) override
    {
        m_log.add("updateJudgeComment " + handle + " " + comment);
    }
    void updateJudgeFinalScore(const std::string& handle, int score) override
    {
        m_log.add("updateJudgeFinalScore " + handle + " " + std::to_string(score));
    }
    void showFinalScore() override { m_log.add("showFinalScore"); }
    void setSongTime(float seconds) override { m_log.add("setSongTime " + std::to_string(seconds)); }
    void resetMelody(double mediaTime) override { m_log.add("resetMelody " + std::to_string(mediaTime)); }

    std::shared_ptr<const JudgeSession> session; // kept as the globe keeps it

private:
    CallLog& m_log;
};

class RecordingBridge final : public PSLArenaBridge
{
public:
    explicit RecordingBridge(CallLog& log) : m_log(log) {}
    void loadSnippet(const std::vector<uint8_t>& snippet) override
    {
        lastSnippet = snippet;
        m_log.add("loadSnippet " + std::to_string(snippet.size()));
    }
    bool loadSongFromSongData(const std::string& text) override
    {
        m_log.add("loadSongFromSongData " + text);
        return true;
    }
    void playbackCurrentRecording() override { m_log.add("playbackCurrentRecording"); }
    float currentSnippetDuration() const override { return 12.5f; }
    int32_t lastPerformanceId() const override { return performanceId.load(); }
    uint32_t currentSongId() const override { return songId.load(); }

    std::vector<uint8_t> lastSnippet;
    std::atomic<int32_t> performanceId{41};
    std::atomic<uint32_t> songId{7};

private:
    CallLog& m_log;
};

// The application delegate, the main controller and the achievements manager.
class RecordingApp final : public PSLArenaAppDelegate, public PSLArenaUIController, public PSLArenaAchievements
{
public:
    explicit RecordingApp(CallLog& log) : m_log(log) {}
    bool alertJudgeActive() const override { return judgeQuestion; }
    void askUserToBeJudge() override
    {
        judgeQuestion = true;
        m_log.add("askUserToBeJudge");
    }
    bool alertPerformerActive() const override { return performerQuestion; }
    void askUserToWatchPerformance() override
    {
        performerQuestion = true;
        m_log.add("askUserToWatchPerformance");
    }
    void noPerformanceFoundInObserve() override { m_log.add("noPerformanceFoundInObserve"); }
    void showServerStartupEvent(int count) override { m_log.add("showServerStartupEvent " + std::to_string(count)); }
    void showAlert(const PSLArenaAlert& alert, PSLArenaAlertDelegate* delegate) override
    {
        alertDelegate = delegate;
        m_log.add("showAlert " + alert.title + "|" + alert.message + "|" + alert.cancelButton + "|" + alert.otherButton);
    }
    uint32_t timestampLastServerEvent() const override { return timestamp; }
    PSLServerPrefs* serverPrefs() override { return prefs; }
    std::string accountCountryCode() const override { return country; }

    bool selectedRandomJudgingSession() const override { return randomSession; }
    uint32_t selectedJudgingSessionId() const override { return sessionId; }
    void setSelectedJudgingSessionId(uint32_t id) override
    {
        sessionId = id;
        m_log.add("setSelectedJudgingSessionId " + std::to_string(id));
    }

    void updateFromServer(const std::string& reply) override { m_log.add("updateFromServer " + reply); }

    bool judgeQuestion = false;
    bool performerQuestion = false;
    PSLArenaAlertDelegate* alertDelegate = nullptr;
    uint32_t timestamp = 1234567;
    std::string country;
    PSLServerPrefs* prefs = nullptr;
    bool randomSession = false;
    uint32_t sessionId = 0;

private:
    CallLog& m_log;
};

// The data manager's song download: answers on the main thread with the
// song's text, or fails; while `holding`, the answers wait until the test
// delivers them.
class StandInSongs final : public PSLArenaSongSource
{
public:
    void downloadSong(uint32_t songId, PSLArenaSongDelegate* delegate, bool saveToFile) override
    {
        requested.store(songId);
        ++requests;
        savedToFile.store(saveToFile);
        const bool fail = failing.load();
        auto answer = [=] {
            if (fail)
                delegate->songDownloadFailed(songId);
            else
                delegate->completedSongDownload(songId, "song " + std::to_string(songId));
        };
        if (holding.load()) {
            std::lock_guard<std::mutex> lock(m_heldLock);
            m_held.push_back(std::move(answer));
        } else {
            tqPostToMain(std::move(answer));
        }
    }
    // Main thread: gives the oldest held answer.
    void deliverOldest()
    {
        std::function<void()> answer;
        {
            std::lock_guard<std::mutex> lock(m_heldLock);
            ASSERT_FALSE(m_held.empty()) << "no song answer is held";
            answer = std::move(m_held.front());
            m_held.erase(m_held.begin());
        }
        answer();
    }
    std::atomic<uint32_t> requested{0};
    std::atomic<int> requests{0};
    std::atomic<bool> savedToFile{true};
    std::atomic<bool> failing{false};
    std::atomic<bool> holding{false};

private:
    std::mutex m_heldLock;
    std::vector<std::function<void()>> m_held;
};

namespace arena_test {
inline const SteppedClock* g_mediaClock = nullptr;
inline double steppedMediaTime() { return g_mediaClock ? g_mediaClock->now() : 0.0; }
} // namespace arena_test

// One manager with its stand-ins; the media clock reads the stepped clock.
struct ArenaHarness {
    explicit ArenaHarness(RunLoop& main) : mainLoop(main)
    {
        arena_test::g_mediaClock = &clock;
        setMediaTimeSource(&arena_test::steppedMediaTime);
        tarvoLocation::sharedInstance().resetForTesting();
    }
    ~ArenaHarness()
    {
        manager.reset();
        setMediaTimeSource(nullptr);
        arena_test::g_mediaClock = nullptr;
        tarvoLocation::sharedInstance().resetForTesting();
    }

    // Made once the test's settings point at its server.
    void makeManager()
    {
        prefs = std::make_unique<PSLServerPrefs>();
        app.prefs = prefs.get();
        PSLArenaServices services;
        services.globe = &globe;
        services.bridge = &bridge;
        services.appDelegate = &app;
        services.uiController = &app;
        services.achievements = &app;
        services.songs = &songs;
        manager = std::make_unique<PSLNetworkMgr>(services, clock);
    }

    // Runs the main loop until `done` holds (true) or 20 s pass (false).
    template <class Done>
    bool pumpUntil(Done done, double seconds = 20.0)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > giveUp)
                return false;
            mainLoop.runFor(0.002);
        }
        mainLoop.runPending();
        return true;
    }
    bool reachState(int state) { return pumpUntil([&] { return manager->state() == state; }); }

    // Returns once the manager's thread has run everything that is due now:
    // the timers (ticks, retries) and every call queued before them, with
    // what those handed to the main thread delivered.
    void settle()
    {
        auto ran = std::make_shared<std::atomic<bool>>(false);
        RunLoop& loop = manager->backgroundThread().runLoop();
        loop.afterDelay(0.0, [ran, &loop] { loop.post([ran] { ran->store(true); }); });
        EXPECT_TRUE(pumpUntil([&] { return ran->load(); })) << "the manager's thread did not come round";
    }
    // Lets what is under way settle (so a retry it schedules counts from
    // now), then moves time on and settles again.
    void advance(double seconds)
    {
        settle();
        clock.advance(seconds);
        settle();
    }
    void tick() { advance(1.0); }

    RunLoop& mainLoop;
    SteppedClock clock;
    CallLog log;
    RecordingGlobe globe{log};
    RecordingBridge bridge{log};
    RecordingApp app{log};
    StandInSongs songs;
    std::unique_ptr<PSLServerPrefs> prefs;
    std::unique_ptr<PSLNetworkMgr> manager;
};
