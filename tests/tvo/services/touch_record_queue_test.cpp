// The touch records between two frames: a press and a release within one
// frame both reach the scene; moves of the same fingers fold into one; the
// queue never holds more than its capacity.
#include "TouchRecordQueue.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

CurrentTouches fingers(std::initializer_list<std::pair<float, float>> points)
{
    CurrentTouches t;
    for (auto [x, y] : points)
        t.add(x, y);
    return t;
}

std::vector<CurrentTouches> drained(TouchRecordQueue& queue)
{
    std::vector<CurrentTouches> out;
    queue.drain([&](const CurrentTouches& t) { out.push_back(t); });
    return out;
}

TEST(TouchRecordQueue, APressAndReleaseWithinAFrameAreBothDelivered)
{
    TouchRecordQueue queue;
    queue.push(fingers({{100, 200}}));
    queue.push(fingers({}));
    const std::vector<CurrentTouches> got = drained(queue);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].count, 1);
    EXPECT_FLOAT_EQ(got[0].touches[0].x, 100);
    EXPECT_EQ(got[1].count, 0);
    EXPECT_TRUE(queue.empty());
    EXPECT_TRUE(drained(queue).empty());
}

TEST(TouchRecordQueue, MovesOfTheSameFingersFoldIntoTheLatest)
{
    TouchRecordQueue queue;
    queue.push(fingers({{10, 10}}));
    queue.push(fingers({{10, 20}}));
    queue.push(fingers({{10, 30}}));
    queue.push(fingers({{10, 30}, {200, 40}})); // a second finger lands
    queue.push(fingers({{10, 35}, {200, 45}}));
    const std::vector<CurrentTouches> got = drained(queue);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_FLOAT_EQ(got[0].touches[0].y, 30);
    EXPECT_EQ(got[1].count, 2);
    EXPECT_FLOAT_EQ(got[1].touches[1].y, 45);
}

// Taps faster than the frames: the queue stays bounded and its last
// record is the newest state.
TEST(TouchRecordQueue, ManyTapsInOneFrameStayWithinTheCapacity)
{
    TouchRecordQueue queue;
    for (int i = 0; i < 100; ++i) {
        queue.push(fingers({{float(i), 0}}));
        queue.push(fingers({}));
    }
    EXPECT_EQ(queue.size(), TouchRecordQueue::kCapacity);
    const std::vector<CurrentTouches> got = drained(queue);
    EXPECT_EQ(got.back().count, 0);
    EXPECT_EQ(got.front().count, 1);
}

} // namespace
