#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdarg>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>

#include "TQLog.h"
#include "audio_file.h"
#include "test_dir.h"
#include "wait_until.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream s(text);
    std::string line;
    while (std::getline(s, line))
        lines.push_back(line);
    return lines;
}

const std::regex kStamp(R"(\[\d{4}\.\d{2}\.\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] )");

// Strips and checks the "[yyyy.MM.dd HH:mm:ss.SSS] " stamp of each line.
std::vector<std::string> without_stamps(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        std::smatch m;
        EXPECT_TRUE(std::regex_search(line, m, kStamp) && m.position(0) == 0) << line;
        out.push_back(line.size() >= 26 ? line.substr(26) : line);
    }
    return out;
}

// Logs "line 0" to "line <count - 1>" asynchronously; they are all in the
// file when it returns.
void log_numbered_lines(TQLog& log, int count)
{
    for (int i = 0; i < count; i++)
        log.log("line %d", i);
    log.flushLog();
}

// Runs `body(t)` for t = 0 to count - 1 on as many threads at once and
// waits for them all.
template <class Body>
void on_threads(int count, Body body)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < count; t++)
        threads.emplace_back(body, t);
    for (auto& th : threads)
        th.join();
}

void pieces(TQLog& log, bool sync, const char* format, ...) __attribute__((format(printf, 3, 4)));
void pieces(TQLog& log, bool sync, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    log.logWithCString(sync, format, args);
    va_end(args);
}

// A log in its own documents folder whose console copy goes to a file.
class AppLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        docs = fresh_test_dir();
        console = tmpfile();
        ASSERT_NE(console, nullptr);
    }
    void TearDown() override { fclose(console); }

    std::string console_text()
    {
        fflush(console);
        rewind(console);
        std::string text;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, console)) > 0)
            text.append(buf, n);
        return text;
    }

    // The log file a run before this one left behind.
    void leave_previous_run(const char* text)
    {
        fs::create_directories(docs + "/log");
        std::ofstream(docs + "/log/current.log") << text;
    }

    std::string docs;
    FILE* console = nullptr;
};

} // namespace

TEST_F(AppLog, PiecesBecomeLines)
{
    struct Case {
        const char* name;
        std::vector<std::string> calls;
        std::vector<std::string> lines;
    };
    const std::string long_text(300, 'x');
    const Case cases[] = {
        {"joined", {"abc", "def\n"}, {"abcdef"}},
        {"split", {"a\nb\n"}, {"a", "b"}},
        {"lone line feed", {"\n"}, {""}},
        {"pending stays pending", {"abc"}, {}},
        {"empty pieces", {"", "a", "", "\n"}, {"a"}},
        {"engine line", {"[ruru]:", "(2:SYSTEM): ", " | ", "hello", "\n"}, {"[ruru]:(2:SYSTEM):  | hello"}},
        {"long line kept whole", {long_text + "\n", "next\n"}, {long_text, "next"}},
        {"253 then more", {std::string(253, 'y'), "zz\n", "ok\n"}, {std::string(253, 'y') + "zz", "ok"}},
        {"long line in pieces", {long_text, long_text, "\n"}, {long_text + long_text}},
        {"253 then line feed", {std::string(253, 'y'), "\n"}, {std::string(253, 'y')}},
    };
    for (const Case& c : cases) {
        for (bool sync : {true, false}) {
            std::string dir = fresh_test_dir(std::string(c.name) + (sync ? ".sync" : ".async"));
            TQLog log(dir);
            log.setConsole(nullptr);
            for (const std::string& call : c.calls)
                pieces(log, sync, "%s", call.c_str());
            pieces(log, sync, "%s", "\n"); // finish whatever is pending (a further line, maybe empty)
            log.flushLog();
            std::vector<std::string> expected = c.lines;
            std::vector<std::string> got = without_stamps(log.logEntries());
            ASSERT_FALSE(got.empty()) << c.name;
            got.pop_back(); // the finishing line
            EXPECT_EQ(got, expected) << c.name << (sync ? " sync" : " async");
            EXPECT_EQ(without_stamps(split_lines(read_file(log.currentLogFilePath()))).size(), got.size() + 1)
                << c.name;
        }
    }
}

