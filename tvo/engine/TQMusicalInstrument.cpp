// The table of musical modes and the degree-to-semitone conversion.
#include "TQMusicalInstrument.h"

#include <cassert>
#include <cmath>

namespace {

// Per row: the number of degrees, then the semitone offset of each degree.
const float musical_modes[TQMM_MAX][8] = {
    {7, 0, 2, 4, 5, 7, 9, 11}, {7, 0, 2, 3, 5, 7, 9, 10}, {7, 0, 1, 3, 5, 7, 8, 10}, {7, 0, 2, 4, 6, 7, 9, 11},
    {7, 0, 2, 4, 5, 7, 9, 10}, {7, 0, 2, 3, 5, 7, 8, 10}, {7, 0, 1, 3, 5, 6, 8, 10}, {7, 0, 1, 3, 5, 6, 8, 10},
};

} // namespace

float TQMusicalMode_getOffset(TQMusicalMode mode, unsigned i)
{
    assert(mode >= 0 && mode < TQMM_MAX && "mode >= 0 && mode < TQMM_MAX && i >= 0");
    if (mode < 0 || mode >= TQMM_MAX) return 0.0f;
    const float* row = musical_modes[mode];
    const unsigned n = static_cast<unsigned>(row[0]);
    return 12.0f * std::floor(static_cast<float>(i / n)) + row[1 + i % n];
}
