/*
 * Checks when the shreduler wakes shreds and how it keeps its list. Most tests spork shreds that
 * log their id and the time, wait, and log again, then run the machine and compare the log with
 * the expected pairs. The others call the shreduler directly to see which requests it refuses, how
 * far it moves the clock in one block, and what it frees or prints.
 */
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "ruru_event.h"

using Wakes = std::vector<std::pair<t_RRUINT, double>>;

TEST(Shreduler, ShredsWakeInWakeTimeOrderWithFifoTies)
{
    TestMachine m;
    m.spork(wait_then_record("a", 30));
    m.spork(wait_then_record("b", 10));
    m.spork(wait_then_record("c", 30));
    m.spork(wait_then_record("d", 10));
    m.vm->run(100);
    // Each shred logs once at the start and once after its wait. 2 and 4 both wake at 10, 1 and 3
    // both at 30, and ties keep the order of sporking.
    Wakes expected{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {2, 10}, {4, 10}, {1, 30}, {3, 30}};
    EXPECT_EQ(wake_log(), expected);
}

TEST(Shreduler, HalfSampleToleranceDecidesWhenAShredRuns)
{
    struct Row {
        double wait;
        double woke_at;
    };
    // A shred runs as soon as its wake time is at most half a sample ahead of now: 10.5 runs at
    // 10, but 10.6 has to wait until 11. A wait of 0.5 is over within the same sample.
    const Row rows[] = {{0.5, 0}, {0.6, 1}, {10.4, 10}, {10.5, 10}, {10.6, 11}};
    for (const Row& r : rows) {
        TestMachine m;
        m.spork(wait_then_record("s", r.wait));
        m.vm->run(20);
        ASSERT_EQ(wake_log().size(), 2u);
        EXPECT_EQ(wake_log()[1].second, r.woke_at) << "wait " << r.wait;
    }
}

TEST(Shreduler, PastWakeTimesAreRefusedBeyondHalfASample)
{
    TestMachine m;
    m.vm->run(10);
    Ruru_VM_Shred* a = m.spork(wait_then_record("a", 1));
    // The shred must be out of the list first, or the calls below would be refused for being
    // scheduled already and not for their time.
    ASSERT_TRUE(m.sh()->remove(a));
    // Now is 10, so 9.6 is still within half a sample and 9.4 below is not.
    EXPECT_TRUE(m.sh()->shredule(a, m.now() - 0.4));
    ASSERT_TRUE(m.sh()->remove(a));

    LogCapture log;
    EXPECT_FALSE(m.sh()->shredule(a, m.now() - 0.6));
    EXPECT_EQ(LogCapture::text(), "[ruru](VM): internal sanity check failed in shredule()\n"
                                  "[ruru](VM): (wake time is past) - 9.400000 : 10.000000\n");
    EXPECT_STREQ(EM_lasterror(), "[ruru](VM): (wake time is past) - 9.400000 : 10.000000");
    m.vm->shreduler()->shredule(a); // back in the list so the machine frees it
}

TEST(Shreduler, AShredIsNeverScheduledTwice)
{
    TestMachine m;
    Ruru_VM_Shred* only = m.spork(wait_then_record("only", 5));
    LogCapture log;
    // The head of a one-shred list has no links, yet it is scheduled.
    EXPECT_FALSE(m.sh()->shredule(only, 3));
    EXPECT_NE(LogCapture::text().find("(shred shreduled while shreduled)"), std::string::npos);
    Ruru_VM_Shred* second = m.spork(wait_then_record("second", 5));
    // With two shreds in the list one is its head and the other its tail, and both must be
    // recognised as scheduled.
    EXPECT_FALSE(m.sh()->shredule(second, 3));
    EXPECT_FALSE(m.sh()->shredule(only, 3));
    m.vm->run(20);
    EXPECT_EQ(wake_log().size(), 4u); // each shred woke exactly twice
}

TEST(Shreduler, AdaptiveBlocksEndAtTheNextWakeTime)
{
    TestMachine m(256, 2, 2, false);
    m.spork(wait_then_record("s", 10));
    m.vm->compute(); // runs the shred to its wait
    t_RRUINT left = 256;
    // The argument is passed by reference and reduced by the block: the next wake is at 10, so 10
    // of the 256 samples are used and 246 are left.
    m.sh()->advance_v(left);
    EXPECT_EQ(m.now(), 10);
    EXPECT_EQ(left, 246u);
    m.vm->compute();
    ASSERT_EQ(wake_log().size(), 2u);
    EXPECT_EQ(wake_log()[1].second, 10);
    // Nothing scheduled: the whole remainder is one block.
    m.sh()->advance_v(left);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(m.now(), 256);
}

