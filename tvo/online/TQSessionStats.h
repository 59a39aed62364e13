// Usage statistics: counters, timers and lists for this run (the session
// record) and for all time. At termination the session record joins the
// queue of records waiting for upload; a later run uploads the queue, signed,
// followed by a launch record.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "clock.h"

// A session record's value: a count or a text.
using TQStatsValue = std::variant<std::uint32_t, std::string>;
using TQStatsRecord = std::map<std::string, TQStatsValue>;

inline constexpr const char* ALL_TIME_STATS_FILENAME = "all_time_stats.plist";
inline constexpr const char* STATS_TO_UPLOAD_FILENAME = "stats_to_upload.plist";

class TQStatsProtocol
{
public:
    virtual ~TQStatsProtocol() = default;
    virtual void track(const std::string& name) = 0;
    virtual void trackDelta(const std::string& name, std::int32_t delta) = 0;
    virtual std::int32_t getUsage(const std::string& name) const = 0;
    virtual std::int32_t getUsageForSession(const std::string& name) const = 0;
    virtual void startCountingTime(const std::string& name) = 0;
    virtual void stopCountingTime(const std::string& name) = 0;
    virtual void addExtraData(const TQStatsRecord& extra) = 0;
    virtual void saveToDisk() = 0;
    virtual void loadFromDisk() = 0;
    virtual void upload() = 0;
    virtual void appendUint32ValueToList(std::uint32_t, const std::string&) {}
};

class TQSessionStats : public TQStatsProtocol
{
public:
    // Timers run on `clock`; "launch_time" is the wall-clock time of creation.
    explicit TQSessionStats(Clock& clock = steadyClock());

    void track(const std::string& name) override;
    void trackDelta(const std::string& name, std::int32_t delta) override;
    std::int32_t getUsage(const std::string& name) const override;
    std::int32_t getUsageForSession(const std::string& name) const override;
    void startCountingTime(const std::string& name) override;
    void stopCountingTime(const std::string& name) override;
    void addExtraData(const TQStatsRecord& extra) override;
    void appendUint32ValueToList(std::uint32_t value, const std::string& name) override;

    // Queues the session record and writes both files; an upload in flight is
    // told to stop after its current record and is not waited for. Should the
    // server accept that record afterwards, the upload writes the queue again
    // without it.
    void saveToDisk() override;
    void loadFromDisk() override;
    // Posts the queued records, oldest first, then a launch record; a failed
    // record stays first in the queue and ends the upload.
    void upload() override;

    const TQStatsRecord& currentSessionStats() const { return mCurrentSessionStats; }
    std::vector<TQStatsRecord> sessionStatsToUpload() const;

private:
    static void trackDelta(const std::string& name, std::int32_t delta, TQStatsRecord& record);
    static TQStatsRecord deviceEntries();
    void writeQueue(); // under mLock

    Clock& mClock;
    TQStatsRecord mCurrentSessionStats;
    TQStatsRecord mAllTimeStats;
    std::vector<TQStatsRecord> mSessionStatsToUpload;
    std::map<std::string, double> mTimers;
    std::atomic<bool> mNeedsToQuit{false};
    mutable std::recursive_mutex mLock; // guards the upload queue and mQueueSaved
    bool mQueueSaved = false;           // saveToDisk has written the queue
};

// Counting from anywhere on the main thread, through the application's statistics object.
void setSharedStats(TQStatsProtocol* stats);
// The statistics object set above; null before.
TQStatsProtocol* sharedStats();
void trackFeature(const std::string& name);
void startCountingTime(const std::string& name);
void stopCountingTime(const std::string& name);
