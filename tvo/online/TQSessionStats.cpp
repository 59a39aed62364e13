// Counting, saving, loading and uploading the usage statistics.
#include "TQSessionStats.h"

#include <plist/plist.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "TQDeviceInfo.h"
#include "TQHttpPost.h"
#include "TQHttpRequest.h"
#include "TQHttpSettings.h"
#include "TQLog.h"
#include "TQPlistFile.h"
#include "device_info.h"
#include "documents_dir.h"

namespace {

// Counts usage in two records, one for the session and one for all time, and carries finished
// sessions to the server through a queue kept on disk. saveToDisk copies the session record into
// the queue and writes both property lists; loadFromDisk reads them back; upload posts the queue
// record by record and erases those accepted. Loading replaces the all-time counts and the queue,
// so it belongs before counting starts. mLock covers the queue but not the counting methods, which
// take no lock. The free functions at the end forward to a shared object, if one is set.
std::string seconds_since_1970()
{
    double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    char text[64];
    std::snprintf(text, sizeof text, "%f", now);
    return text;
}

// A value holds either a count or a text, so once the count is ruled out std::get cannot throw.
std::string value_text(const TQStatsValue& value)
{
    if (const auto* count = std::get_if<std::uint32_t>(&value))
        return std::to_string(*count);
    return std::get<std::string>(value);
}

// The caller owns the returned dictionary. The nodes set into it belong to it and are freed along
// with it.
plist_t record_to_plist(const TQStatsRecord& record)
{
    plist_t dict = plist_new_dict();
    for (const auto& [key, value] : record) {
        if (const auto* count = std::get_if<std::uint32_t>(&value))
            plist_dict_set_item(dict, key.c_str(), plist_new_uint(*count));
        else
            plist_dict_set_item(dict, key.c_str(), plist_new_string(std::get<std::string>(value).c_str()));
    }
    return dict;
}

// Counts and texts of a dictionary; entries of other types are left out.
TQStatsRecord record_from_plist(plist_t dict)
{
    TQStatsRecord record;
    plist_dict_iter it = nullptr;
    // libplist allocates the iterator on the heap, and it is released with free after the loop.
    plist_dict_new_iter(dict, &it);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        // The key is a fresh copy that must be freed on every pass, while the value still belongs
        // to the dictionary. A null key marks the end.
        plist_dict_next_item(dict, it, &key, &value);
        if (!key)
            break;
        if (plist_get_node_type(value) == PLIST_UINT) {
            uint64_t count = 0;
            plist_get_uint_val(value, &count);
            record[key] = static_cast<std::uint32_t>(count);
        } else if (plist_get_node_type(value) == PLIST_STRING) {
            char* text = nullptr;
            plist_get_string_val(value, &text);
            record[key] = std::string(text ? text : "");
            free(text);
        }
        free(key);
    }
    free(it);
    return record;
}

// Writes and frees `root`.
bool write_plist(plist_t root, const std::string& fileName)
{
    bool written = tqWritePlistFile(root, documents_dir() + "/" + fileName);
    plist_free(root);
    return written;
}

// The caller frees a non-null result. A file whose root has another type counts as unreadable: its
// tree is freed here and null returned, so callers may use the root as the expected type without
// checking.
plist_t read_plist(const std::string& fileName, plist_type expected)
{
    plist_t root = tqReadPlistFile(documents_dir() + "/" + fileName);
    if (root && plist_get_node_type(root) != expected) {
        plist_free(root);
        return nullptr;
    }
    return root;
}

// Not owned: whoever sets it keeps the object alive, or sets null before destroying it.
TQStatsProtocol* g_sharedStats = nullptr;

} // namespace

// The clock is kept by reference and must outlive this object. The launch time is stored as text,
// so getUsageForSession reports 0 for it.
TQSessionStats::TQSessionStats(Clock& clock) : mClock(clock)
{
    mCurrentSessionStats["launch_time"] = seconds_since_1970();
}

// A missing entry, or one holding text, counts from 0 and ends up as a count. The addition is
// modulo 2^32, which makes negative deltas work: 5 with delta -1 adds 4294967295 and wraps to 4.
void TQSessionStats::trackDelta(const std::string& name, std::int32_t delta, TQStatsRecord& record)
{
    std::uint32_t current = 0;
    if (auto it = record.find(name); it != record.end())
        if (const auto* count = std::get_if<std::uint32_t>(&it->second))
            current = *count;
    record[name] = static_cast<std::uint32_t>(current + static_cast<std::uint32_t>(delta));
}