// No printed text is lost: a line of any length reaches the console, the
// list and the file whole, from either entry.
TEST_F(AppLog, LongLinesReachConsoleListAndFileWhole)
{
    for (bool sync : {true, false}) {
        std::string dir = fresh_test_dir(sync ? "long.sync" : "long.async");
        FILE* out = tmpfile();
        ASSERT_NE(out, nullptr);
        {
            TQLog log(dir);
            log.setConsole(out);
            std::string text(5000, 'q');
            pieces(log, sync, "%s", text.c_str());
            pieces(log, sync, "%s", "after\n");
            log.flushLog();
            std::vector<std::string> expected = {text + "after"};
            EXPECT_EQ(without_stamps(log.logEntries()), expected);
            EXPECT_EQ(without_stamps(split_lines(read_file(log.currentLogFilePath()))), expected);
            fflush(out);
            rewind(out);
            std::string console;
            char buf[4096];
            for (size_t n; (n = fread(buf, 1, sizeof buf, out)) > 0;)
                console.append(buf, n);
            EXPECT_EQ(console, text + "after\n");
        }
        fclose(out);
    }
}

TEST_F(AppLog, FileConsoleAndListAgree)
{
    TQLog log(docs);
    log.setConsole(console);
    log.logSync("first %d", 1);
    log.log("second\nwith a line feed");
    log.log("%s", "third 100%");
    log.flushLog();
    std::vector<std::string> expected = {"first 1", "second\nwith a line feed", "third 100%"};
    EXPECT_EQ(without_stamps(log.logEntries()), expected);
    EXPECT_EQ(console_text(), "first 1\nsecond\nwith a line feed\nthird 100%\n");
    std::string file = read_file(log.currentLogFilePath());
    std::vector<std::string> lines = split_lines(file);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(without_stamps({lines[0], lines[1], lines[3]}),
              (std::vector<std::string>{"first 1", "second", "third 100%"}));
    EXPECT_EQ(lines[2], "with a line feed");
}

// The console copy does not wait for the log thread: a line logged just
// before the process dies is on the console, and so is text left without
// its line end (as standard error showed it); the list keeps the line whole.
TEST_F(AppLog, ConsoleCopyIsWrittenBeforeTheCallReturns)
{
    TQLog log(docs);
    log.setConsole(console);
    pieces(log, false, "%s", "async piece, ");
    EXPECT_EQ(console_text(), "async piece, ");
    pieces(log, false, "%s", "line\nno line end yet");
    log.log("object %s", "format");
    EXPECT_EQ(console_text(), "async piece, line\nno line end yetobject format\n");
    pieces(log, false, "%s", "\n");
    EXPECT_EQ(console_text(), "async piece, line\nno line end yetobject format\n\n");
    log.flushLog();
    EXPECT_EQ(without_stamps(log.logEntries()),
              (std::vector<std::string>{"async piece, line", "object format", "no line end yet"}));
}

namespace {

// A fast file-driven audio device whose render call logs "block N" once
// per block of 64 frames, in two pieces, as the engine logs from the audio
// thread.
struct LoggingAudio {
    static void render(float*, unsigned long, void* user)
    {
        auto* self = static_cast<LoggingAudio*>(user);
        pieces(*self->log, false, "%s", "block ");
        pieces(*self->log, false, "%d\n", self->blocks++);
    }

    LoggingAudio(TQLog& log_, int count) : log(&log_)
    {
        platform::FileAudioSettings settings;
        settings.pace = platform::AudioPace::fast;
        settings.block_frames = 64;
        settings.seconds = count * 64 / 16000.0;
        device = std::make_unique<platform::FileAudioDevice>(settings);
    }
    // Starts the device and waits for its end: false when it does not get
    // there. The caller stops it.
    bool runs_to_end()
    {
        platform::AudioDeviceConfig config;
        std::string error;
        return device->start(config, &LoggingAudio::render, this, error) &&
               wait_until([this] { return device->finished(); }, 120);
    }

