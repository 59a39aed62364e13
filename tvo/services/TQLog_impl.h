// Inside of TQLog, shared by its source files.
#pragma once

#include <atomic>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "TQLog.h"
#include "record_ring.h"

// One record of the queue to the log thread. A message longer than one
// record's text travels as a start record followed by `more` continuations,
// posted as one group so that they stay together.
struct TQLogRecord {
    enum Kind : uint8_t { START = 1, CONTINUATION, FLUSH };
    uint8_t kind;
    uint8_t unused;
    uint16_t length;
    uint32_t more;
    void* waiter; // FLUSH: the std::binary_semaphore to release
    char text[240];
};
static_assert(sizeof(TQLogRecord) == 256);

struct TQLog::Impl {
    static constexpr unsigned long kQueueRecords = 4096;
    static constexpr unsigned long kMaxChunks = 1024;

    explicit Impl(const std::string& documents);

    std::string documents;
    std::atomic<FILE*> console{stderr};

    mutable std::mutex lock; // entries and the file
    std::vector<std::string> entries;
    int fd = -1;

    platform::RecordRing queue;
    std::counting_semaphore<> wake{0};
    std::atomic<bool> stopping{false};
    std::atomic<unsigned long> dropped{0};       // since the last report
    std::atomic<unsigned long> droppedTotal{0};
    std::thread writer;

    // The writer's message being reassembled from its records.
    std::string assembling;
    uint32_t remaining = 0;

    // The console copy is written at once by the logging thread, in one
    // system call, so the last lines before a crash are never lost.
    void writeConsole(const char* text, size_t length) const;
    void writeConsole(const std::string& text) const { writeConsole(text.data(), text.size()); }
    void writeEntry(const std::string& text); // one line into the list and the file
    void writeLine(const std::string& text);  // console, then list and file
    void post(const char* text, size_t length, bool echo = true); // console (when echoed), then queue for the log thread
    void run();
    void drain();
    void flush();

    std::string ensureDirectory(const std::string& path, const char* word) const;
    std::string logDirectory() const;
};

// Local time as "yyyy.MM.dd HH:mm:ss.SSS" (or with the given separators for file names).
std::string tqlog_timestamp(bool for_file_name);
// The text without bytes that do not form valid UTF-8.
std::string tqlog_utf8(const char* text, size_t length);