TEST(Shreduler, FractionalDistanceGivesAOneSampleBlock)
{
    TestMachine m(256);
    // Set by hand to a distance below one sample. Cut to a whole number it would give a block of 0
    // and the clock would stand still, so the block must be at least 1.
    m.sh()->m_samps_until_next = 0.7;
    t_RRUINT left = 100;
    m.sh()->advance_v(left);
    EXPECT_EQ(left, 99u);
}

TEST(Shreduler, AdaptiveRunMatchesPerSampleWakeTimes)
{
    Wakes per_sample, adaptive;
    // Block size 0 steps one sample at a time and 64 is adaptive. None of the waits 37, 100 and
    // 300 is a multiple of 64, so blocks have to end early for the two logs to agree.
    for (t_RRUINT block : {0u, 64u}) {
        TestMachine m(block);
        m.spork(wait_then_record("a", 100));
        m.spork(wait_then_record("b", 37));
        m.spork(wait_then_record("c", 300));
        m.vm->run(1000);
        (block ? adaptive : per_sample) = wake_log();
    }
    EXPECT_EQ(per_sample, adaptive);
}

TEST(Shreduler, FreeingAParentFreesItsChildrenFirstInIdOrder)
{
    TestMachine m(0, 2, 2, false);
    // Ids follow the order of sporking: the parent is 1 and its children are 2 to 4.
    Ruru_VM_Shred* parent = m.spork(make_code("parent", {new Test_Wait(100), new Test_End}));
    for (int i = 0; i < 3; i++) m.vm->spork(make_code("child", {new Test_Wait(100), new Test_End}), parent);
    EXPECT_EQ(m.vm->m_num_shreds, 4u);
    LogCapture log;
    LogLevel level(8);
    m.vm->free(parent, true, true);
    EXPECT_EQ(m.vm->m_num_shreds, 0u);
    // With no shred left the numbering has gone back to its start.
    EXPECT_EQ(m.vm->m_shred_id, 0u);
    const std::string& t = LogCapture::text();
    size_t p1 = t.find("dumping shred (id==2");
    size_t p2 = t.find("dumping shred (id==3");
    size_t p3 = t.find("dumping shred (id==4");
    size_t pp = t.find("dumping shred (id==1");
    EXPECT_TRUE(p1 < p2 && p2 < p3 && p3 < pp) << t;
    EXPECT_TRUE(m.sh()->scheduled().empty());
}

TEST(Shreduler, StatusListsShredsByIdWithBlockedMarks)
{
    TestMachine m(0, 2, 2, false);
    m.spork(make_code("/path/to/zeta.rr", {new Test_Wait(160000), new Test_End}));
    m.spork(make_code("alpha.rr", {new Test_Wait(8000), new Test_End})); // ends at 0.5 s
    Ruru_VM_Shred* third = m.spork(make_code("gamma.rr", {new Test_Wait(64000), new Test_End}));
    // 16000 * 3661 / 1000 is exactly 58576 samples; dividing first would lose the fraction. By
    // then the second shred has ended, while the waits of 10 s and 4 s are still running.
    m.vm->run(16000 * 3661 / 1000); // 3.661 seconds: 0h0m3s
    // The third shred waits on an event.
    auto* event = new Ruru_Event;
    event->add_ref();
    // Taken off the timed list before it joins the event's queue, so that it is in one place only
    // and is listed as blocked.
    m.sh()->remove(third);
    event->wait(third, m.vm);

    testing::internal::CaptureStdout();
    m.sh()->status();
    std::string out = testing::internal::GetCapturedStdout();
    // The source is shown without its folder, and id 2 is missing because that shred has ended.
    EXPECT_EQ(out, "[ruru](VM): status (now == 0h0m3s, 58576.0 samps) ...\n"
                   "    [shred id]: 1  [source]: zeta.rr  [spork time]: 3.66s ago\n"
                   "    [shred id]: 3  [source]: gamma.rr  [spork time]: 3.66s ago (blocked)\n");
    // Wakes the third shred so that none is left waiting on the event when the test gives up its
    // count.
    event->signal();
    event->release();
}
