// The run loop: ordered timers, cross-thread posts and the wait between them.
#include "run_loop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>

namespace {

constexpr double kMinRepeatInterval = 0.0001;
// The longest a loop sleeps before it looks again at its posts, timers and
// stop: every change wakes it at once, and a wake-up lost below us (a clock
// that jumps, a library that swallows a signal) costs no more than this.
constexpr double kLongestSleep = 1.0;

RunLoop* g_mainOverride = nullptr;

} // namespace

RunLoop::RunLoop(Clock& clock) : m_clock(clock), m_thread(std::this_thread::get_id()) {}

RunLoop::~RunLoop()
{
    close();
    // A released waiter still takes the lock on its way out.
    std::unique_lock lock(m_mutex);
    while (m_waiters != 0)
        m_doneWaiting.wait_for(lock, std::chrono::duration<double>(kLongestSleep));
}

void RunLoop::close()
{
    std::deque<Callback> dropped; // destroyed outside the lock
    std::lock_guard lock(m_mutex);
    m_closed = true;
    dropped.swap(m_posts);
    m_doneWaiting.notify_all();
    m_wake.notify_all();
}

void RunLoop::bindToCurrentThread()
{
    std::lock_guard lock(m_mutex);
    m_thread = std::this_thread::get_id();
}

bool RunLoop::isLoopThread() const
{
    std::lock_guard lock(m_mutex);
    return m_thread == std::this_thread::get_id();
}

RunLoop::TimerId RunLoop::scheduleTimer(double interval, bool repeats, Callback callback)
{
    if (!(interval >= 0))
        interval = 0;
    if (repeats)
        interval = std::max(interval, kMinRepeatInterval);
    std::lock_guard lock(m_mutex);
    TimerId id = m_nextId++;
    insertTimer(m_clock.now() + interval, Timer{id, interval, repeats, std::move(callback)});
    m_wake.notify_all();
    return id;
}

void RunLoop::insertTimer(double fireTime, Timer timer)
{
    TimerKey key{fireTime, m_nextSeq++};
    m_timerKeys[timer.id] = key;
    m_timers.emplace(key, std::move(timer));
}

void RunLoop::invalidate(TimerId id)
{
    Callback doomed; // destroyed outside the lock
    std::lock_guard lock(m_mutex);
    if (id == m_firing)
        m_firingInvalidated = true;
    auto found = m_timerKeys.find(id);
    if (found == m_timerKeys.end())
        return;
    auto timer = m_timers.find(found->second);
    doomed = std::move(timer->second.callback);
    m_timers.erase(timer);
    m_timerKeys.erase(found);
}

bool RunLoop::isValid(TimerId id) const
{
    std::lock_guard lock(m_mutex);
    return m_timerKeys.count(id) || (id == m_firing && !m_firingInvalidated);
}

size_t RunLoop::timerCount() const
{
    std::lock_guard lock(m_mutex);
    return m_timers.size();
}

size_t RunLoop::postCount() const
{
    std::lock_guard lock(m_mutex);
    return m_posts.size();
}

void RunLoop::post(Callback callback)
{
    std::lock_guard lock(m_mutex);
    if (m_closed)
        return; // the call is destroyed here, unrun
    m_posts.push_back(std::move(callback));
    m_wake.notify_all();
}

bool RunLoop::postAndWait(const Callback& callback)
{
    if (isLoopThread()) {
        callback();
        return true;
    }
    // Shared with the posted call, which a closing loop may drop (or run
    // later, unrun) after this wait has given up.
    enum class Stage { queued, running, done };
    auto stage = std::make_shared<Stage>(Stage::queued);
    std::unique_lock lock(m_mutex);
    if (m_closed)
        return false;
    m_posts.push_back([this, &callback, stage] {
        {
            std::lock_guard inner(m_mutex);
            if (m_closed)
                return; // the waiter has left: its call is gone with it
            *stage = Stage::running;
        }
        callback();
        std::lock_guard inner(m_mutex);
        *stage = Stage::done;
        m_doneWaiting.notify_all();
    });
    ++m_waiters;
    m_wake.notify_all();
    // A call already running is waited for: it uses the caller's state.
    while (!(*stage == Stage::done || (m_closed && *stage == Stage::queued)))
        m_doneWaiting.wait_for(lock, std::chrono::duration<double>(kLongestSleep));
    --m_waiters;
    m_doneWaiting.notify_all();
    return *stage == Stage::done;
}

