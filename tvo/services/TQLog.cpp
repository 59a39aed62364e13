// The application log: timestamped lines to the console, the in-memory list
// and log/current.log, written on the log's own thread.
#include "TQLog.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <filesystem>
#include <unistd.h>
#include <utility>

#include "TQLog_impl.h"
#include "audio_device.h"
#include "documents_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kLineMax = 254; // characters formatted on the stack; longer text is formatted on the heap

// Each thread assembles its own pending line, so pieces from threads that
// log at the same time never mix in the list and the file. The line grows as
// needed (no text is dropped); its room is kept, so a thread allocates only
// when one of its lines is longer than any before. The console has been
// shown the text up to `shown`: text left without its line end at the end of
// a call is shown at once, as standard error would.
struct PendingLine {
    const void* owner = nullptr;
    std::string text;
    size_t shown = 0;
};
thread_local PendingLine t_pending;

size_t utf8_sequence_length(const unsigned char* s, size_t left)
{
    unsigned char c = s[0];
    size_t n;
    unsigned min;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (n > left)
        return 0;
    unsigned code = c & (0x7F >> n);
    for (size_t i = 1; i < n; i++) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (s[i] & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return n;
}

} // namespace

std::string tqlog_utf8(const char* text, size_t length)
{
    std::string out;
    out.reserve(length);
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < length;) {
        size_t n = utf8_sequence_length(s + i, length - i);
        if (n == 0) {
            i++; // not UTF-8: dropped
            continue;
        }
        out.append(text + i, n);
        i += n;
    }
    return out;
}

std::string tqlog_timestamp(bool for_file_name)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local;
    localtime_r(&now.tv_sec, &local);
    char text[64];
    size_t n = strftime(text, sizeof text, for_file_name ? "%Y-%m-%d-%H-%M-%S" : "%Y.%m.%d %H:%M:%S", &local);
    snprintf(text + n, sizeof text - n, for_file_name ? "-%03ld" : ".%03ld", now.tv_nsec / 1000000);
    return text;
}

// ---------------------------------------------------------------------------

TQLog::Impl::Impl(const std::string& documents_) : documents(documents_)
{
    queue.initialize(kQueueRecords, sizeof(TQLogRecord));
    echoes.initialize(kEchoRecords, sizeof(TQLogRecord));
    findDirectStreams();
}

