// The sub-sampled noise and the modulation source.
#include "ugen_stk_misc.h"

#include <cstdlib>
#include <ctime>

#include "ugen_stk_common.h"

namespace rr_stk {

// SubNoise draws a random value and holds it; its counter starts at the rate, so the first tick
// draws. Modulate sums a looped sine and filtered SubNoise.
SubNoise::SubNoise(int r) : rate(r), counter(r)
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
}

void SubNoise::setRate(int r)
{
    if (r > 0) rate = r;
}

float SubNoise::tick()
{
    if (++counter > rate) {
        // Maps a draw of 0 to -1 and one of 1073741824 to 0.
        value = static_cast<float>(std::rand() * (1.0 / 1073741824.0) - 1.0);
        counter = 1;
    }
    return value;
}

Modulate::Modulate()
{
    vibrato.openFile("special:sinewave", true, true, true);
    setVibratoRate(6.0f);
    set_one_pole(filter, 0.999f);
    filter.gain = random_gain;
}

void Modulate::setVibratoRate(float hz)
{
    vibrato.frequency = hz;
    // Table samples to advance per tick; file_size must be known, so the constructor opens the
    // table first.
    vibrato.rate = hz * static_cast<float>(vibrato.file_size) / g_srate;
}

void Modulate::setRandomGain(float gain)
{
    random_gain = gain;
    filter.gain = gain;
}

float Modulate::tick()
{
    last = vibrato_gain * vibrato.tick();
    last += filter.tick(noise.tick());
    return last;
}

} // namespace rr_stk
