// Fixed-capacity ring buffers of the engine.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

#include "record_ring.h"
#include "util_thread.h"

struct Ruru_Event;

// Ring of fixed-width records for any number of writing threads and one
// reading thread, without locks (platform::RecordRing).
class CBufferSimple : public platform::RecordRing
{
};

// Ring of fixed-width records read by several independent readers, each
// with its own position, guarded by a mutex. A put that would overwrite a
// record some reader has not read yet is refused.
class CBufferAdvance
{
public:
    CBufferAdvance();
    ~CBufferAdvance();
    CBufferAdvance(const CBufferAdvance&) = delete;
    CBufferAdvance& operator=(const CBufferAdvance&) = delete;

    unsigned initialize(unsigned long num_elem, unsigned long width);
    // Adds a reader that sees only records written from now on; returns its
    // position (a resigned position is reused first).
    unsigned long join(Ruru_Event* event);
    // Gives a reader's position back; its unread records no longer hold the writer.
    void resign(unsigned long reader);
    // Writes num_elem records; false and nothing written when a reader would lose records.
    bool put(const void* data, unsigned long num_elem);
    // Copies up to num_elem of the reader's next records; returns how many.
    unsigned long get(void* data, unsigned long num_elem, unsigned long reader);
    // True for an unknown or resigned reader, or one with nothing pending.
    bool empty(unsigned long reader);
    Ruru_Event* event(unsigned long reader);

    struct ReadOffset {
        int64_t read_offset; // below 0: no position
        Ruru_Event* event;   // not counted, not used here
    };

private:
    unsigned char* m_data;
    unsigned long m_data_width;
    std::vector<ReadOffset> m_read_offsets;
    std::deque<unsigned long> m_free;
    int64_t m_write_offset; // records written since initialize
    unsigned long m_max_elem;
    XMutex m_mutex;
};

// Ring of samples that keeps the most recent m_max_elem inputs.
class AccumBuffer
{
public:
    AccumBuffer();
    ~AccumBuffer();
    AccumBuffer(const AccumBuffer&) = delete;
    AccumBuffer& operator=(const AccumBuffer&) = delete;

    // n when n is the current length; 1 after resizing (contents kept oldest
    // first); 0 when storage cannot be had (the buffer is then emptied).
    long resize(long num_elem);
    void put(float sample);
    // Copies num_elem samples oldest first; places beyond the length get 0.
    void get(float* buffer, long num_elem);
    long size() const { return m_max_elem; }

private:
    float* m_data;
    long m_write_offset;
    long m_max_elem;
};

// Overlap-add ring: frames are added in, samples are taken out one at a
// time and cleared.
class DeccumBuffer
{
public:
    DeccumBuffer();
    ~DeccumBuffer();
    DeccumBuffer(const DeccumBuffer&) = delete;
    DeccumBuffer& operator=(const DeccumBuffer&) = delete;

    long resize(long num_elem);
    // Adds num_elem values from the read position on; values beyond the length are dropped.
    void put(const float* data, long num_elem);
    // Takes the next sample and clears its slot.
    void get(float* out);
    // Copies num_elem samples from the read position on, without taking them.
    void get(float* buffer, long num_elem);
    long size() const { return m_max_elem; }

private:
    float* m_data;
    long m_read_offset;
    long m_max_elem;
};
