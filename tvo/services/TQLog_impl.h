// Inside of TQLog, shared by its source files.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "TQLog.h"
#include "record_ring.h"
#include "service_thread.h"

// How a console copy is written: a whole line on the console; the start of
// a line whose text ended without its line end (the rest follows when the
// line ends, as standard error showed it when written piece by piece); a
// line told to the person at the terminal, on standard error whatever the
// console is; or text for standard output as it stands.
enum class TQEcho : uint8_t { line, piece, told, out };

// One record of the queue to the log thread (and of the console's ring). A
// message longer than one record's text travels as a start record followed
// by `more` continuations, posted as one group so that they stay together.
struct TQLogRecord {
    enum Kind : uint8_t { START = 1, CONTINUATION, FLUSH };
    uint8_t kind;
    TQEcho echo; // console ring: how the text is written
    uint16_t length;
    uint32_t more;
    void* waiter; // FLUSH: the std::binary_semaphore to release
    char text[240];
};
static_assert(sizeof(TQLogRecord) == 256);

struct TQLog::Impl {
    static constexpr unsigned long kQueueRecords = 4096;
    static constexpr unsigned long kMaxChunks = 1024;
    // The window of recent lines kept for readers of the list.
    static constexpr size_t kRecentLines = 5000;
    static constexpr size_t kRecentBytes = size_t(1) << 20;
    // Lines gathered before they go to the file in one write.
    static constexpr size_t kFileBatchBytes = 64 * 1024;
    // How long a caller waits for room in a full queue while the log thread
    // takes nothing from it, before its line is counted as dropped (the log
    // thread may be stuck on the file system).
    static constexpr double kRoomWaitSeconds = 5.0;

    explicit Impl(const std::string& documents);

    std::string documents;
    std::atomic<FILE*> console{stderr};
    // Set when the console turned out to be a closed pipe: lines then go on
    // to the list and the file only.
    mutable std::atomic<bool> consoleClosed{false};
    // The same for standard output (TQ_out's text).
    mutable std::atomic<bool> outClosed{false};

    mutable std::mutex lock; // entries, the file and its batch
    std::deque<std::string> entries;
    size_t entryBytes = 0;
    std::string fileBatch; // lines not yet written to the file
    int fd = -1;

    platform::RecordRing queue;
    std::counting_semaphore<> wake{0};
    static constexpr unsigned long kWakesLetGoAtOnce = 1024;
    static void letGoOfWakes(std::counting_semaphore<>& wakes);
    std::atomic<bool> stopping{false};
    std::atomic<unsigned long> taken{0};         // records the log thread has taken from the queue
    std::atomic<unsigned long> dropped{0};       // since the last report
    std::atomic<unsigned long> droppedTotal{0};
    platform::ServiceThread writer;

    // The syncing thread: synchronises the file to storage whenever lines
    // were written since it last did, one batch at a time.
    platform::ServiceThread syncer;
    std::mutex syncMutex;
    std::condition_variable syncWake;
    bool syncDue = false;
    bool syncStop = false;

    // The writer's message being reassembled from its records.
    std::string assembling;
    uint32_t remaining = 0;

    // Console copies of lines logged on an audio render thread wait in this
    // ring for the console thread (but where their stream takes every write
    // at once), so that a console that takes no text (a pipe nobody reads,
    // a stopped terminal) never holds up the sound; a copy that finds the
    // ring full is dropped and counted. Copies from other threads are
    // written at once, after those still waiting, so the console shows
    // lines in the order they were logged.
    static constexpr unsigned long kEchoRecords = 4096;
    mutable platform::RecordRing echoes;
    mutable std::mutex consoleLock; // the console's writer, the ring's reader and the reassembly below
    mutable std::string echoAssembling;
    mutable uint32_t echoRemaining = 0;
    mutable TQEcho echoHow = TQEcho::line;
    mutable std::counting_semaphore<> echoWake{0};
    // Lines whose console copy (standard error's) and standard output's
    // text found the ring full, since the last report: each stream's count
    // names its own stream.
    mutable std::atomic<unsigned long> echoesDropped{0};
    mutable std::atomic<unsigned long> outEchoesDropped{0};
    // Which of the streams take every write at once (a regular file, a
    // device other than a terminal): standard output, the console and
    // standard error (told lines). An audio render thread writes its text
    // for such a stream there itself, so that it waits in no ring and is
    // never dropped: a regular file never holds a write for long, and a
    // stream that does not keep up (a pipe nobody reads), whose text waits
    // in the ring, costs the file nothing. Two streams that are one file
    // both take every write at once or neither does, so their text keeps
    // its order either way. Worked out when the console is set.
    std::atomic<bool> outDirect{false};
    std::atomic<bool> consoleDirect{false};
    std::atomic<bool> errDirect{false};
    // Standard output's text that it has not taken yet, written by whoever
    // holds consoleLock when the output has room (poll), a piece of at most
    // PIPE_BUF bytes at a time, so that a standard output nobody reads never
    // holds back a line of standard error. Text that finds the store full is
    // dropped and its lines counted; the console thread retries while text
    // waits. An output that is the console's own file (a terminal, `2>&1`)
    // is written in line instead, so the two keep their order there.
    static constexpr size_t kOutHeldBytes = size_t(1) << 20;
    static constexpr int kOutRetryMilliseconds = 20;
    mutable std::string outHeld; // written from outStart on
    mutable size_t outStart = 0;
    mutable unsigned long outDropped = 0; // lines, since the last report
    mutable std::chrono::steady_clock::time_point outReportedAt;
    std::atomic<bool> echoStop{false};
    platform::ServiceThread echoWriter;

