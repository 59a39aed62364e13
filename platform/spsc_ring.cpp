// The single-producer single-consumer ring of interleaved float frames
// between the capture and playback callbacks.
#include "spsc_ring.h"

#include <algorithm>
#include <cstring>

namespace platform {

// Moves whole frames through a circular buffer with two counters that only grow between resets; a
// counter modulo capacity_ gives the slot. Only the producer advances head_ and only the consumer
// advances tail_. Until reset() gives a capacity, write and read copy nothing and return 0.
void SpscFrameRing::reset(size_t capacity_frames, unsigned channels)
{
    channels_ = channels ? channels : 1;
    capacity_ = capacity_frames;
    data_.assign(capacity_ * channels_, 0.0f);
    head_.store(0, std::memory_order_relaxed);
    tail_.store(0, std::memory_order_relaxed);
}

size_t SpscFrameRing::available() const
{
    return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire);
}

size_t SpscFrameRing::write(const float* in, size_t frames)
{
    const size_t head = head_.load(std::memory_order_relaxed);
    const size_t tail = tail_.load(std::memory_order_acquire);
    const size_t n = std::min(frames, capacity_ - (head - tail));
    for (size_t done = 0; done < n;) {
        const size_t at = (head + done) % capacity_;
        // A copy that reaches the end of the storage is split: with capacity 8, head 6 and n 5,
        // the first run is 2 frames at slot 6 and the second 3 at slot 0.
        const size_t run = std::min(n - done, capacity_ - at);
        std::memcpy(&data_[at * channels_], in + done * channels_, run * channels_ * sizeof(float));
        done += run;
    }
    head_.store(head + n, std::memory_order_release);
    return n;
}

size_t SpscFrameRing::read(float* out, size_t frames)
{
    const size_t tail = tail_.load(std::memory_order_relaxed);
    const size_t head = head_.load(std::memory_order_acquire);
    const size_t n = std::min(frames, head - tail);
    for (size_t done = 0; done < n;) {
        const size_t at = (tail + done) % capacity_;
        const size_t run = std::min(n - done, capacity_ - at);
        std::memcpy(out + done * channels_, &data_[at * channels_], run * channels_ * sizeof(float));
        done += run;
    }
    // Stored only after the copy out, because the producer may overwrite these frames as soon as
    // it sees the new tail.
    tail_.store(tail + n, std::memory_order_release);
    return n;
}

size_t SpscFrameRing::skip(size_t frames)
{
    const size_t tail = tail_.load(std::memory_order_relaxed);
    const size_t n = std::min(frames, head_.load(std::memory_order_acquire) - tail);
    tail_.store(tail + n, std::memory_order_release);
    return n;
}

} // namespace platform
