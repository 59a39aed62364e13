// The delay lines of the module "stk": whole-sample, all-pass interpolated
// and linearly interpolated, each over a circular buffer of L samples
// (maximum delay L - 1) that `resize` replaces.
#pragma once

#include <memory>

namespace rr_stk {

class Delay {
public:
    // A line of `max_delay` + 1 samples, all 0, at `delay`. A line that
    // cannot be allocated holds one sample.
    Delay(float delay, long max_delay);
    virtual ~Delay() = default;

    virtual float tick(float in);
    // Clamps to 0..L-1 with the class's message; Delay rounds down to whole
    // samples (its binding rounds to the nearest first).
    virtual void setDelay(float delay);
    // Gives the line `max_delay` + 1 samples of silence and sets the delay
    // again (clamped to the new maximum). False, keeping the old line, when
    // the memory cannot be had.
    bool resize(long max_delay);
    void clear();

    float delay() const { return m_delay; }
    long max_delay() const { return m_length - 1; }
    float last() const { return m_last; }

    // The largest line: 60 seconds at the module's rate.
    static long longest();

protected:
    virtual const char* name() const { return "Delay"; }
    // Rounds a delay that the line keeps; whole samples for Delay.
    virtual float held(float delay) const { return static_cast<float>(static_cast<long>(delay)); }
    virtual void place(float delay);
    virtual void cleared() {}

    std::unique_ptr<float[]> m_inputs;
    long m_length = 1;
    long m_in = 0;
    long m_out = 0;
    float m_delay = 0.0f;
    float m_last = 0.0f;
};

class DelayL : public Delay {
public:
    DelayL(float delay, long max_delay);
    float tick(float in) override;

protected:
    const char* name() const override { return "DelayL"; }
    float held(float delay) const override { return delay; }
    void place(float delay) override;

    float m_alpha = 0.0f;
};

class DelayA : public Delay {
public:
    DelayA(float delay, long max_delay);
    float tick(float in) override;
    void setDelay(float delay) override;

protected:
    const char* name() const override { return "DelayA"; }
    float held(float delay) const override { return delay; }
    void place(float delay) override;
    void cleared() override { m_ap_input = 0.0f; }

    float m_coeff = 0.0f;
    float m_ap_input = 0.0f;
};

} // namespace rr_stk
