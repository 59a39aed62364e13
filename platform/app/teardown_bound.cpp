// The watch over a run's teardown: a thread of its own that waits for each
// step to be followed by the next, and ends the process when one stalls.
#include "teardown_bound.h"

#include "exit_removals.h"

#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace teardown_bound {

namespace {

using Clock = std::chrono::steady_clock;

// Made once and never destroyed: the watch goes on through the exit
// handlers and static destructors, which are steps too.
struct Watch {
    std::mutex mutex;
    std::condition_variable changed;
    std::string step;
    Clock::time_point deadline;
    std::function<int()> status;
    std::function<void(const std::string&)> say;
    double stepSeconds = kStepSeconds;
};

Watch* g_watch = nullptr;
std::mutex g_beginMutex;

void writeToStandardError(const std::string& line)
{
    const std::string text = line + "\n";
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

// Says the line through `say`, or straight to standard error when `say`
// (the log, perhaps held up by the same stall) takes more than a second.
void sayBounded(const std::function<void(const std::string&)>& say, const std::string& line)
{
    struct Said {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };
    auto said = std::make_shared<Said>();
    std::thread([said, say, line] {
        say(line);
        std::lock_guard lock(said->mutex);
        said->done = true;
        said->changed.notify_all();
    }).detach();
    std::unique_lock lock(said->mutex);
    if (!said->changed.wait_for(lock, std::chrono::seconds(1), [&] { return said->done; }))
        writeToStandardError(line);
}

[[noreturn]] void giveUp(Watch& watch, const std::string& step)
{
    char seconds[16];
    std::snprintf(seconds, sizeof seconds, "%g", watch.stepSeconds);
    const std::string line = "the quit did not finish " + step + " within " + seconds +
                             " s (everything was saved before it): ending without it";
    if (watch.say)
        sayBounded(watch.say, line);
    else
        writeToStandardError(line);
    platform::exit_removals().remove_all();
    ::_exit(watch.status ? watch.status() : 1);
}

void watchSteps(Watch& watch)
{
    std::unique_lock lock(watch.mutex);
    for (;;) {
        const Clock::time_point deadline = watch.deadline;
        if (Clock::now() >= deadline) {
            const std::string step = watch.step;
            lock.unlock();
            giveUp(watch, step);
        }
        watch.changed.wait_until(lock, deadline);
    }
}

Clock::time_point stepDeadline(double seconds)
{
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

} // namespace

void begin(const std::string& step, std::function<int()> status, std::function<void(const std::string&)> say,
           double stepSeconds)
{
    {
        std::lock_guard begun(g_beginMutex);
        if (!g_watch) {
            auto* watch = new Watch;
            watch->step = step;
            watch->stepSeconds = stepSeconds;
            watch->deadline = stepDeadline(stepSeconds);
            watch->status = std::move(status);
            watch->say = std::move(say);
            g_watch = watch;
            std::thread([watch] { watchSteps(*watch); }).detach();
            return;
        }
    }
    teardown_bound::step(step);
}

void step(const std::string& what)
{
    Watch* watch;
    {
        std::lock_guard begun(g_beginMutex);
        watch = g_watch;
    }
    if (!watch)
        return;
    std::lock_guard lock(watch->mutex);
    watch->step = what;
    watch->deadline = stepDeadline(watch->stepSeconds);
    watch->changed.notify_all();
}

} // namespace teardown_bound