    TQLog* log;
    int blocks = 0;
    std::unique_ptr<platform::FileAudioDevice> device;
};

std::vector<std::string> numbered(const char* stem, int count)
{
    std::vector<std::string> lines;
    for (int i = 0; i < count; i++)
        lines.push_back(std::string(stem) + " " + std::to_string(i));
    return lines;
}

} // namespace

// Lines of the audio thread reach the console through the console thread,
// in their order and before any line a thread logs after them.
TEST_F(AppLog, AudioThreadLinesReachTheConsoleInOrder)
{
    TQLog log(docs);
    log.setConsole(console);
    LoggingAudio audio(log, 250);
    ASSERT_TRUE(audio.runs_to_end());
    audio.device->stop();
    log.log("after the audio");
    std::vector<std::string> expected = numbered("block", 250);
    expected.push_back("after the audio");
    EXPECT_EQ(split_lines(console_text()), expected);
    log.flushLog();
    EXPECT_EQ(without_stamps(log.logEntries()), expected);
}

namespace {

// A console pipe filled to the brim that nobody reads until read() starts
// a reader; done() closes the writing end and returns what the reader got
// after the filler.
struct FullPipe {
    FullPipe()
    {
        if (pipe(ends) != 0)
            return;
        fcntl(ends[1], F_SETFL, O_NONBLOCK);
        const std::string feeds(4096, '\n');
        for (ssize_t n; (n = write(ends[1], feeds.data(), feeds.size())) > 0;)
            filler += static_cast<size_t>(n);
        fcntl(ends[1], F_SETFL, 0);
        file = fdopen(ends[1], "w");
    }
    ~FullPipe()
    {
        if (reader.joinable())
            done();
        else if (file)
            fclose(file);
        close(ends[0]);
    }
    void read()
    {
        reader = std::thread([this] {
            char buf[4096];
            for (ssize_t n; (n = ::read(ends[0], buf, sizeof buf)) > 0;)
                shown.append(buf, static_cast<size_t>(n));
        });
    }
    std::string done()
    {
        fclose(file);
        file = nullptr;
        reader.join();
        return shown.size() >= filler ? shown.substr(filler) : "";
    }

    int ends[2] = {-1, -1};
    size_t filler = 0;
    FILE* file = nullptr;
    std::thread reader;
    std::string shown;
};

} // namespace

// A console pipe that is full and that nobody reads holds up no audio
// thread: the device renders every block while the pipe stays full, and
// once the pipe is read the lines follow in order.
TEST_F(AppLog, AFullConsolePipeHoldsUpNoAudioThread)
{
    FullPipe full;
    ASSERT_NE(full.file, nullptr);
    std::string shown;
    {
        TQLog log(docs);
        log.setConsole(full.file);
        LoggingAudio audio(log, 500);
        EXPECT_TRUE(audio.runs_to_end()) << "the audio thread stalled on the console";
        EXPECT_EQ(audio.blocks, 500);

        full.read();
        audio.device->stop();
        log.flushLog();
        log.setConsole(nullptr);
        shown = full.done();
    }
    EXPECT_EQ(split_lines(shown), numbered("block", 500));
}

namespace {

// What the log file says of a flood of lines "long <k> xxx...": how many
// reached it, how many its "lines dropped" lines count, and whether it
// holds `marker`.
struct FloodInFile {
    explicit FloodInFile(const std::string& path, const std::string& marker = "")
    {
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) {
            const std::string text = line.size() >= 26 ? line.substr(26) : "";
            if (text.rfind("long ", 0) == 0)
                arrived++;
            else if (text.rfind("log: ", 0) == 0 && text.find(" lines dropped, the log queue was full") != std::string::npos)
                counted += std::stoul(text.substr(5));
            else if (!marker.empty() && text == marker)
                marked = true;
        }
    }
    unsigned long arrived = 0;
    unsigned long counted = 0;
    bool marked = false;
};

// Long lines "long <k> xxx..." logged on an audio thread, a burst at a
// time, until the queue to the log thread has overflowed once more (an
// audio thread never waits for room); the number logged.
unsigned long flood_until_dropped(TQLog& log)
{
    const std::string filler(50 * 1000, 'x');
    const unsigned long before = log.droppedLines();
    unsigned long logged = 0;
    std::thread audio([&] {
        platform::AudioRenderScope render;
        for (int burst = 0; burst < 50 && log.droppedLines() == before; burst++)
            for (int i = 0; i < 64; i++)
                log.log("long %lu %s", logged++, filler.c_str());
    });
    audio.join();
    return logged;
}

