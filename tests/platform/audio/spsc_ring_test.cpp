#include "spsc_ring.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using platform::SpscFrameRing;

namespace {

TEST(SpscFrameRing, WrapsAroundAndKeepsFramesWhole)
{
    SpscFrameRing ring;
    ring.reset(5, 2);
    const float in[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    float out[14] = {};
    EXPECT_EQ(ring.write(in, 3), 3u);
    EXPECT_EQ(ring.read(out, 2), 2u);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[3], 4);
    // Four frames fit (one left + four free would be five); the write is cut
    // to whole frames, so the seventh frame is refused entirely.
    EXPECT_EQ(ring.write(in + 6, 5), 4u);
    EXPECT_EQ(ring.available(), 5u);
    EXPECT_EQ(ring.read(out, 7), 5u);
    const float expected[] = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i], expected[i]) << i;
    EXPECT_EQ(ring.read(out, 1), 0u);
}

TEST(SpscFrameRing, SkipDropsTheOldestFrames)
{
    SpscFrameRing ring;
    ring.reset(8, 1);
    const float in[] = {1, 2, 3, 4, 5};
    ring.write(in, 5);
    EXPECT_EQ(ring.skip(3), 3u);
    float out[2];
    ASSERT_EQ(ring.read(out, 2), 2u);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(ring.skip(10), 0u);
}

// A producer and a consumer on two threads: every frame arrives once, in
// order, with its channels together.
TEST(SpscFrameRing, ConcurrentProducerAndConsumerSeeEveryFrameInOrder)
{
    SpscFrameRing ring;
    ring.reset(61, 3); // odd capacity: runs split at varying places
    constexpr size_t kFrames = 200000;
    std::thread producer([&] {
        std::vector<float> block(3 * 17);
        size_t next = 0;
        while (next < kFrames) {
            const size_t n = std::min<size_t>(17, kFrames - next);
            for (size_t f = 0; f < n; ++f)
                for (size_t c = 0; c < 3; ++c) block[f * 3 + c] = float((next + f) % 100000) + 0.25f * float(c);
            next += ring.write(block.data(), n);
        }
    });
    std::vector<float> block(3 * 23);
    size_t next = 0;
    while (next < kFrames) {
        const size_t got = ring.read(block.data(), 23);
        for (size_t f = 0; f < got; ++f, ++next)
            for (size_t c = 0; c < 3; ++c)
                ASSERT_EQ(block[f * 3 + c], float(next % 100000) + 0.25f * float(c)) << "frame " << next;
    }
    producer.join();
    EXPECT_EQ(ring.available(), 0u);
}

} // namespace
