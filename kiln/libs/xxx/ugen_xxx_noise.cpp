// CNoise's state: the white, pink and bit-register noise generators and the
// mode names that choose one.
#include "ugen_xxx_noise.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double k_rand_max = 2147483647.0;
constexpr double k_unit_scale = 2.0 / k_rand_max;

} // namespace

// The mask keeps 31 bits, so the result is not negative. Values come from the process-wide
// std::rand sequence, which all noise objects share.
t_RRINT rr_random() { return static_cast<t_RRINT>(std::rand() & 0x7FFFFFFF); }

SAMPLE rr_white_sample(t_RRINT r)
{
    return static_cast<SAMPLE>(static_cast<double>(static_cast<float>(r)) * k_unit_scale - 1.0);
}

CNoise_Data::CNoise_Data() : reg(static_cast<uint32_t>(rr_random())) {}

bool CNoise_Data::set_mode(const char* name)
{
    static const struct {
        const char* name;
        Mode mode;
    } k_modes[] = {{"white", white}, {"pink", pink}, {"flip", flip}, {"xor", xor_}, {"brown", brown}, {"fbm", fbm}};
    for (const auto& m : k_modes) {
        if (std::strcmp(name, m.name) != 0) continue;
        mode = m.mode;
        offset = -1.0;
        // Pink adds depth rows and one fresh value, 25 numbers at depth 24, so the scale is
        // divided by 25 to stay within -1 to 1.
        scale = mode == pink ? k_unit_scale / (depth + 1) : k_unit_scale;
        return true;
    }
    return false;
}

double CNoise_Data::set_fprob(double fprob)
{
    // Saturates instead of converting a value outside the int range.
    const double t = fprob * k_rand_max;
    // A probability of 0.5 gives 1073741823; 1 or more lets each bit flip on each sample.
    if (std::isnan(t)) threshold = 0;
    else if (t >= k_rand_max) threshold = 2147483647;
    else if (t <= -2147483648.0) threshold = INT32_MIN;
    else threshold = static_cast<t_RRINT>(t);
    return fprob;
}

SAMPLE CNoise_Data::pink_tick()
{
    if (!rows_made) {
        pink_sum = 0;
        for (int i = 0; i < depth; i++) pink_sum += rows[i] = rr_random();
        scale = k_unit_scale / (depth + 1);
        rows_made = true;
    }
    if (depth > 0 && counter != 0) {
        // Trailing zeros pick the row: counters 1, 2, 3, 4 renew rows 0, 1, 0, 2, so row k changes
        // every 2^(k+1) samples. Zero is excluded because the builtin is undefined for it.
        const int k = __builtin_ctz(counter);
        if (k < depth) {
            const t_RRINT fresh = rr_random();
            pink_sum += static_cast<int64_t>(fresh) - rows[k];
            rows[k] = fresh;
        }
    }
    const double r = rr_random();
    counter += 1;
    return static_cast<SAMPLE>(offset + scale * (r + static_cast<double>(pink_sum)));
}

SAMPLE CNoise_Data::tick()
{
    switch (mode) {
    case white: return rr_white_sample(rr_random());
    case pink: return pink_tick();
    case flip: {
        const double r = rr_random();
        // With 31 bits the largest random value gives 30.99, floored to 30, so the choice stays in
        // 0 to 30.
        const auto bit = static_cast<unsigned>(std::floor(bits * r / 2147483648.0));
        reg ^= 1u << (bit & 31u);
        return static_cast<SAMPLE>(offset + scale * reg);
    }
    case xor_: {
        uint32_t mask = 0;
        // The default threshold accepts 67108864 of 2^31 values, a chance of 1 in 32 per bit.
        for (int i = 0; i < bits; i++)
            if (rr_random() <= threshold) mask |= 1u << i;
        reg ^= mask;
        return static_cast<SAMPLE>(offset + scale * reg);
    }
    default: return 0; // brown and fbm
    }
}