void unechoed(TQLog& log, const char* format, ...) __attribute__((format(printf, 2, 3)));
void unechoed(TQLog& log, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    log.logWithCString(false, format, args, false);
    va_end(args);
}

} // namespace

// A console that takes no text holds up no line of the file. After the
// queue overflowed, the lines before a flush reach the file with the count
// of the lost ones (the log thread used to write the count after letting
// the flush return, and to wait for the console first, so an exit at the
// flush lost it), and so do later lines, while the console is still
// stalled. The file holds each line or counts it.
TEST_F(AppLog, AStalledConsoleHoldsUpNoLineOfTheFile)
{
    FullPipe full;
    ASSERT_NE(full.file, nullptr);
    TQLog log(docs);
    log.setConsole(full.file);
    const unsigned long flooded = flood_until_dropped(log);
    ASSERT_GT(log.droppedLines(), 0u) << "the queue never overflowed";
    const std::string path = log.currentLogFilePath();

    unechoed(log, "before the flush\n");
    // The flush returns once the console takes text again.
    std::thread flusher([&log] { log.flushLog(); });
    EXPECT_TRUE(wait_until([&] { return FloodInFile(path, "before the flush").marked; }, 30))
        << "the lines before the flush did not reach the file";
    const FloodInFile at_flush(path);
    EXPECT_EQ(at_flush.arrived + at_flush.counted, flooded) << "lines neither in the file nor counted";
    EXPECT_EQ(at_flush.counted, log.droppedLines());

    for (int i = 0; i < 200; i++)
        unechoed(log, "later %d\n", i);
    EXPECT_TRUE(wait_until([&] { return FloodInFile(path, "later 199").marked; }, 30))
        << "later lines did not reach the file";
    const std::string file = read_file(path);
    for (int i = 0; i < 200; i++)
        EXPECT_NE(file.find("] later " + std::to_string(i) + "\n"), std::string::npos) << i;
    full.read();
    flusher.join();
}

TEST(AppLogDeathTest, LastWordsBeforeAnAbortReachTheConsole)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            TQ_logf("%s", "[ruru]: last words\n");
            std::abort();
        },
        "last words");
}

TEST_F(AppLog, LongMessagesArriveWhole)
{
    TQLog log(docs);
    log.setConsole(nullptr);
    std::string big;
    for (int i = 0; i < 5000; i++)
        big += static_cast<char>('a' + i % 26);
    log.log("%s", big.c_str());
    log.log("%s", "");
    log.flushLog();
    EXPECT_EQ(without_stamps(log.logEntries()), (std::vector<std::string>{big, ""}));
}

TEST_F(AppLog, InvalidUtf8IsDropped)
{
    TQLog log(docs);
    log.setConsole(nullptr);
    log.logSync("%s", "ok \xc3\xa9 \xff\xfe bad \xe2\x82 cut \xf0\x9f\x8e\xb5 note \xed\xa0\x80 surrogate \xc0\xaf");
    EXPECT_EQ(without_stamps(log.logEntries()),
              std::vector<std::string>{"ok \xc3\xa9  bad  cut \xf0\x9f\x8e\xb5 note  surrogate "});
}

TEST_F(AppLog, StartMovesCurrentToPrevious)
{
    leave_previous_run("last run\n");
    std::ofstream(docs + "/log/previous.log") << "run before\n";
    {
        TQLog log(docs);
        log.setConsole(nullptr);
        EXPECT_EQ(read_file(log.previousLogFilePath()), "last run\n");
        EXPECT_EQ(read_file(log.currentLogFilePath()), "");
        log.log("this run");
    }
    TQLog next(docs);
    std::vector<std::string> prev = split_lines(read_file(next.previousLogFilePath()));
    EXPECT_EQ(without_stamps(prev), std::vector<std::string>{"this run"}) << "the destructor wrote what was queued";
}

