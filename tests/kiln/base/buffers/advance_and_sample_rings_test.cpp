/*
 * Checks three buffers by small hand-traced sequences. CBufferAdvance gives each joined reader its
 * own position and refuses a put that would overwrite what a reader has yet to take. AccumBuffer
 * keeps the newest samples and reads them back oldest first, while DeccumBuffer sums overlapping
 * blocks at its read position. The two sample buffers run under a fixture that captures the log,
 * since their failures are reported there as exact warning texts.
 */
#include <gtest/gtest.h>

#include <optional>

#include <string>
#include <vector>

#include "ruru_errmsg.h"
#include "log_capture.h"
#include "util_buffers.h"

namespace {

// Here get returns the number of records copied, so the result is cut to that length. One call
// takes at most 16, more than the rings in these tests can hold.
std::vector<int> read_all(CBufferAdvance& ring, unsigned long reader)
{
    std::vector<int> out(16, -1);
    unsigned long n = ring.get(out.data(), out.size(), reader);
    out.resize(n);
    return out;
}

void put_values(CBufferAdvance& ring, std::initializer_list<int> values, bool expect_ok)
{
    std::vector<int> v(values);
    EXPECT_EQ(ring.put(v.data(), v.size()), expect_ok);
}


// Captures the engine log at level 4 for the sample-ring tests.
class SampleRings : public ::testing::Test
{
protected:
    // The capture and the level are optionals so that they begin and end with each test; TearDown
    // undoes them in the reverse order.
    void SetUp() override
    {
        log.emplace();
        level.emplace(RR_LOG_WARNING);
    }
    void TearDown() override
    {
        level.reset();
        log.reset();
    }
    std::optional<LogCapture> log;
    std::optional<LogLevel> level;
};

} // namespace

