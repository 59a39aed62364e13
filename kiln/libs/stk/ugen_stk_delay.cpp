// The delay lines of the module "stk": circular buffers read behind the
// write position, whole, linearly or all-pass interpolated. Buffers are
// allocated without exceptions: a line that cannot grow keeps its old one.
#include "ugen_stk_delay.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "ugen_stk_common.h"

namespace rr_stk {

namespace {

// A zeroed buffer of `length` samples, or null.
std::unique_ptr<float[]> zeroed(long length)
{
    // The trailing parentheses zero the samples; without them a new line would play whatever the
    // memory held.
    return std::unique_ptr<float[]>(length > 0 ? new (std::nothrow) float[static_cast<size_t>(length)]() : nullptr);
}

void complain(const char* cls, float value, bool whole, const char* what)
{
    if (whole) warnf(cls, "setDelay(%ld) %s", static_cast<long>(value), what);
    else warnf(cls, "setDelay(%g) %s", static_cast<double>(value), what);
}

} // namespace

// The rate loses its fraction before the multiplication: 44100 gives 2646000 samples.
long Delay::longest() { return static_cast<long>(g_srate) * 60; }

Delay::Delay(float delay, long max_delay)
{
    // One sample more than the maximum delay, because tick writes before it reads: a delay of
    // max_delay needs that many older samples besides the new one.
    m_length = max_delay + 1;
    m_inputs = zeroed(m_length);
    if (!m_inputs) {
        // Falls back to a single sample, so the maximum delay becomes 0. If even that fails,
        // m_inputs stays null and tick returns 0.
        m_length = 1;
        m_inputs = zeroed(1);
    }
    // The constructor's delay is placed without the class's own rounding
    // rules applying twice; subclasses place theirs again.
    Delay::place(held(delay) < 0 ? 0.0f : std::fmin(held(delay), static_cast<float>(m_length - 1)));
}

// Silences the line but keeps its delay and both positions.
void Delay::clear()
{
    if (m_inputs)
        for (long i = 0; i < m_length; i++) m_inputs[i] = 0.0f;
    m_last = 0.0f;
    cleared();
}

void Delay::place(float delay)
{
    m_delay = delay;
    // Counts back from the next write position and wraps. With 5 samples, m_in 1 and delay 3, -2
    // becomes 3, the slot written three ticks before the coming write.
    long out = m_in - static_cast<long>(delay);
    while (out < 0) out += m_length;
    m_out = out;
}

void Delay::setDelay(float delay)
{
    // Probes the class's rounding: Delay turns 0.5 into 0, DelayL keeps it. This picks the number
    // format of the messages.
    const bool whole = held(0.5f) == 0.0f;
    if (delay != delay) delay = 0.0f; // not a number: no delay
    // The range is checked before held converts to long, since converting a float that long cannot
    // hold is undefined.
    if (delay > static_cast<float>(m_length - 1)) {
        complain(name(), delay, whole, "too big!");
        place(static_cast<float>(m_length - 1));
    } else if (delay < 0.0f) {
        complain(name(), delay, whole, "less than zero!");
        place(0.0f);
    } else {
        place(held(delay));
    }
}

bool Delay::resize(long max_delay)
{
    const float keep = held(0.5f) == 0.0f ? static_cast<float>(static_cast<long>(m_delay + 0.5f)) : m_delay;
    // The new buffer is obtained before any member changes, so a failure leaves the line playing
    // as before.
    std::unique_ptr<float[]> fresh = zeroed(max_delay + 1);
    if (!fresh) return false;
    m_inputs = std::move(fresh);
    m_length = max_delay + 1;
    m_last = 0.0f;
    m_in = 0;
    cleared();
    // Needs the new m_length for its limit and m_in at 0 for its read position. A delay of 100 on
    // a line resized to 50 is cut to 50, with the message.
    setDelay(keep);
    cleared();
    return true;
}

float Delay::tick(float in)
{
    if (!m_inputs) return 0.0f;
    // Writing first lets a delay of 0 return the sample just given.
    m_inputs[m_in++] = in;
    if (m_in == m_length) m_in = 0;
    m_last = m_inputs[m_out++];
    if (m_out >= m_length) m_out = 0;
    return m_last;
}

// --- DelayL -----------------------------------------------------------------------------

DelayL::DelayL(float delay, long max_delay) : Delay(0.0f, max_delay) { setDelay(delay); }

void DelayL::place(float delay)
{
    m_delay = delay;
    // With 5 samples, m_in 1 and delay 2.25, the pointer is -1.25, wrapped to 3.75: m_out is 3 and
    // m_alpha 0.75.
    double pointer = static_cast<double>(m_in) - delay;
    while (pointer < 0) pointer += static_cast<double>(m_length);
    m_out = static_cast<long>(pointer);
    if (m_out >= m_length) m_out = 0;
    m_alpha = static_cast<float>(pointer - static_cast<double>(m_out));
}

float DelayL::tick(float in)
{
    if (!m_inputs) return 0.0f;
    m_inputs[m_in++] = in;
    if (m_in == m_length) m_in = 0;
    // The neighbour is the newer sample. For a delay below 1 it is the one just written, so the
    // write has to come first.
    const long next = m_out + 1 < m_length ? m_out + 1 : 0;
    m_last = m_inputs[m_out] * (1.0f - m_alpha) + m_inputs[next] * m_alpha;
    if (++m_out >= m_length) m_out = 0;
    return m_last;
}

// --- DelayA -----------------------------------------------------------------------------

DelayA::DelayA(float delay, long max_delay) : Delay(0.0f, max_delay)
{
    // The base constructor could only run Delay's own place, so the coefficient is first computed
    // here.
    setDelay(delay);
    m_ap_input = 0.0f;
}

// The all-pass reads best with its fraction between 0.5 and 1.5.
void DelayA::place(float delay)
{
    m_delay = delay;
    // With 5 samples, m_in 1 and delay 2.25, the pointer wraps to 4.75 and alpha is 0.25. That is
    // too small, so m_out moves from 4 to 0 and alpha becomes 1.25: one whole sample plus 1.25 is
    // again 2.25.
    double pointer = static_cast<double>(m_in) - delay + 1.0;
    while (pointer < 0) pointer += static_cast<double>(m_length);
    m_out = static_cast<long>(pointer);
    if (m_out >= m_length) m_out = 0;
    double alpha = 1.0 + static_cast<double>(m_out) - pointer;
    if (alpha < 0.5) {
        if (++m_out >= m_length) m_out -= m_length;
        alpha += 1.0;
    }
    m_coeff = static_cast<float>((1.0 - alpha) / (1.0 + alpha));
}

void DelayA::setDelay(float delay)
{
    if (delay != delay) delay = 0.5f;
    if (delay > static_cast<float>(m_length - 1)) {
        complain(name(), delay, false, "too big!");
        place(static_cast<float>(m_length - 1));
    } else if (delay < 0.5f) {
        // At 0.5 the filter reads the sample just written. Anything shorter would push m_out one
        // slot further, onto the oldest sample.
        complain(name(), delay, false, "less than 0.5 not possible!");
        place(0.5f);
    } else {
        place(delay);
    }
}

float DelayA::tick(float in)
{
    if (!m_inputs) return 0.0f;
    m_inputs[m_in++] = in;
    if (m_in == m_length) m_in = 0;
    // First-order all-pass: the previous output, the previous input and the current delayed
    // sample. m_ap_input must be replaced only after this. With alpha from 0.5 to 1.5 the
    // coefficient lies between 1/3 and -0.2, so the feedback dies away.
    m_last = -m_coeff * m_last + m_ap_input + m_coeff * m_inputs[m_out];
    m_ap_input = m_inputs[m_out++];
    if (m_out >= m_length) m_out = 0;
    return m_last;
}

} // namespace rr_stk