void TQSessionStats::track(const std::string& name)
{
    trackDelta(name, 1);
}

// Both records receive the same delta, so the session's share is already part of the all-time
// count and saving need not merge them.
void TQSessionStats::trackDelta(const std::string& name, std::int32_t delta)
{
    trackDelta(name, delta, mCurrentSessionStats);
    trackDelta(name, delta, mAllTimeStats);
}

// Missing names and texts read as 0. The stored bits come back signed, so a counter taken from 0
// by -1, held as 4294967295, reads as -1.
static std::int32_t usage_in(const TQStatsRecord& record, const std::string& name)
{
    auto it = record.find(name);
    if (it == record.end())
        return 0;
    const auto* count = std::get_if<std::uint32_t>(&it->second);
    return count ? static_cast<std::int32_t>(*count) : 0;
}

std::int32_t TQSessionStats::getUsage(const std::string& name) const
{
    return usage_in(mAllTimeStats, name);
}

std::int32_t TQSessionStats::getUsageForSession(const std::string& name) const
{
    return usage_in(mCurrentSessionStats, name);
}

void TQSessionStats::startCountingTime(const std::string& name)
{
    // emplace leaves an existing entry alone, so starting a timer that is already running keeps
    // its first start time.
    mTimers.emplace(name, mClock.now());
}

void TQSessionStats::stopCountingTime(const std::string& name)
{
    auto it = mTimers.find(name);
    if (it == mTimers.end())
        return;
    double elapsed = mClock.now() - it->second;
    // Erased whatever the elapsed time, so the next start begins a fresh measurement and a second
    // stop does nothing.
    mTimers.erase(it);
    if (elapsed > 0)
        trackDelta(name, static_cast<std::int32_t>(std::min(std::floor(elapsed), 2147483647.0)));
}

// Entries with the same key are replaced, "launch_time" included. The all-time record is not
// touched.
void TQSessionStats::addExtraData(const TQStatsRecord& extra)
{
    for (const auto& [key, value] : extra)
        mCurrentSessionStats[key] = value;
}

// The list is a text joined by commas: 7 and then 9 give "7,9". An existing count becomes the
// first element, so a count of 3 followed by 7 gives "3,7". Calling trackDelta on the name
// afterwards would replace the list with a count.
void TQSessionStats::appendUint32ValueToList(std::uint32_t value, const std::string& name)
{
    auto it = mCurrentSessionStats.find(name);
    if (it == mCurrentSessionStats.end())
        mCurrentSessionStats[name] = std::to_string(value);
    else
        it->second = value_text(it->second) + "," + std::to_string(value);
}

void TQSessionStats::saveToDisk()
{
    // Set before waiting for the lock, so a running upload sees it at its next check. It is not
    // cleared again, so later uploads on this object post nothing.
    mNeedsToQuit = true;
    std::lock_guard<std::recursive_mutex> lock(mLock);
    // Every call appends another copy of the session record, so this belongs once at the end of a
    // run.
    mSessionStatsToUpload.push_back(mCurrentSessionStats);
    write_plist(record_to_plist(mAllTimeStats), ALL_TIME_STATS_FILENAME);
    writeQueue();
    // Tells an upload still in flight that the file now lists its record, so the file must be
    // rewritten if that record is accepted.
    mQueueSaved = true;
}

// Rewrites the whole file from the queue in memory. The array takes over each record's dictionary,
// and write_plist frees the entire tree.
void TQSessionStats::writeQueue()
{
    plist_t queue = plist_new_array();
    for (const TQStatsRecord& record : mSessionStatsToUpload)
        plist_array_append_item(queue, record_to_plist(record));
    write_plist(queue, STATS_TO_UPLOAD_FILENAME);
}