TEST(CBufferAdvanceTest, ReadersSeeOnlyWhatCameAfterTheirJoin)
{
    CBufferAdvance ring;
    ASSERT_EQ(ring.initialize(4, sizeof(int)), 1u);
    unsigned long a = ring.join(nullptr);
    put_values(ring, {1, 2}, true);
    unsigned long b = ring.join(nullptr);
    put_values(ring, {3}, true);
    EXPECT_EQ(read_all(ring, a), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(read_all(ring, b), (std::vector<int>{3}));
    EXPECT_TRUE(ring.empty(a));
    EXPECT_TRUE(ring.empty(b));
    EXPECT_TRUE(ring.empty(7)) << "a position beyond the reader list";
    EXPECT_EQ(read_all(ring, 7), std::vector<int>{});
}

TEST(CBufferAdvanceTest, WriterNeverOverwritesUnreadRecords)
{
    CBufferAdvance ring;
    ASSERT_EQ(ring.initialize(3, sizeof(int)), 1u);
    // A put larger than the ring is refused even with no reader joined: five and then four records
    // do not fit three places, while exactly three do.
    put_values(ring, {9, 9, 9, 9, 9}, false); // larger than the ring
    put_values(ring, {0, 0, 0, 0}, false);
    put_values(ring, {1, 1, 1}, true); // no readers: nothing to protect
    unsigned long slow = ring.join(nullptr);
    unsigned long fast = ring.join(nullptr);
    // Both readers joined after the 1, 1, 1, so they have nothing unread and the whole ring may be
    // overwritten.
    put_values(ring, {1, 2, 3}, true);
    EXPECT_EQ(read_all(ring, fast), (std::vector<int>{1, 2, 3}));
    put_values(ring, {4}, false); // the slow reader would lose record 1
    // Taking one record frees one place, which is just enough for the 4. The slowest reader alone
    // decides this; the fast one had already read everything.
    std::vector<int> one(1);
    EXPECT_EQ(ring.get(one.data(), 1, slow), 1u);
    EXPECT_EQ(one[0], 1);
    put_values(ring, {4}, true);
    EXPECT_EQ(read_all(ring, slow), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(read_all(ring, fast), (std::vector<int>{4}));
}

TEST(CBufferAdvanceTest, ResignedPositionsAreReusedAndNoLongerHoldTheWriter)
{
    CBufferAdvance ring;
    ASSERT_EQ(ring.initialize(2, sizeof(int)), 1u);
    unsigned long a = ring.join(nullptr);
    unsigned long b = ring.join(nullptr);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 1u);
    put_values(ring, {1, 2}, true);
    put_values(ring, {3}, false);
    // Resigning drops the position's unread 1 and 2, but b still has both to read, so the writer
    // is held until b has taken them.
    ring.resign(a);
    EXPECT_TRUE(ring.empty(a));
    EXPECT_EQ(read_all(ring, a), std::vector<int>{});
    EXPECT_EQ(read_all(ring, b), (std::vector<int>{1, 2}));
    put_values(ring, {3, 4}, true);
    // Only the address of the marker matters: the ring has to hand the same pointer back. It is no
    // real Ruru_Event and must not be dereferenced.
    int marker = 0;
    unsigned long c = ring.join(reinterpret_cast<Ruru_Event*>(&marker));
    EXPECT_EQ(c, a) << "the resigned position comes back first";
    EXPECT_EQ(ring.event(c), reinterpret_cast<Ruru_Event*>(&marker));
    // Records 3 and 4 are still unread by b, yet the reused position starts empty, as a new join
    // does.
    EXPECT_TRUE(ring.empty(c));
    EXPECT_EQ(ring.join(nullptr), 2u);
}

TEST_F(SampleRings, AccumKeepsTheNewestOldestFirst)
{
    AccumBuffer acc;
    // Filled with 7 so that the zeros can only come from get writing them.
    float none[3] = {7, 7, 7};
    acc.get(none, 3);
    EXPECT_EQ(std::vector<float>(none, none + 3), (std::vector<float>{0, 0, 0})) << "no storage reads as zeros";
    ASSERT_EQ(acc.resize(4), 1);
    for (float x : {1.f, 2.f, 3.f, 4.f, 5.f})
        acc.put(x);
    struct Case {
        long n;
        std::vector<float> expected;
    };
    // The fifth put replaced the 1, leaving 2 to 5. Asking for more than the length pads with
    // zeros, asking for less gives the oldest, and since get consumes nothing each case sees the
    // same contents.
    const Case cases[] = {
        {4, {2, 3, 4, 5}},
        {6, {2, 3, 4, 5, 0, 0}},
        {2, {2, 3}},
        {0, {}},
    };
    for (const Case& c : cases) {
        // The extra element keeps the pointer valid when n is 0; it is dropped before the
        // comparison.
        std::vector<float> b(c.n + 1, -1);
        acc.get(b.data(), c.n);
        b.resize(c.n);
        EXPECT_EQ(b, c.expected) << "n " << c.n;
    }
}

TEST_F(SampleRings, ResizeKeepsContentsOldestFirst)
{
    struct Case {
        long to;
        long result;
        std::vector<float> expected; // read back over the new length
    };
    const Case cases[] = {
        {4, 4, {2, 3, 4, 5}},          // same length: unchanged, returns the length
        {6, 1, {2, 3, 4, 5, 0, 0}},    // grow: zeros after
        {3, 1, {2, 3, 4}},             // shrink: the newest are lost
    };
    for (const Case& c : cases) {
        AccumBuffer acc;
        acc.resize(4);
        for (float x : {1.f, 2.f, 3.f, 4.f, 5.f})
            acc.put(x);
        EXPECT_EQ(acc.resize(c.to), c.result);
        std::vector<float> b(c.to);
        acc.get(b.data(), c.to);
        EXPECT_EQ(b, c.expected) << "to " << c.to;
    }
    // After a real resize the index is 0: the next put replaces the oldest.
    AccumBuffer acc;
    acc.resize(2);
    acc.put(1);
    acc.put(2);
    acc.put(3); // ring holds 2, 3 with the oldest (2) at index 1
    acc.resize(3);
    // The resize lays the samples out as 2, 3, 0. The 9 replaces the 2 at index 0, and reading
    // then starts at index 1, which gives 3, 0, 9.
    acc.put(9);
    float b[3];
    acc.get(b, 3);
    EXPECT_EQ(std::vector<float>(b, b + 3), (std::vector<float>{3, 0, 9}));
    EXPECT_EQ(LogCapture::text(), "");
}

TEST_F(SampleRings, FailedResizeLogsAndEmpties)
{
    AccumBuffer acc;
    acc.resize(4);
    acc.put(1);
    EXPECT_EQ(acc.resize(-1), 0);
    EXPECT_EQ(acc.size(), 0);
    EXPECT_EQ(LogCapture::text(), "[ruru]:(4:WARN!!): AccumBuffer:resize(-1) failed to allocated...\n");
    acc.put(2); // no storage: ignored
    // Cleared so that the next comparison sees the message of the DeccumBuffer alone.
    LogCapture::text().clear();
    DeccumBuffer dec;
    EXPECT_EQ(dec.resize(-5), 0);
    EXPECT_EQ(LogCapture::text(), "[ruru]:(4:WARN!!): DeccumBuffer:resize(-5) failed to allocated...\n");
}

TEST_F(SampleRings, DeccumOverlapAdds)
{
    DeccumBuffer dec;
    ASSERT_EQ(dec.resize(4), 1);
    const float ones[4] = {1, 1, 1, 1};
    // A put does not move the read position, so both blocks land on the same four places and add
    // up to 2.
    dec.put(ones, 4);
    dec.put(ones, 4);
    for (int i = 0; i < 4; i++) {
        float out = -1;
        dec.get(&out);
        EXPECT_EQ(out, 2);
    }
    float all[4];
    dec.get(all, 4);
    EXPECT_EQ(std::vector<float>(all, all + 4), (std::vector<float>{0, 0, 0, 0})) << "taking clears";
    EXPECT_EQ(LogCapture::text(), "");

    // Overlap from a moved read position wraps to the start.
    const float ramp[6] = {1, 2, 3, 4, 5, 6};
    float out;
    dec.get(&out);
    dec.get(&out); // read position 2
    // From position 2 the values 1, 2, 3 go to places 2, 3 and 0; the read, also from 2, ends on
    // the untouched place 1, hence the last 0.
    dec.put(ramp, 3);
    dec.get(all, 4);
    EXPECT_EQ(std::vector<float>(all, all + 4), (std::vector<float>{1, 2, 3, 0}));
    EXPECT_EQ(LogCapture::text(), "");
    dec.put(ramp, 6); // two values too many
    EXPECT_EQ(LogCapture::text(), "[ruru]:(4:WARN!!): (IFFT): discarding data during OLA synthesis...\n");
    // Unlike the single get, the block get left 1, 2, 3, 0 in place, so the first four ramp values
    // add to them: 1+1, 2+2, 3+3, 0+4. The 5 and 6 are the two discarded.
    dec.get(all, 4);
    EXPECT_EQ(std::vector<float>(all, all + 4), (std::vector<float>{2, 4, 6, 4}));
}