namespace {

// A write to a closed pipe raises SIGPIPE, whose default ends the process.
// While one of these lives the signal is blocked on this thread, and one
// that a write raised is taken back when it ends, so that a reader going
// away never ends the application or the engine, whatever the process's
// handlers are (and whenever they are restored).
class PipeSignalHeld
{
public:
    PipeSignalHeld()
    {
        sigemptyset(&m_pipeOnly);
        sigaddset(&m_pipeOnly, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_pipeOnly, &m_before);
    }
    ~PipeSignalHeld()
    {
        const int error = errno;
        if (m_raised && !m_wasPending) {
            const struct timespec none = {0, 0};
            sigtimedwait(&m_pipeOnly, nullptr, &none);
        }
        pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
        errno = error;
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

    // A write failed with EPIPE: the signal it raised is taken back.
    void wroteToClosedPipe() { m_raised = true; }

private:
    sigset_t m_pipeOnly, m_before;
    bool m_wasPending = false;
    bool m_raised = false;
};

ssize_t writev_without_sigpipe(int fd, const struct iovec* parts, int count)
{
    PipeSignalHeld held;
    ssize_t n;
    do {
        n = writev(fd, parts, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && errno == EPIPE)
        held.wroteToClosedPipe();
    return n;
}

// Writes what other code left in standard output's stdio buffer, without
// the broken-pipe signal.
void flush_stdout_without_sigpipe()
{
    PipeSignalHeld held;
    if (std::fflush(stdout) != 0 && errno == EPIPE)
        held.wroteToClosedPipe();
    std::clearerr(stdout);
}

// The lines a dropped piece of text counts as: its line feeds, or one.
unsigned long lines_in(const char* text, size_t length)
{
    const unsigned long feeds = static_cast<unsigned long>(std::count(text, text + length, '\n'));
    return feeds > 0 ? feeds : 1;
}

// A regular file or a device other than a terminal: a write there is never
// held up by a reader.
bool takes_every_write_at_once(int fd)
{
    struct stat file;
    if (fd < 0 || fstat(fd, &file) != 0)
        return false;
    return S_ISREG(file.st_mode) || S_ISBLK(file.st_mode) || (S_ISCHR(file.st_mode) && !isatty(fd));
}

// Writes the text, and a line end when asked, whole to a file that takes
// every write at once: in one call, unless the file takes only part of it.
// No reader can go away there, so no broken-pipe signal is held off (which
// would cost an audio thread three more system calls a line). False when
// the file takes no more (a full disk, a file past its limit).
bool write_to_file(int fd, const char* text, size_t length, bool lineEnd)
{
    struct iovec parts[2] = {{const_cast<char*>(text), length}, {const_cast<char*>("\n"), 1}};
    struct iovec* part = parts;
    int count = lineEnd ? 2 : 1;
    if (length == 0 && !lineEnd)
        return true;
    while (count > 0) {
        const ssize_t n = writev(fd, part, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        size_t done = static_cast<size_t>(n);
        for (; count > 0 && done >= part->iov_len; part++, count--)
            done -= part->iov_len;
        if (count > 0) {
            part->iov_base = static_cast<char*>(part->iov_base) + done;
            part->iov_len -= done;
        }
    }
    return true;
}

} // namespace

bool TQLog::Impl::outIsConsolesFile() const
{
    struct stat out;
    if (fstat(STDOUT_FILENO, &out) != 0)
        return false;
    auto same = [&](FILE* stream) {
        struct stat other;
        return stream && fstat(fileno(stream), &other) == 0 && other.st_dev == out.st_dev &&
               other.st_ino == out.st_ino;
    };
    return same(stderr) || same(console.load());
}

void TQLog::Impl::findDirectStreams()
{
    FILE* to = console.load();
    outDirect.store(takes_every_write_at_once(STDOUT_FILENO));
    consoleDirect.store(to && takes_every_write_at_once(fileno(to)));
    errDirect.store(takes_every_write_at_once(STDERR_FILENO));
}

bool TQLog::Impl::writtenWhereMade(TQEcho how) const
{
    switch (how) {
    case TQEcho::out:
        return outDirect.load(std::memory_order_relaxed);
    case TQEcho::told:
        return errDirect.load(std::memory_order_relaxed);
    default:
        return consoleDirect.load(std::memory_order_relaxed);
    }
}

void TQLog::Impl::writeDirect(const char* text, size_t length, TQEcho how) const
{
    if (how == TQEcho::out) {
        if (!outClosed.load(std::memory_order_relaxed) && !write_to_file(STDOUT_FILENO, text, length, false))
            outClosed.store(true, std::memory_order_relaxed);
        return;
    }
    FILE* to = how == TQEcho::told ? stderr : console.load();
    if (to && shown(how))
        write_to_file(fileno(to), text, length, how != TQEcho::piece);
}

void TQLog::Impl::writeOut(const char* text, size_t length) const
{
    // Text for a standard output whose reader has gone is dropped.
    if (outClosed.load(std::memory_order_relaxed))
        return;
    if (outHeld.size() - outStart + length > kOutHeldBytes) {
        outDropped += lines_in(text, length);
        return;
    }
    if (outStart > 0 && outHeld.size() + length > kOutHeldBytes) {
        outHeld.erase(0, outStart);
        outStart = 0;
    }
    outHeld.append(text, length);
    writeHeldOutLocked(outIsConsolesFile());
}

bool TQLog::Impl::writeHeldOutLocked(bool wait) const
{
    while (outStart < outHeld.size() && !outClosed.load(std::memory_order_relaxed)) {
        if (!wait) {
            // A pipe that polls writable has room for PIPE_BUF bytes.
            struct pollfd out = {STDOUT_FILENO, POLLOUT, 0};
            if (poll(&out, 1, 0) != 1)
                return false;
        }
        const size_t piece = std::min<size_t>(outHeld.size() - outStart, PIPE_BUF);
        struct iovec part = {outHeld.data() + outStart, piece};
        const ssize_t n = writev_without_sigpipe(STDOUT_FILENO, &part, 1);
        if (n > 0) {
            outStart += static_cast<size_t>(n);
        } else if (n < 0 && errno != EAGAIN) {
            // A reader that has gone, or no standard output at all.
            outClosed.store(true, std::memory_order_relaxed);
        } else {
            return false;
        }
    }
    outHeld.clear();
    outStart = 0;
    return true;
}

void TQLog::Impl::finishOutLocked() const
{
    // As any program's output at its exit: a reader still there gets every
    // byte (a pager read later, a slow consumer); one that has gone ends
    // the wait at once. Standard error has had its lines already.
    writeHeldOutLocked(true);
    reportDroppedLocked();
}

void TQLog::Impl::writeConsole(const char* text, size_t length, TQEcho how) const
{
    if (how == TQEcho::out) {
        writeOut(text, length);
        return;
    }
    FILE* out = how == TQEcho::told ? stderr : console.load();
    const bool isConsole = out == console.load();
    if (!out || (isConsole && consoleClosed.load(std::memory_order_relaxed)))
        return;
    struct iovec parts[2] = {{const_cast<char*>(text), length}, {const_cast<char*>("\n"), 1}};
    if (writev_without_sigpipe(fileno(out), parts, how == TQEcho::piece ? 1 : 2) < 0 && errno == EPIPE && isConsole)
        consoleClosed.store(true, std::memory_order_relaxed);
}

void TQLog::Impl::addEntryLocked(const std::string& raw)
{
    std::string line = "[" + tqlog_timestamp(false) + "] " + tqlog_utf8(raw.data(), raw.size());
    if (fd >= 0) {
        fileBatch += line;
        fileBatch += '\n';
    }
    entryBytes += line.size();
    entries.push_back(std::move(line));
    while (entries.size() > kRecentLines || (entryBytes > kRecentBytes && entries.size() > 1)) {
        entryBytes -= entries.front().size();
        entries.pop_front();
    }
}

void TQLog::Impl::writeFileLocked(Sync sync)
{
    if (fd < 0)
        return;
    size_t done = 0;
    while (done < fileBatch.size()) {
        ssize_t n = ::write(fd, fileBatch.data() + done, fileBatch.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // write errors are not reported; the lines stay in the list
        done += static_cast<size_t>(n);
    }
    fileBatch.clear();
    if (fileBatch.capacity() > 4 * kFileBatchBytes)
        fileBatch.shrink_to_fit();
    if (sync == Sync::Now) {
        fdatasync(fd);
    } else if (sync == Sync::Soon) {
        std::lock_guard<std::mutex> guard(syncMutex);
        syncDue = true;
        syncWake.notify_one();
    }
}

void TQLog::Impl::syncLoop()
{
    std::unique_lock<std::mutex> guard(syncMutex);
    for (;;) {
        syncWake.wait(guard, [this] { return syncDue || syncStop; });
        if (!syncDue)
            return;
        syncDue = false;
        guard.unlock();
        fdatasync(fd);
        guard.lock();
    }
}

void TQLog::Impl::writeEntry(const std::string& raw)
{
    std::lock_guard<std::mutex> guard(lock);
    addEntryLocked(raw);
    writeFileLocked(Sync::Now);
}

void TQLog::Impl::writeLine(const std::string& text)
{
    echo(text);
    writeEntry(text);
}

TQLogRecordGroup::TQLogRecordGroup(const char* text, size_t length, size_t maxRecords, TQEcho how)
{
    constexpr size_t chunk = sizeof(TQLogRecord::text);
    size_t chunks = length == 0 ? 1 : (length + chunk - 1) / chunk;
    if (chunks > maxRecords) {
        chunks = maxRecords;
        length = chunks * chunk;
    }
    if (chunks > sizeof m_small / sizeof m_small[0]) {
        m_large.resize(chunks);
        m_records = m_large.data();
    }
    for (size_t i = 0; i < chunks; i++) {
        TQLogRecord& r = m_records[i];
        size_t offset = i * chunk;
        size_t n = length - offset < chunk ? length - offset : chunk;
        r.kind = i == 0 ? TQLogRecord::START : TQLogRecord::CONTINUATION;
        r.echo = how;
        r.length = static_cast<uint16_t>(n);
        r.more = i == 0 ? static_cast<uint32_t>(chunks - 1) : 0;
        r.waiter = nullptr;
        std::memcpy(r.text, text + offset, n);
    }
    m_count = chunks;
}

bool TQLog::Impl::shown(TQEcho how) const
{
    const bool toConsole = how == TQEcho::line || how == TQEcho::piece;
    return !toConsole || (console.load() && !consoleClosed.load(std::memory_order_relaxed));
}

void TQLog::Impl::echo(const char* text, size_t length, TQEcho how) const
{
    if (platform::on_audio_render_thread()) {
        if (writtenWhereMade(how))
            writeDirect(text, length, how);
        else
            queueEcho(text, length, how);
        return;
    }
    if (!shown(how))
        return;
    std::lock_guard<std::mutex> guard(consoleLock);
    writeEchoesLocked();
    writeConsole(text, length, how);
    retryOutLocked();
}

void TQLog::Impl::retryOutLocked() const
{
    if (outStart < outHeld.size())
        echoWake.release();
}

void TQLog::Impl::queueEcho(const char* text, size_t length, TQEcho how) const
{
    if (!shown(how))
        return;
    TQLogRecordGroup group(text, length, kMaxChunks, how);
    if (!echoes.put(group.records(), group.count()))
        (how == TQEcho::out ? outEchoesDropped : echoesDropped).fetch_add(lines_in(text, length));
    echoWake.release();
}

void TQLog::Impl::writeEchoesLocked() const
{
    TQLogRecord r;
    while (echoes.get(&r, 1)) {
        if (r.kind == TQLogRecord::START) {
            echoAssembling.assign(r.text, r.length);
            echoRemaining = r.more;
            echoHow = r.echo;
        } else {
            echoAssembling.append(r.text, r.length);
            echoRemaining--;
        }
        if (echoRemaining == 0)
            writeConsole(echoAssembling.data(), echoAssembling.size(), echoHow);
    }
    writeHeldOutLocked(false);
    reportDroppedLocked();
}

void TQLog::Impl::reportDroppedLocked() const
{
    if (unsigned long lost = echoesDropped.exchange(0))
        writeConsole("log: " + std::to_string(lost) + " lines of standard error not shown, it did not keep up");
    outDropped += outEchoesDropped.exchange(0);
    // While standard output stays stalled its count comes once a second.
    if (outDropped == 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (outStart < outHeld.size() && now - outReportedAt < std::chrono::seconds(1))
        return;
    outReportedAt = now;
    writeConsole("log: " + std::to_string(std::exchange(outDropped, 0)) +
                 " lines of standard output not shown, it did not keep up");
}

// Lets go of the wakes counted since the last pass, which the pass that
// follows covers, but only so many: callers waiting for room count a wake
// every few microseconds, and letting go of all of them could keep the
// thread from ever reaching the queue they wait on.
void TQLog::Impl::letGoOfWakes(std::counting_semaphore<>& wakes)
{
    for (unsigned long n = 0; n < kWakesLetGoAtOnce && wakes.try_acquire(); n++) {
    }
}

void TQLog::Impl::echoLoop()
{
    bool outWaits = false;
    for (;;) {
        if (outWaits)
            echoWake.try_acquire_for(std::chrono::milliseconds(kOutRetryMilliseconds));
        else
            echoWake.acquire();
        letGoOfWakes(echoWake);
        std::lock_guard<std::mutex> guard(consoleLock);
        writeEchoesLocked();
        if (echoStop.load())
            return;
        outWaits = outStart < outHeld.size();
    }
}

void TQLog::Impl::post(const char* text, size_t length, bool echoed)
{
    if (echoed)
        echo(text, length);
    TQLogRecordGroup group(text, length, kMaxChunks);
    // A full queue makes the caller wait for the log thread rather than
    // lose the line; only a log thread that makes no room at all for a
    // while costs lines (room it makes that other callers take first keeps
    // this one waiting). An audio render thread never waits: its line is
    // counted as dropped at once.
    if (!queue.put(group.records(), group.count())) {
        using clock = std::chrono::steady_clock;
        const auto patience =
            std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(kRoomWaitSeconds));
        auto give_up = clock::now() + patience;
        unsigned long takenBefore = taken.load(std::memory_order_relaxed);
        bool put = false;
        while (!put && !platform::on_audio_render_thread() && clock::now() < give_up) {
            wake.release();
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            put = queue.put(group.records(), group.count());
            if (const unsigned long takenNow = taken.load(std::memory_order_relaxed); takenNow != takenBefore) {
                takenBefore = takenNow;
                give_up = clock::now() + patience;
            }
        }
        if (!put) {
            dropped.fetch_add(1);
            droppedTotal.fetch_add(1);
        }
    }
    wake.release();
}

// Everything queued: lines go to the list at once and to the file in
// batches, and the file is synchronised to storage after the pass by the
// syncing thread, not after every line. Lines that found the queue full are
// counted in the file before a flush that follows them returns.
void TQLog::Impl::drain()
{
    TQLogRecord r;
    std::unique_lock<std::mutex> guard(lock);
    while (queue.get(&r, 1)) {
        taken.fetch_add(1, std::memory_order_relaxed);
        switch (r.kind) {
        case TQLogRecord::START:
            assembling.assign(r.text, r.length);
            remaining = r.more;
            break;
        case TQLogRecord::CONTINUATION:
            assembling.append(r.text, r.length);
            remaining--;
            break;
        case TQLogRecord::FLUSH:
            countDroppedLocked();
            writeFileLocked(Sync::Now);
            static_cast<std::binary_semaphore*>(r.waiter)->release();
            continue;
        }
        if (remaining != 0)
            continue;
        addEntryLocked(assembling);
        if (fileBatch.size() >= kFileBatchBytes) {
            writeFileLocked(Sync::None);
            // Synchronous callers get their turn between batches.
            guard.unlock();
            guard.lock();
        }
    }
    countDroppedLocked();
    writeFileLocked(Sync::Soon);
}

// The log thread never waits on the console: a console that takes no text
// (a pipe nobody reads) would stop the file too. Its own line goes to the
// list and the file at once, its console copy through the console's ring.
void TQLog::Impl::countDroppedLocked()
{
    const unsigned long lost = dropped.exchange(0);
    if (lost == 0)
        return;
    const std::string line = "log: " + std::to_string(lost) + " lines dropped, the log queue was full";
    addEntryLocked(line);
    queueEcho(line.data(), line.size());
}

void TQLog::Impl::run()
{
    for (;;) {
        wake.acquire();
        letGoOfWakes(wake);
        drain();
        if (stopping.load() && queue.empty())
            return;
    }
}

void TQLog::Impl::flush()
{
    std::binary_semaphore done{0};
    TQLogRecord r = {};
    r.kind = TQLogRecord::FLUSH;
    r.waiter = &done;
    while (!queue.put(&r, 1))
        std::this_thread::yield();
    wake.release();
    done.acquire();
    std::lock_guard<std::mutex> guard(consoleLock);
    writeEchoesLocked();
    retryOutLocked();
}

// ---------------------------------------------------------------------------

TQLog::TQLog(const std::string& documentsDir) : m_impl(std::make_unique<Impl>(documentsDir))
{
    tzset();
    std::string dir = m_impl->logDirectory();
    if (!dir.empty())
        m_impl->fd = tqlog_open_current(dir);
    m_impl->writer = platform::ServiceThread([impl = m_impl.get()] { impl->run(); });
    m_impl->echoWriter = platform::ServiceThread([impl = m_impl.get()] { impl->echoLoop(); });
    if (m_impl->fd >= 0)
        m_impl->syncer = platform::ServiceThread([impl = m_impl.get()] { impl->syncLoop(); });
}

TQLog::~TQLog()
{
    m_impl->stopping.store(true);
    m_impl->wake.release();
    m_impl->writer.join();
    m_impl->echoStop.store(true);
    m_impl->echoWake.release();
    m_impl->echoWriter.join();
    flushConsole();
    if (m_impl->syncer.joinable()) {
        {
            std::lock_guard<std::mutex> guard(m_impl->syncMutex);
            m_impl->syncStop = true;
            m_impl->syncWake.notify_one();
        }
        m_impl->syncer.join();
    }
    if (m_impl->fd >= 0)
        ::close(m_impl->fd);
}

namespace {

std::atomic<TQLog*> s_sharedLog{nullptr}; // once made

} // namespace

TQLog& TQLog::sharedTQLog()
{
    static TQLog* shared = [] {
        TQLog* log = new TQLog(documents_dir());
        s_sharedLog.store(log);
        // Lines still queued at a normal exit reach the file, and the
        // text standard output has not taken yet reaches it when it can.
        std::atexit([] {
            TQLog::sharedTQLog().flushLog();
            TQLog::sharedTQLog().flushConsole();
        });
        return log;
    }();
    return *shared;
}

namespace {

// The text printf would write, of any length.
std::string formatted(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int n = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

} // namespace

void TQLog::logv(bool sync, const char* format, va_list args)
{
    const std::string text = formatted(format, args);
    if (sync)
        m_impl->writeLine(text);
    else
        m_impl->post(text.data(), text.size());
}

void TQLog::log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logv(false, format, args);
    va_end(args);
}

void TQLog::logSync(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logv(true, format, args);
    va_end(args);
}

void TQLog::logWithCString(bool sync, const char* format, va_list args, bool echo)
{
    PendingLine& p = t_pending;
    if (p.owner != this) {
        p.owner = this;
        p.text.clear();
        p.shown = 0;
        p.text.reserve(kLineMax + 1);
    }
    va_list again;
    va_copy(again, args);
    char formatted[kLineMax + 1];
    int n = vsnprintf(formatted, sizeof formatted, format, args);
    const char* text = formatted;
    std::string large;
    if (n > static_cast<int>(kLineMax)) {
        large.resize(static_cast<size_t>(n));
        vsnprintf(large.data(), large.size() + 1, format, again);
        text = large.data();
    }
    va_end(again);
    const size_t length = n <= 0 ? 0 : static_cast<size_t>(n);

    for (size_t i = 0; i < length; i++) {
        if (text[i] != '\n') {
            p.text += text[i];
            continue;
        }
        if (echo)
            m_impl->echo(p.text.data() + p.shown, p.text.size() - p.shown);
        if (sync)
            m_impl->writeEntry(p.text);
        else
            m_impl->post(p.text.data(), p.text.size(), false);
        p.text.clear();
        p.shown = 0;
    }
    if (echo && p.text.size() > p.shown) {
        m_impl->echo(p.text.data() + p.shown, p.text.size() - p.shown, TQEcho::piece);
        p.shown = p.text.size();
    }
}

void TQLog::flushLog() { m_impl->flush(); }

void TQLog::flushConsole()
{
    std::lock_guard<std::mutex> guard(m_impl->consoleLock);
    m_impl->writeEchoesLocked();
    m_impl->finishOutLocked();
    // Nothing is left in standard output's stdio buffer for the exit to
    // write (to a reader that has gone, whose signal would end the
    // process); the log's own text never goes through that buffer.
    flush_stdout_without_sigpipe();
}

void TQ_flushConsole()
{
    if (TQLog* log = s_sharedLog.load())
        log->flushConsole();
}

void TQLog::tell(const std::string& line)
{
    m_impl->echo(line.data(), line.size(), TQEcho::told);
    if (platform::on_audio_render_thread())
        m_impl->post(line.data(), line.size(), false);
    else
        m_impl->writeEntry(line);
}

void TQLog::out(const char* text, size_t length) { m_impl->echo(text, length, TQEcho::out); }

std::vector<std::string> TQLog::logEntries() const
{
    std::lock_guard<std::mutex> guard(m_impl->lock);
    return std::vector<std::string>(m_impl->entries.begin(), m_impl->entries.end());
}

unsigned long TQLog::droppedLines() const { return m_impl->droppedTotal.load(); }

void TQLog::setConsole(FILE* console)
{
    m_impl->console.store(console);
    m_impl->findDirectStreams();
}

void TQ_vlogf(const char* format, va_list args) { TQLog::sharedTQLog().logWithCString(false, format, args); }

void TQ_vlogf_unechoed(const char* format, va_list args)
{
    TQLog::sharedTQLog().logWithCString(false, format, args, false);
}

void TQ_logf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    TQ_vlogf(format, args);
    va_end(args);
}

void TQ_tell(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    TQ_vtell(format, args);
    va_end(args);
}

void TQ_vtell(const char* format, va_list args)
{
    std::string line = formatted(format, args);
    if (TQLog* log = s_sharedLog.load()) {
        log->tell(line);
        return;
    }
    struct iovec parts[2] = {{line.data(), line.size()}, {const_cast<char*>("\n"), 1}};
    writev_without_sigpipe(STDERR_FILENO, parts, 2);
}

void TQ_out(bool flush, const char* format, ...)
{
    // Text of the usual length is made on the stack: an audio thread
    // allocates nothing for it.
    char small[512];
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const int n = vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string large;
    const char* text = small;
    if (n >= static_cast<int>(sizeof small)) {
        large.resize(static_cast<size_t>(n));
        vsnprintf(large.data(), large.size() + 1, format, again);
        text = large.data();
    }
    va_end(again);
    const size_t length = n > 0 ? static_cast<size_t>(n) : 0;
    if (TQLog* log = s_sharedLog.load()) {
        log->out(text, length);
        return;
    }
    std::fwrite(text, 1, length, stdout);
    if (flush)
        std::fflush(stdout);
}
