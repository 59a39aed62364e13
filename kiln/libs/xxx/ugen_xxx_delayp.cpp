// DelayP's state: the delay line whose write head glides to a new delay
// over a window, spreading each input over the cells it passed.
#include "ugen_xxx_delayp.h"
#include "ruru_errmsg.h"

#include <cmath>
#include <cstdio>
#include <new>

namespace {

float* new_cleared(t_RRINT length) { return length > 0 ? new (std::nothrow) float[length]() : nullptr; }

} // namespace

DelayP_Data::DelayP_Data(t_RRINT length_) : buffer(new_cleared(length_)), length(buffer ? length_ : 0) {}

DelayP_Data::~DelayP_Data() { delete[] buffer; }

t_RRINT DelayP_Data::cell(int64_t i) const
{
    const int64_t r = i % length;
    return static_cast<t_RRINT>(r < 0 ? r + length : r);
}

bool DelayP_Data::tick(SAMPLE in, double now, SAMPLE* out)
{
    if (!buffer) return false;
    if (now >= ramp_end || window == 0) delay = target;
    else delay = start + (target - start) * (1 + (now - ramp_end) / window);

    // Spread the input over the cells the write head passed since the
    // previous sample; a head that jumped 25 cells or more writes nothing.
    const double cur = position + delay;
    const double prev = position - 1 + last_delay;
    const double d = cur - prev;
    const double stretch = std::fabs(d) - 1;
    if (stretch < 24) {
        const double g = stretch > 0 ? std::exp(-0.69 * stretch) : 1.0;
        const auto lo = static_cast<int64_t>(std::floor(d >= 0 ? prev : cur)) + 1;
        const auto hi = static_cast<int64_t>(std::floor(d >= 0 ? cur : prev));
        for (int64_t i = lo; i <= hi; i++)
            buffer[cell(i)] += static_cast<float>(g * (last_input + (in - last_input) * (i - prev) / d));
    }
    last_delay = delay;
    last_input = in;

    const t_RRINT read = cell(static_cast<int64_t>(std::floor(position)));
    *out = buffer[read];
    buffer[read] = 0;
    position = std::fmod(position + 1, static_cast<double>(length));
    return true;
}

bool DelayP_Data::set_delay(double d, double now)
{
    if (d == target) return true;
    if (!(d <= length)) {
        EM_printf("[ruru](via delayp): delay time %f over max!  set max first!\n", d);
        return false;
    }
    // Keeps the write head's positions within reach of the buffer.
    if (!(d >= -static_cast<double>(length))) {
        EM_printf("[ruru](via delayp): delay time %f under -max!  set max first!\n", d);
        return false;
    }
    target = d;
    start = last_delay;
    ramp_end = now + window;
    return true;
}

double DelayP_Data::set_window(double w)
{
    if (w >= 0 && std::isfinite(w)) window = w;
    return window;
}

t_RRINT DelayP_Data::set_max(double max)
{
    if (!(max > 1.0)) return length;
    if (max >= 2147483647.0) {
        EM_printf("[ruru](via delayp): max %f too large\n", max);
        return length;
    }
    if (static_cast<t_RRINT>(max) == length) return length;
    const auto n = static_cast<t_RRINT>(max + 0.5);
    float* fresh = new_cleared(n);
    if (!fresh) {
        EM_printf("[ruru](via delayp): cannot allocate %d samples\n", n);
        return length;
    }
    delete[] buffer;
    buffer = fresh;
    length = n;
    position = std::fmod(position, static_cast<double>(length));
    return length;
}