bool RunLoop::runPosts()
{
    std::deque<Callback> batch;
    {
        std::lock_guard lock(m_mutex);
        batch.swap(m_posts);
    }
    for (auto& call : batch) {
        if (m_closed)
            break; // closed by an earlier call: the rest is dropped
        call();
    }
    return !batch.empty();
}

bool RunLoop::fireDueTimers()
{
    const double now = m_clock.now();
    uint64_t seqLimit;
    {
        std::lock_guard lock(m_mutex);
        seqLimit = m_nextSeq; // timers scheduled while firing wait for the next pass
    }
    bool fired = false;
    for (;;) {
        Timer timer;
        double fireTime;
        {
            std::lock_guard lock(m_mutex);
            auto first = std::find_if(m_timers.begin(), m_timers.end(), [&](const auto& entry) {
                return entry.first.first > now || entry.first.second < seqLimit;
            });
            if (first == m_timers.end() || first->first.first > now)
                break;
            fireTime = first->first.first;
            timer = std::move(first->second);
            m_timerKeys.erase(timer.id);
            m_timers.erase(first);
            m_firing = timer.id;
            m_firingInvalidated = false;
        }
        timer.callback();
        fired = true;
        std::lock_guard lock(m_mutex);
        m_firing = 0;
        if (timer.repeats && !m_firingInvalidated) {
            // Next tick on the timer's own grid strictly after now: a stalled
            // timer fires once, not once per missed tick.
            double missed = std::floor((now - fireTime) / timer.interval) + 1;
            double next = fireTime + missed * timer.interval;
            if (next <= now)
                next += timer.interval;
            insertTimer(next, std::move(timer));
        }
    }
    return fired;
}

double RunLoop::nextFireTime() const
{
    std::lock_guard lock(m_mutex);
    return m_timers.empty() ? std::numeric_limits<double>::infinity() : m_timers.begin()->first.first;
}

void RunLoop::runPending()
{
    runPosts();
    fireDueTimers();
    runPosts();
}

void RunLoop::runUntil(double deadline)
{
    for (;;) {
        runPending();
        std::unique_lock lock(m_mutex);
        if (m_stopRequested || m_closed)
            break;
        const double now = m_clock.now();
        if (now >= deadline)
            break;
        if (!m_posts.empty())
            continue;
        double next = m_timers.empty() ? std::numeric_limits<double>::infinity() : m_timers.begin()->first.first;
        next = std::min(next, deadline);
        if (m_clock.isManual() && next != std::numeric_limits<double>::infinity()) {
            lock.unlock();
            m_clock.advanceTo(next);
            continue;
        }
        if (next <= now)
            continue;
        const double wait = std::min(next - now, kLongestSleep);
        m_wake.wait_for(lock, std::chrono::duration<double>(wait));
    }
    std::lock_guard lock(m_mutex);
    m_stopRequested = false;
}

void RunLoop::run()
{
    runUntil(std::numeric_limits<double>::infinity());
}

void RunLoop::stop()
{
    std::lock_guard lock(m_mutex);
    m_stopRequested = true;
    m_wake.notify_all();
}

RunLoop& RunLoop::main()
{
    if (g_mainOverride)
        return *g_mainOverride;
    static RunLoop defaultMain;
    return defaultMain;
}

void RunLoop::setMain(RunLoop* loop)
{
    g_mainOverride = loop;
}
