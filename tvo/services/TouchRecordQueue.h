// The touch records that come between two frames, for a scene that reads
// touches once per frame: every change in how many fingers are down is
// kept, in order, so that a finger pressed and lifted within one frame (a
// mouse click) is still seen pressed; a record that only moves the fingers
// of the one before it replaces that one. At most kCapacity records wait;
// past that the newest replaces the last.
#pragma once

#include "CurrentTouches.h"

#include <array>

class TouchRecordQueue {
public:
    static constexpr int kCapacity = 8;

    void push(const CurrentTouches& record)
    {
        if (m_count > 0 && (m_records[m_count - 1].count == record.count || m_count == kCapacity)) {
            m_records[m_count - 1] = record;
            return;
        }
        m_records[m_count++] = record;
    }
    bool empty() const { return m_count == 0; }
    int size() const { return m_count; }
    // Hands each waiting record to `each`, oldest first, and empties the queue.
    template <class Each>
    void drain(Each each)
    {
        const int count = m_count;
        m_count = 0;
        for (int i = 0; i < count; ++i)
            each(m_records[i]);
    }

private:
    std::array<CurrentTouches, kCapacity> m_records{};
    int m_count = 0;
};
