// Fixed-capacity ring buffers of the engine.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

#include "util_thread.h"

struct Ruru_Event;

// Ring of fixed-width records for any number of writing threads and one
// reading thread, without locks. A put that does not fit is refused as a
// whole, so a writer can never overwrite records the reader has not taken.
class CBufferSimple
{
public:
    CBufferSimple();
    ~CBufferSimple();
    CBufferSimple(const CBufferSimple&) = delete;
    CBufferSimple& operator=(const CBufferSimple&) = delete;

    // Discards earlier storage and records; 1 on success, 0 when storage
    // cannot be had (zero sizes included). Not to be called while in use.
    unsigned initialize(unsigned long num_elem, unsigned long width);
    // Writes num_elem records, contiguous in reading order; false and nothing
    // written when fewer slots are free or there is no storage. Any thread.
    bool put(const void* data, unsigned long num_elem);
    // Copies up to num_elem records in order; 0 when empty, else 1. Reader only.
    unsigned get(void* data, unsigned long num_elem);
    // True when no record is ready for the reader. Reader only.
    bool empty() const;

    unsigned long capacity() const { return m_max_elem; }
    unsigned long width() const { return m_data_width; }

private:
    void release_storage();

    unsigned char* m_data;
    // Per slot: the position it may next be written at (free), or that
    // position + 1 once written (ready to read).
    std::atomic<uint64_t>* m_seq;
    unsigned long m_data_width;
    unsigned long m_max_elem;
    alignas(64) std::atomic<uint64_t> m_write; // next position to claim
    alignas(64) uint64_t m_read;               // next position to read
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
