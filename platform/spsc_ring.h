// Lock-free ring of interleaved float frames between exactly one producer
// thread and one consumer thread (the capture and playback callbacks).
//
// Whole frames only: a write that does not fit is cut to the frames that do,
// so channels never slip against each other. The storage is sized once by
// `reset`, which must not run while either side is active.
#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

namespace platform {

class SpscFrameRing {
public:
    void reset(size_t capacity_frames, unsigned channels);

    // Producer side: copies up to `frames` frames, returns how many fit.
    size_t write(const float* in, size_t frames);
    // Consumer side: copies up to `frames` frames, returns how many came.
    size_t read(float* out, size_t frames);
    // Consumer side: drops up to `frames` of the oldest frames.
    size_t skip(size_t frames);

    size_t available() const; // frames ready to read
    size_t capacity() const { return capacity_; }

private:
    std::vector<float> data_;
    size_t capacity_ = 0; // in frames
    unsigned channels_ = 1;
    // Monotonic frame counters; their difference is the fill level.
    alignas(64) std::atomic<size_t> head_{0}; // written
    alignas(64) std::atomic<size_t> tail_{0}; // read
};

} // namespace platform