// The two files are handled separately: one that is absent or has the wrong root type leaves its
// part of the memory state as it was.
void TQSessionStats::loadFromDisk()
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (plist_t allTime = read_plist(ALL_TIME_STATS_FILENAME, PLIST_DICT)) {
        mAllTimeStats.clear();
        for (auto& [key, value] : record_from_plist(allTime))
            if (std::holds_alternative<std::uint32_t>(value))
                mAllTimeStats[key] = value;
        plist_free(allTime);
    }
    if (plist_t queue = read_plist(STATS_TO_UPLOAD_FILENAME, PLIST_ARRAY)) {
        mSessionStatsToUpload.clear();
        for (uint32_t i = 0; i < plist_array_get_size(queue); ++i) {
            // The item belongs to the array and is released with it, so it is not freed here.
            plist_t item = plist_array_get_item(queue, i);
            if (plist_get_node_type(item) == PLIST_DICT)
                mSessionStatsToUpload.push_back(record_from_plist(item));
        }
        plist_free(queue);
    }
}

TQStatsRecord TQSessionStats::deviceEntries()
{
    const DeviceInfo& device = device_info();
    return {{"model", device.model},
            {"sysv", device.systemVersion},
            {"appv", build_id()},
            {"hardware", static_cast<std::uint32_t>(hardware_id())}};
}

void TQSessionStats::upload()
{
    TQLog::sharedTQLog().log("uploading stats");
    const TQHttpSettings& settings = tqHttpSettings();
    const std::string url = settings.appRequestURL("sessionstats");
    // Turns counts into decimal text and overwrites keys already in the request. Since the device
    // entries go in first, a record's own value wins where the keys coincide.
    auto as_request = [](const TQStatsRecord& record, TQRequestDict& dict) {
        for (const auto& [key, value] : record)
            dict[key] = value_text(value);
    };
    bool first = true;
    // The lock guards the queue only while it is read or changed: a save at
    // termination never waits for a record being posted. A save that comes
    // while a record is in flight writes it (its fate is open then); once the
    // server accepts it the saved queue is written again without it, so no
    // later run sends it twice.
    for (;;) {
        if (mNeedsToQuit || !isTarvoReachable())
            break;
        TQStatsRecord record;
        {
            std::lock_guard<std::recursive_mutex> lock(mLock);
            if (mSessionStatsToUpload.empty())
                break;
            // A copy, so the post can run with the lock released. A save meanwhile appends at the
            // back, which leaves this record at the front for the erase below.
            record = mSessionStatsToUpload.front();
        }
        TQRequestDict dict;
        // The device entries travel with the first record posted in this call; later records go
        // without them.
        if (first)
            as_request(deviceEntries(), dict);
        first = false;
        as_request(record, dict);
        const bool accepted = TQHttpPostDictionary(url, dict, settings.shaHashSecret).has_value();
        std::lock_guard<std::recursive_mutex> lock(mLock);
        if (!accepted) {
            // Ends the upload and also holds back the launch record below.
            mNeedsToQuit = true;
            break;
        }
        mSessionStatsToUpload.erase(mSessionStatsToUpload.begin());
        if (mQueueSaved)
            writeQueue();
    }
    bool queueEmpty;
    {
        std::lock_guard<std::recursive_mutex> lock(mLock);
        queueEmpty = mSessionStatsToUpload.empty();
    }
    // Reached with an empty queue, whether it was empty from the start or has just been drained.
    // The result of this post is not looked at, and the launch record is not queued for another
    // try.
    if (!mNeedsToQuit && queueEmpty && isTarvoReachable()) {
        TQRequestDict launch;
        as_request(deviceEntries(), launch);
        // The time of this post, taken anew rather than copied from the session record.
        launch["launch_time"] = seconds_since_1970();
        TQHttpPostDictionary(url, launch, settings.shaHashSecret);
    }
}

std::vector<TQStatsRecord> TQSessionStats::sessionStatsToUpload() const
{
    // Returns a copy made under the lock, so the caller can go through it while an upload changes
    // the queue.
    std::lock_guard<std::recursive_mutex> lock(mLock);
    return mSessionStatsToUpload;
}

void setSharedStats(TQStatsProtocol* stats)
{
    g_sharedStats = stats;
}

TQStatsProtocol* sharedStats()
{
    return g_sharedStats;
}

// Does nothing while no statistics object is set, so callers need no check of their own; the two
// timer functions below behave the same way.
void trackFeature(const std::string& name)
{
    if (g_sharedStats)
        g_sharedStats->track(name);
}

void startCountingTime(const std::string& name)
{
    if (g_sharedStats)
        g_sharedStats->startCountingTime(name);
}

void stopCountingTime(const std::string& name)
{
    if (g_sharedStats)
        g_sharedStats->stopCountingTime(name);
}
