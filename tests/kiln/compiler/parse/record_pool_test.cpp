// The block pool behind syntax records: reuse by size, the heap for large
// blocks, and chunk boundaries.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "ruru_record_pool.h"

namespace {

TEST(RecordPool, FreedBlockServesTheNextOfItsSize)
{
    Ruru_Record_Pool pool;
    void* a = pool.allocate(112);
    std::memset(a, 0xAB, 112);
    pool.release(a, 112);
    void* other_size = pool.allocate(48);
    EXPECT_NE(other_size, a);
    void* again = pool.allocate(100); // same 16-byte class as 112
    EXPECT_EQ(again, a);
    pool.release(again, 100);
    pool.release(other_size, 48);
}

TEST(RecordPool, BlocksAreDistinctAlignedAndSpanChunks)
{
    Ruru_Record_Pool pool;
    const size_t sizes[] = {8, 24, 40, 64, 112, 256};
    std::vector<std::pair<void*, size_t>> blocks;
    std::set<uintptr_t> starts;
    // More than a chunk's worth of every size.
    for (size_t round = 0; round < 2 * Ruru_Record_Pool::largest_chunk_bytes / 256; round++)
        for (size_t size : sizes) {
            void* b = pool.allocate(size);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % alignof(std::max_align_t), 0u);
            std::memset(b, 0x5A, size); // overlapping blocks would spoil a neighbour
            EXPECT_TRUE(starts.insert(reinterpret_cast<uintptr_t>(b)).second);
            blocks.push_back({b, size});
        }
    for (auto [b, size] : blocks) {
        const auto* bytes = static_cast<const unsigned char*>(b);
        for (size_t i = 0; i < size; i++) ASSERT_EQ(bytes[i], 0x5A);
        pool.release(b, size);
    }
}

TEST(RecordPool, LargeAndEmptyRequests)
{
    Ruru_Record_Pool pool;
    EXPECT_EQ(pool.allocate(0), nullptr);
    pool.release(nullptr, 0);
    void* big = pool.allocate(Ruru_Record_Pool::largest + 1); // from the heap
    ASSERT_NE(big, nullptr);
    std::memset(big, 0x5A, Ruru_Record_Pool::largest + 1);
    pool.release(big, Ruru_Record_Pool::largest + 1);
}

} // namespace