TEST_F(AppLog, FlushWaitsForEverythingQueuedBefore)
{
    TQLog log(docs);
    log.setConsole(nullptr);
    log_numbered_lines(log, 2000);
    std::vector<std::string> lines = without_stamps(split_lines(read_file(log.currentLogFilePath())));
    ASSERT_EQ(lines.size(), 2000u + log.droppedLines());
    EXPECT_EQ(log.droppedLines(), 0u);
    for (int i = 0; i < 2000; i++)
        EXPECT_EQ(lines[i], "line " + std::to_string(i));
}

// Threads logging in pieces at once each get their own whole lines.
TEST_F(AppLog, ConcurrentPiecesStayInTheirLines)
{
    TQLog log(docs);
    log.setConsole(nullptr);
    constexpr int kThreads = 4, kLines = 500;
    on_threads(kThreads, [&log](int t) {
        for (int i = 0; i < kLines; i++) {
            pieces(log, false, "thread %d ", t);
            pieces(log, false, "line %d", i);
            pieces(log, i % 2 == 0, "%s", "\n");
        }
    });
    log.flushLog();
    std::vector<std::string> lines = without_stamps(log.logEntries());
    EXPECT_EQ(lines.size(), size_t(kThreads * kLines));
    std::vector<int> next(kThreads, 0);
    std::set<std::string> seen;
    for (const std::string& line : lines) {
        int t = -1, i = -1;
        ASSERT_EQ(sscanf(line.c_str(), "thread %d line %d", &t, &i), 2) << line;
        ASSERT_EQ(line, "thread " + std::to_string(t) + " line " + std::to_string(i));
        EXPECT_TRUE(seen.insert(line).second) << line;
    }
}

// The list is a window of the most recent lines, bounded by lines and by
// bytes; the file keeps them all.
TEST_F(AppLog, TheListKeepsABoundedWindowOfRecentLines)
{
    {
        TQLog log(docs);
        log.setConsole(nullptr);
        log_numbered_lines(log, 6000);
        std::vector<std::string> lines = without_stamps(log.logEntries());
        ASSERT_EQ(lines.size(), 5000u);
        EXPECT_EQ(lines.front(), "line 1000");
        EXPECT_EQ(lines.back(), "line 5999");
        EXPECT_EQ(split_lines(read_file(log.currentLogFilePath())).size(), 6000u);
    }
    std::string dir = fresh_test_dir("window.bytes");
    TQLog log(dir);
    log.setConsole(nullptr);
    const std::string text(10000, 'b');
    for (int i = 0; i < 300; i++)
        log.log("%03d %s", i, text.c_str());
    log.flushLog();
    std::vector<std::string> lines = log.logEntries();
    size_t bytes = 0;
    for (const std::string& line : lines)
        bytes += line.size();
    EXPECT_LE(bytes, size_t(1) << 20);
    EXPECT_GT(bytes, (size_t(1) << 20) - 10100);
    EXPECT_EQ(without_stamps({lines.back()}).front().substr(0, 4), "299 ");
}

// A console that is a closed pipe (its reader went away) ends neither the
// process nor the log: SIGPIPE keeps its default here, and the lines go on
// to the list and the file.
TEST_F(AppLog, AClosedConsolePipeEndsNeitherTheProcessNorTheLog)
{
    ASSERT_EQ(signal(SIGPIPE, SIG_DFL), SIG_DFL) << "the test needs the default, fatal disposition";
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    FILE* closed = fdopen(ends[1], "w");
    ASSERT_NE(closed, nullptr);
    {
        TQLog log(docs);
        log.setConsole(closed);
        for (bool sync : {false, true}) {
            for (int i = 0; i < 3; i++)
                pieces(log, sync, "%s %d\n", sync ? "sync" : "async", i);
            log.flushLog();
        }
        log.log("object format");
        log.flushLog();
        const std::vector<std::string> expected = {"async 0", "async 1", "async 2", "sync 0",
                                                   "sync 1",  "sync 2",  "object format"};
        EXPECT_EQ(without_stamps(log.logEntries()), expected);
        EXPECT_EQ(without_stamps(split_lines(read_file(log.currentLogFilePath()))), expected);
    }
    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE)) << "no broken-pipe signal is left waiting";
    fclose(closed);
}

