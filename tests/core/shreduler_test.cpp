/*
 * Sporks four recording shreds on one machine and checks they wake in time order, equal times
 * keeping the order they were sporked.
 */
#include <gtest/gtest.h>

#include "engine_fixture.h"

using Wakes = std::vector<std::pair<t_RRUINT, double>>;

TEST(Shreduler, ShredsWakeInWakeTimeOrderWithFifoTies)
{
    TestMachine m;
    m.spork(wait_then_record("a", 30));
    m.spork(wait_then_record("b", 10));
    m.spork(wait_then_record("c", 30));
    m.spork(wait_then_record("d", 10));
    m.vm->run(100);
    Wakes expected{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {2, 10}, {4, 10}, {1, 30}, {3, 30}};
    EXPECT_EQ(wake_log(), expected);
}
