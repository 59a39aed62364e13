// The run loop of a thread: timers (one-shot and repeating), calls posted
// from any thread, and waiting for whichever comes first. The main thread's
// loop drives the frame timer, the interface's animations and every callback
// that other threads hand to the main thread.
#pragma once

#include "clock.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

class RunLoop {
public:
    using Callback = std::function<void()>;
    using TimerId = uint64_t; // 0 is never a timer

    // The loop belongs to the constructing thread until bindToCurrentThread.
    explicit RunLoop(Clock& clock = steadyClock());
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    Clock& clock() const { return m_clock; }
    double now() const { return m_clock.now(); }
    void bindToCurrentThread();
    bool isLoopThread() const;

    // A timer first fires `interval` seconds from now. A repeating timer then
    // fires every interval; after a stall it fires once and resumes on its
    // grid, never catching up the missed ticks. Timers due at the same time
    // fire in the order they were scheduled. Callable from any thread.
    TimerId scheduleTimer(double interval, bool repeats, Callback callback);
    TimerId afterDelay(double delay, Callback callback) { return scheduleTimer(delay, false, std::move(callback)); }
    // Stops a timer for good; harmless for an unknown or finished one, and
    // allowed from the timer's own callback.
    void invalidate(TimerId id);
    bool isValid(TimerId id) const;
    size_t timerCount() const;
    size_t postCount() const; // calls queued and not yet run

    // Queues a call to run on the loop; calls from one thread run in the
    // order they were posted. Callable from any thread.
    void post(Callback callback);
    // Posts and waits until the call has run; true when it ran. On the
    // loop's own thread the call runs at once (waiting for itself would never
    // end). A closed loop, or one closed while the call waits, ends the wait
    // with false and the call unrun: the caller gives up its work.
    bool postAndWait(const Callback& callback);

    // Runs the posted calls and the timers due now; neither waits nor moves the clock.
    void runPending();
    // Runs until the deadline or stop(): waits for the next timer or post, or,
    // on a manual clock, jumps the clock from one timer to the next.
    void runUntil(double deadline);
    void runFor(double seconds) { runUntil(now() + seconds); }
    void run();
    // Makes the current (or next) run return; callable from any thread.
    void stop();
    // For good: drops queued calls, refuses new ones, releases whoever waits
    // in postAndWait, and ends any run. A run's owner closes its loop when
    // the run is over, so no other thread waits on a loop nobody runs.
    void close();
    bool isClosed() const { return m_closed; }

    // The main thread's loop; setMain replaces it (tests, headless host),
    // null restores the default one on the system clock.
    static RunLoop& main();
    static void setMain(RunLoop* loop);

private:
    struct Timer {
        TimerId id;
        double interval;
        bool repeats;
        Callback callback;
    };
    using TimerKey = std::pair<double, uint64_t>; // fire time, scheduling order

    bool runPosts();
    bool fireDueTimers();
    void insertTimer(double fireTime, Timer timer);
    double nextFireTime() const;

    Clock& m_clock;
    std::thread::id m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Callback> m_posts;
    std::map<TimerKey, Timer> m_timers;
    std::unordered_map<TimerId, TimerKey> m_timerKeys;
    uint64_t m_nextSeq = 1;
    TimerId m_nextId = 1;
    TimerId m_firing = 0;
    bool m_firingInvalidated = false;
    bool m_stopRequested = false;
    std::atomic<bool> m_closed{false};
    std::condition_variable m_doneWaiting;
    int m_waiters = 0; // threads inside postAndWait; the destructor lets them leave first
};