    // The console copy of a line: written at once by a logging thread that
    // is not an audio render thread, in one system call, so the last lines
    // before a crash are never lost; queued for the console thread by one
    // that is, unless its stream takes every write at once.
    void echo(const char* text, size_t length, TQEcho how = TQEcho::line) const;
    void echo(const std::string& text) const { echo(text.data(), text.size()); }
    // False for a console copy with no console to go to (none, or a closed
    // pipe).
    bool shown(TQEcho how) const;
    // The console copy queued for the console thread, or dropped and
    // counted when its ring is full: never waits on the console.
    void queueEcho(const char* text, size_t length, TQEcho how = TQEcho::line) const;
    // Writes the queued console copies; the caller holds consoleLock.
    void writeEchoesLocked() const;
    // The console's lines that count the copies and the standard output
    // text dropped since the last count; the caller holds consoleLock.
    void reportDroppedLocked() const;
    void echoLoop();
    void writeConsole(const char* text, size_t length, TQEcho how = TQEcho::line) const;
    // Text for standard output, after what it holds; the caller holds
    // consoleLock.
    void writeOut(const char* text, size_t length) const;
    // Writes what standard output takes of its held text; with `wait`, all
    // of it, waiting for room. False when text is left.
    bool writeHeldOutLocked(bool wait) const;
    // The exit's last write of the held text: waits for a reader that is
    // still there to take it all.
    void finishOutLocked() const;
    // Has the console thread try again while standard output holds text.
    void retryOutLocked() const;
    bool outIsConsolesFile() const;
    // Works out outDirect, consoleDirect and errDirect.
    void findDirectStreams();
    // Whether an audio render thread writes text of this kind itself.
    bool writtenWhereMade(TQEcho how) const;
    // Writes text for a stream that takes every write at once, past the
    // console's lock.
    void writeDirect(const char* text, size_t length, TQEcho how) const;
    void writeConsole(const std::string& text) const { writeConsole(text.data(), text.size()); }
    // One line into the list and the file's batch; the caller holds the lock.
    void addEntryLocked(const std::string& raw);
    // Writes the batch to the file; the caller holds the lock. `Now`
    // synchronises the file to storage before returning, `Soon` has the
    // syncing thread do it, so that the log thread never waits for storage
    // while lines keep coming.
    enum class Sync { None, Soon, Now };
    void writeFileLocked(Sync sync);
    void syncLoop();
    void writeEntry(const std::string& text); // one line into the list and the file, synchronised
    void writeLine(const std::string& text);  // console, then list and file
    void post(const char* text, size_t length, bool echo = true); // console (when echoed), then queue for the log thread
    void run();
    void drain();
    // The lines dropped since the last count, counted in one line of the
    // list and the file; the caller holds the lock.
    void countDroppedLocked();
    void flush();

    std::string ensureDirectory(const std::string& path, const char* word) const;
    std::string logDirectory() const;
};

// Local time as "yyyy.MM.dd HH:mm:ss.SSS" (or with the given separators for file names).
std::string tqlog_timestamp(bool for_file_name);
// Opens log/current.log in `dir` for appending. A log that another running
// process still writes stays in place and is shared; one that nobody
// writes becomes previous.log first. The file stays marked as written by
// this process while the descriptor is open.
int tqlog_open_current(const std::string& dir);
// The text without bytes that do not form valid UTF-8.
std::string tqlog_utf8(const char* text, size_t length);

// A message cut into ring records: START with `more` continuations. The
// records of lines of the usual length stay on the stack.
class TQLogRecordGroup {
public:
    TQLogRecordGroup(const char* text, size_t length, size_t maxRecords, TQEcho how = TQEcho::line);
    TQLogRecordGroup(const TQLogRecordGroup&) = delete;
    TQLogRecordGroup& operator=(const TQLogRecordGroup&) = delete;
    const TQLogRecord* records() const { return m_records; }
    size_t count() const { return m_count; }

private:
    TQLogRecord m_small[4];
    std::vector<TQLogRecord> m_large;
    TQLogRecord* m_records = m_small;
    size_t m_count = 0;
};
