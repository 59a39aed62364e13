// The application log. Every message becomes one line
// "[yyyy.MM.dd HH:mm:ss.SSS] text" in log/current.log under the documents
// directory, on the console (standard error) and in an in-memory window of
// the most recent lines. The window and the file are written on the log's
// own thread, the file in batches that are synchronised to storage once
// per batch; the console copy is written at once, in one system call, so
// the lines before a crash stay visible, and a console that is a closed
// pipe is left alone from then on. Posting a line takes no lock and
// allocates nothing on the printf-style path, so the audio thread may log;
// when the log thread falls behind, a caller waits for room rather than
// lose its line.
//
// An audio render thread never waits on the console or the log: its
// console copies go through a bounded ring to the log's console thread,
// written in their order among the other threads' lines, and a line that
// finds the ring or the queue full is dropped and counted instead. Text
// for a stream that takes every write at once (a regular file, whether
// standard output, standard error or both) it writes there itself, so
// such a file gets every line, in order, whatever the other stream's
// reader does. The log's own thread never waits on the console either, so
// a console that takes no text holds up no line of the file; the count of
// lines that found the queue full is in the file before a later flush
// returns. A standard output that takes no text holds back no line of
// standard error (unless both are one file, as a terminal or `2>&1`,
// where they keep their order). A reader of standard error or output
// going away ends nothing.
//
// Processes that run at once share log/current.log: only a log that no
// running process writes becomes log/previous.log at a start.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#define TQ_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))

class TQLog
{
public:
    // Opens a log under documentsDir: an existing log/current.log becomes
    // log/previous.log and a fresh current.log is started, unless another
    // running process writes it; then this log adds its lines to it.
    explicit TQLog(const std::string& documentsDir);
    // Writes what is queued and stops the log thread.
    ~TQLog();
    TQLog(const TQLog&) = delete;
    TQLog& operator=(const TQLog&) = delete;

    // The process's log, under documents_dir(); made on first use, never destroyed.
    static TQLog& sharedTQLog();

    // One message, one line, whatever line feeds it holds. log() writes on
    // the log thread; logSync() before it returns, on the caller's thread.
    void log(const char* format, ...) TQ_PRINTF(2, 3);
    void logSync(const char* format, ...) TQ_PRINTF(2, 3);
    void logv(bool sync, const char* format, va_list args);

    // Printf-style pieces: each line feed ends a line; text after the last
    // one waits for later calls of the same thread. Lines of any length are
    // kept whole. Lines completed with echo false skip the console.
    void logWithCString(bool sync, const char* format, va_list args, bool echo = true);

    // A line for the person at the terminal: on standard error whatever
    // the console is, and in the list and the file like any other; in the
    // file before the call returns, but on an audio render thread.
    void tell(const std::string& line);
    // Text for standard output (TQ_out), after what audio threads queued
    // before; from an audio render thread, queued for the console thread,
    // but written at once where standard output takes every write at once
    // (a file). Written as it comes, past stdio's buffer, when standard
    // output has room; held (up to 1 MiB) while it has none, so that
    // standard error goes on meanwhile; dropped and counted on the console
    // beyond that.
    void out(const char* text, size_t length);

    // Returns when the console copies that audio threads queued before the
    // call are written, and standard output took its held text (waiting
    // for a reader that is still there) or its reader went. For the exit.
    void flushConsole();
    // Returns when every line queued before the call is in the file.
    void flushLog();
    // The most recent lines logged by this instance, with their time
    // stamps: at most 5,000 lines and 1 MiB of text (the older ones are in
    // the file).
    std::vector<std::string> logEntries() const;
    // Lines lost because the log thread made no room in its queue for a
    // long while.
    unsigned long droppedLines() const;

    // Console copy of each line; standard error by default, none when null.
    void setConsole(FILE* console);

    // Paths; the two directories are created when missing ("" when impossible).
    std::string logDirectory() const;
    std::string savedLogDirectory() const;
    std::string currentLogFilePath() const;
    std::string previousLogFilePath() const;

    // Copies previous.log to log/saved/saved_<time>.log, with header in front
    // when given, keeping at most five saved logs.
    void savePreviousLog(const char* header);
    // Deletes every file in log/saved.
    void purgeSavedLogs();
    // Writes documents/relativePath atomically, creating its folders. The path
    // is relative to the documents folder even with a leading "/"; one with a
    // ".." part is refused (false), so nothing is written outside the folder.
    bool saveData(const void* data, size_t length, const std::string& relativePath);
    bool saveString(const std::string& text, const std::string& relativePath);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// Printf-style entry points into the shared log (asynchronous).
void TQ_logf(const char* format, ...) TQ_PRINTF(1, 2);
void TQ_vlogf(const char* format, va_list args);
// The same into the file and the list only, without the console copy.
void TQ_vlogf_unechoed(const char* format, va_list args);
// One line for the person at the terminal (TQLog::tell) through the shared
// log; before anything made the shared log, on standard error alone, so
// that saying something never makes the log or its folder.
void TQ_tell(const char* format, ...) TQ_PRINTF(1, 2);
void TQ_vtell(const char* format, va_list args);
// Text for standard output as printf writes it (no line end added, nothing
// in the log), through TQLog::out once the shared log exists (`flush`
// matters only before: stdio's buffer is flushed after it). An audio render
// thread's text goes through the console thread, so that an output nobody
// reads never holds up the sound, unless standard output is a file.
void TQ_out(bool flush, const char* format, ...) TQ_PRINTF(2, 3);
// TQLog::flushConsole of the shared log, when something made it.
void TQ_flushConsole();
