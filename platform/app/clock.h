// Clocks for the run loop: the monotonic system clock, and a manual clock
// that tests and headless runs step exactly.
#pragma once

#include <atomic>

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since an arbitrary origin; never goes back.
    virtual double now() const = 0;
    // A manual clock does not move while the loop waits; the loop then jumps
    // it to the next deadline instead of sleeping.
    virtual bool isManual() const { return false; }
    virtual void advanceTo(double) {}
};

class SteadyClock final : public Clock {
public:
    double now() const override;
};

// Starts at 0 (or the given time); moves only when told to. Readable from any thread.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 0.0) : m_now(start) {}
    double now() const override { return m_now.load(std::memory_order_acquire); }
    bool isManual() const override { return true; }
    void advanceTo(double t) override
    {
        if (t > now())
            m_now.store(t, std::memory_order_release);
    }
    void advance(double seconds) { advanceTo(now() + seconds); }

private:
    std::atomic<double> m_now;
};

// The process's system clock, shared by every loop that is given no other.
Clock& steadyClock();
