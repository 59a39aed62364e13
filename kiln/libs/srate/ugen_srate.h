// Module "srate": `SRateConverter`, which records its input and plays the
// recording back from a read position that moves by a rate factor per
// output sample, interpolating between neighbouring samples.
#pragma once

#include <cstdint>
#include <vector>

#include "ruru_def.h"

struct Ruru_DL_Query;

// Samples kept oldest first in a ring that doubles when full: appending,
// reading by index and dropping from the front cost the same however long
// the history has grown.
class SRate_History {
public:
    void push_back(float x);
    float operator[](int64_t i) const { return m_ring[static_cast<size_t>((m_head + i) & m_mask)]; }
    // Forgets the n oldest samples (n at most size()).
    void drop_front(int64_t n);
    void clear() { m_head = m_size = 0; }
    size_t size() const { return static_cast<size_t>(m_size); }
    size_t capacity() const { return m_ring.size(); }

private:
    std::vector<float> m_ring; // a power of two long
    int64_t m_mask = -1;
    int64_t m_head = 0;        // ring cell of the oldest sample
    int64_t m_size = 0;
};

struct SRateState {
    // Samples kept behind the read position for reads that turn back (a
    // negative factor); older ones are dropped, a block at a time, so the
    // history stays bounded while the factor averages at most 1.
    static constexpr int64_t k_keep_behind = 1 << 16;
    static constexpr int64_t k_drop_block = 1 << 16;
    // The largest step of the read position the language's factor() takes
    // either way: past 2^23 a 4-byte float position has no fraction left
    // to interpolate with.
    static constexpr double k_max_factor = 8388608.0;

    // Appends `in` and reads at the read position; a position with no
    // sample recorded there (before the kept history, at or past its end,
    // not a number) reads 0.
    SAMPLE tick(SAMPLE in);
    // Empties the history and returns the read position to 0.
    void clear();
    // The read position counted from the first sample since the last clear.
    double position() const { return static_cast<double>(dropped) + pos; }

    double factor = 1.0;
    SRate_History history;      // samples kept, oldest first
    float pos = 0;              // read position into `history`
    int64_t dropped = 0;        // samples dropped from the front of `history`

private:
    void drop_unreachable();
};

// Registration of the module; nonzero on success.
t_RRUINT srate_query(Ruru_DL_Query* query);
