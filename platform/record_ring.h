// Ring of fixed-width records for any number of writing threads and one
// reading thread, without locks (the engine's message queues and the
// application log's queue).
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

// Ring of fixed-width records for any number of writing threads and one
// reading thread, without locks. A put that does not fit is refused as a
// whole, so a writer can never overwrite records the reader has not taken.
class RecordRing
{
public:
    RecordRing();
    ~RecordRing();
    RecordRing(const RecordRing&) = delete;
    RecordRing& operator=(const RecordRing&) = delete;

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

} // namespace platform
