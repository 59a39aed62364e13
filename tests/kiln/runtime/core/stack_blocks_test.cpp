// Shred stack blocks come zeroed, also when a thread takes back a block it
// wrote into and gave up, whatever it touched; blocks of other sizes and of
// other threads are never mixed up. A guard page follows each, new or
// kept, and the guards leave room for many thousand shreds.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "ruru_stack_blocks.h"

namespace {

constexpr size_t k_mem_bytes = 128 * 1024 + 32; // a shred's two stacks
constexpr size_t k_reg_bytes = 32 * 1024 + 32;

bool all_zero(const void* block, size_t bytes)
{
    const auto* b = static_cast<const unsigned char*>(block);
    for (size_t i = 0; i < bytes; i++)
        if (b[i]) return false;
    return true;
}

TEST(StackBlocks, ComeZeroedAfterAnyUse)
{
    // How much of the block its last shred wrote: nothing, its first word,
    // a page and a bit, a stretch with untouched pages below it, all of it.
    struct Use {
        size_t from, length;
    };
    const Use uses[] = {{0, 0}, {0, 8}, {0, 5000}, {70000, 300}, {0, k_mem_bytes}, {k_mem_bytes - 1, 1}};
    for (const Use& use : uses) {
        void* block = rr_stack_block_take(k_mem_bytes);
        ASSERT_NE(block, nullptr);
        ASSERT_TRUE(all_zero(block, k_mem_bytes));
        std::memset(static_cast<char*>(block) + use.from, 0xA5, use.length);
        rr_stack_block_give(block, k_mem_bytes);
        void* again = rr_stack_block_take(k_mem_bytes);
        EXPECT_EQ(again, block) << "the block given back serves the next shred";
        EXPECT_TRUE(all_zero(again, k_mem_bytes)) << "after writing " << use.length << " bytes at " << use.from;
        rr_stack_block_give(again, k_mem_bytes);
    }
}

TEST(StackBlocks, SizesAndManyBlocksStayApart)
{
    // More blocks than a thread keeps, of two sizes, each written whole.
    std::vector<void*> mem, reg;
    for (int i = 0; i < 200; i++) {
        mem.push_back(rr_stack_block_take(k_mem_bytes));
        reg.push_back(rr_stack_block_take(k_reg_bytes));
        std::memset(mem.back(), i + 1, k_mem_bytes);
        std::memset(reg.back(), i + 1, k_reg_bytes);
    }
    std::set<void*> distinct(mem.begin(), mem.end());
    distinct.insert(reg.begin(), reg.end());
    EXPECT_EQ(distinct.size(), 400u);
    for (size_t i = 0; i < mem.size(); i++) {
        rr_stack_block_give(mem[i], k_mem_bytes);
        rr_stack_block_give(reg[i], k_reg_bytes);
    }
    for (int i = 0; i < 200; i++) {
        void* r = rr_stack_block_take(k_reg_bytes);
        ASSERT_TRUE(all_zero(r, k_reg_bytes));
        std::memset(r, 0x11, k_reg_bytes);
        rr_stack_block_give(r, k_reg_bytes);
    }
}

TEST(StackBlocks, ThreadsThatEndGiveTheirBlocksBack)
{
    // Threads that take, write and give up blocks, then end; blocks given up
    // by a thread other than the taker are fine too.
    void* from_main = rr_stack_block_take(k_reg_bytes);
    std::memset(from_main, 0x22, k_reg_bytes);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([t, from_main] {
            for (int i = 0; i < 100; i++) {
                void* b = rr_stack_block_take(k_mem_bytes);
                ASSERT_TRUE(all_zero(b, k_mem_bytes));
                std::memset(b, t + 1, 4096 * (i % 8 + 1));
                rr_stack_block_give(b, k_mem_bytes);
            }
            if (t == 0) rr_stack_block_give(from_main, k_reg_bytes);
        });
    for (std::thread& t : threads) t.join();
}

TEST(StackBlocks, BlocksGivenBackAreUnmappedByTheTimeTheirThreadEnds)
{
    // More blocks than a thread keeps or unmaps in one batch: once the
    // thread has ended, none of them is mapped any more.
    std::vector<void*> given;
    std::thread([&given] {
        std::vector<void*> blocks;
        for (int i = 0; i < 700; i++) {
            blocks.push_back(rr_stack_block_take(k_reg_bytes));
            ASSERT_NE(blocks.back(), nullptr);
            static_cast<char*>(blocks.back())[0] = 1;
        }
        for (void* b : blocks) rr_stack_block_give(b, k_reg_bytes);
        given = blocks;
    }).join();
    ASSERT_EQ(given.size(), 700u);
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t still_mapped = 0;
    for (void* b : given) {
        unsigned char resident = 0;
        if (mincore(b, page, &resident) == 0) still_mapped++;
    }
    EXPECT_EQ(still_mapped, 0u);
}

TEST(StackBlocksDeathTest, AWritePastTheEndStopsAtTheGuard)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The guard page follows the block's last page; the rest of that page
    // is still the block's. A size of whole pages, and one not.
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    for (size_t bytes : {k_reg_bytes, page}) {
        SCOPED_TRACE(bytes);
        const size_t end = (bytes + page - 1) / page * page;
        auto* fresh = static_cast<volatile char*>(rr_stack_block_take(bytes));
        ASSERT_NE(fresh, nullptr);
        fresh[end - 1] = 1;
        EXPECT_DEATH(fresh[end] = 1, "");
        rr_stack_block_give(const_cast<char*>(fresh), bytes);
        auto* kept = static_cast<volatile char*>(rr_stack_block_take(bytes));
        ASSERT_EQ(kept, fresh) << "the kept block comes back";
        EXPECT_EQ(kept[end - 1], 0) << "cleared to the end of its last page";
        EXPECT_DEATH((void)kept[end + page - 1], "") << "the whole page guards, also a kept block's";
        rr_stack_block_give(const_cast<char*>(kept), bytes);
    }
}

TEST(StackBlocks, GuardsLeaveRoomForTenThousandShreds)
{
    // Two stacks each: every block is had, and each is writable to its end.
    std::vector<void*> blocks;
    for (int i = 0; i < 10000; i++) {
        blocks.push_back(rr_stack_block_take(k_mem_bytes));
        ASSERT_NE(blocks.back(), nullptr) << "memory stack of shred " << i;
        blocks.push_back(rr_stack_block_take(k_reg_bytes));
        ASSERT_NE(blocks.back(), nullptr) << "operand stack of shred " << i;
        static_cast<char*>(blocks.back())[k_reg_bytes - 1] = 1;
    }
    for (size_t i = 0; i < blocks.size(); i++) rr_stack_block_give(blocks[i], i % 2 ? k_reg_bytes : k_mem_bytes);
}

} // namespace