// `threads` callers each log `lines` lines as fast as they can, far faster
// than the file takes them: they wait for room, and every line reaches the
// file.
namespace {
void expect_flood_loses_none(const std::string& docs, int threads, int lines)
{
    TQLog log(docs);
    log.setConsole(nullptr);
    on_threads(threads, [&log, lines](int t) {
        for (int i = 0; i < lines; i++)
            pieces(log, false, "thread %d line %d\n", t, i);
    });
    log.flushLog();
    EXPECT_EQ(log.droppedLines(), 0u);
    EXPECT_EQ(split_lines(read_file(log.currentLogFilePath())).size(), size_t(threads) * size_t(lines));
}
} // namespace

TEST_F(AppLog, AFloodOfLinesLosesNone) { expect_flood_loses_none(docs, 4, 50000); }

// More callers than cores, each waking the log thread every few
// microseconds while it waits for room: the log thread still gets to the
// queue (it used to spend itself letting go of their wakes while the queue
// stayed full, and lines were dropped after five seconds).
TEST_F(AppLog, ManyCallersWaitingForRoomLoseNone)
{
    expect_flood_loses_none(docs, 4 * static_cast<int>(std::max(2u, std::thread::hardware_concurrency())), 5000);
}

TEST_F(AppLog, DirectoryProblemsGoToTheConsole)
{
    std::ofstream(docs + "/log") << "a file where the folder should be";
    TQLog log(docs);
    log.setConsole(console);
    EXPECT_EQ(log.logDirectory(), "");
    log.logSync("still listed");
    EXPECT_EQ(without_stamps(log.logEntries()), std::vector<std::string>{"still listed"});
    EXPECT_NE(console_text().find("error: preexisting file at log directory path not a directory (" + docs + "/log)"),
              std::string::npos);
}

TEST_F(AppLog, DirectoriesAreCreatedOnDemand)
{
    TQLog log(docs);
    log.setConsole(console);
    EXPECT_EQ(log.logDirectory(), docs + "/log");
    EXPECT_EQ(log.savedLogDirectory(), docs + "/log/saved");
    EXPECT_TRUE(fs::is_directory(docs + "/log/saved"));
    EXPECT_EQ(log.savedLogDirectory(), docs + "/log/saved");
    // Making them is what a first run does: the console hears nothing of it.
    EXPECT_EQ(console_text(), "");
}

namespace {

// Saved logs named old<i>.log, i = 0 the oldest.
void make_saved_logs(const std::string& saved, int count)
{
    fs::create_directories(saved);
    auto now = fs::file_time_type::clock::now();
    for (int i = 0; i < count; i++) {
        std::string path = saved + "/old" + std::to_string(i) + ".log";
        std::ofstream(path) << i;
        fs::last_write_time(path, now - std::chrono::hours(100 - i));
    }
}

std::set<std::string> names_in(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

} // namespace

TEST_F(AppLog, SavePreviousLogKeepsFive)
{
    leave_previous_run("previous text\n");
    TQLog log(docs);
    log.setConsole(nullptr);
    std::string saved = docs + "/log/saved";
    make_saved_logs(saved, 7);
    log.savePreviousLog(nullptr);
    log.flushLog();
    std::set<std::string> names = names_in(saved);
    ASSERT_EQ(names.size(), 5u);
    for (const char* kept : {"old3.log", "old4.log", "old5.log", "old6.log"})
        EXPECT_TRUE(names.count(kept)) << kept;
    std::string copy;
    for (const std::string& n : names)
        if (n.rfind("saved_", 0) == 0)
            copy = n;
    EXPECT_TRUE(std::regex_match(copy, std::regex(R"(saved_\d{4}-\d{2}-\d{2}-\d{2}-\d{2}-\d{2}-\d{3}\.log)"))) << copy;
    EXPECT_EQ(read_file(saved + "/" + copy), "previous text\n");

    std::vector<std::string> lines = without_stamps(log.logEntries());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "purging old log file '" + saved + "/old0.log'");
    EXPECT_EQ(lines[2], "purging old log file '" + saved + "/old2.log'");
    EXPECT_EQ(lines[3], "saving previous log to '" + saved + "/" + copy + "'");
}

TEST_F(AppLog, SavePreviousLogWithHeader)
{
    leave_previous_run("body\n");
    TQLog log(docs);
    log.setConsole(nullptr);
    log.savePreviousLog("*** header ***\n");
    std::set<std::string> names = names_in(docs + "/log/saved");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(read_file(docs + "/log/saved/" + *names.begin()), "*** header ***\nbody\n");
}

TEST_F(AppLog, SavePreviousLogWithoutPreviousDoesNothing)
{
    TQLog log(docs);
    log.setConsole(nullptr);
    log.savePreviousLog(nullptr);
    log.flushLog();
    EXPECT_TRUE(log.logEntries().empty());
    EXPECT_FALSE(fs::exists(docs + "/log/saved"));
}

// An old entry that cannot be deleted is reported once and skipped; the
// pruning still ends.
TEST_F(AppLog, SavePreviousLogSurvivesAnUndeletableEntry)
{
    leave_previous_run("x\n");
    TQLog log(docs);
    log.setConsole(nullptr);
    std::string saved = docs + "/log/saved";
    make_saved_logs(saved, 5);
    // The oldest entry is a folder with content: removing it fails.
    fs::create_directories(saved + "/stuck");
    std::ofstream(saved + "/stuck/inner") << 1;
    fs::last_write_time(saved + "/stuck", fs::file_time_type::clock::now() - std::chrono::hours(1000));
    log.savePreviousLog(nullptr);
    log.flushLog();
    std::set<std::string> names = names_in(saved);
    EXPECT_TRUE(names.count("stuck"));
    EXPECT_EQ(names.size(), 5u) << "the stuck entry, three old logs and the new copy";
    int errors = 0;
    for (const std::string& line : without_stamps(log.logEntries()))
        errors += line.rfind("error: unable to purge old log file '" + saved + "/stuck' (", 0) == 0;
    EXPECT_EQ(errors, 1);
}

TEST_F(AppLog, PurgeSavedLogs)
{
    TQLog log(docs);
    log.setConsole(nullptr);
    make_saved_logs(docs + "/log/saved", 3);
    log.purgeSavedLogs();
    log.flushLog();
    EXPECT_TRUE(names_in(docs + "/log/saved").empty());
    EXPECT_EQ(log.logEntries().size(), 3u);
}

TEST_F(AppLog, SaveDataCreatesFoldersAndReplacesWhole)
{
    TQLog log(docs);
    log.setConsole(nullptr);
    EXPECT_TRUE(log.saveString("first version", "lists/deep/songs.plist"));
    EXPECT_TRUE(log.saveData("v2", 2, "lists/deep/songs.plist"));
    EXPECT_EQ(read_file(docs + "/lists/deep/songs.plist"), "v2");
    EXPECT_EQ(names_in(docs + "/lists/deep"), std::set<std::string>{"songs.plist"}) << "no temporary left";
}

TEST_F(AppLog, SaveDataNamesStayInsideTheDocumentsFolder)
{
    TQLog log(docs);
    log.setConsole(nullptr);
    // A song's relative path ("/songs/song5.txt") and any absolute name are
    // taken inside the folder.
    const std::string outside = docs + ".outside";
    fs::remove_all(outside);
    fs::create_directories(outside);
    EXPECT_TRUE(log.saveString("song", "/songs/song5.txt"));
    EXPECT_EQ(read_file(docs + "/songs/song5.txt"), "song");
    EXPECT_TRUE(log.saveString("x", outside + "/absolute.txt"));
    EXPECT_EQ(read_file(docs + outside + "/absolute.txt"), "x");
    EXPECT_FALSE(fs::exists(outside + "/absolute.txt"));
    for (const char* escaping : {"../escaped.txt", "lists/../../escaped.txt", "..", "", "lists/"})
        EXPECT_FALSE(log.saveString("x", escaping)) << escaping;
    EXPECT_FALSE(fs::exists(fs::path(docs).parent_path() / "escaped.txt"));
}
