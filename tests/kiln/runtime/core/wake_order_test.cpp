// The shreduler against a plain model of its order: a list sorted by wake
// time in which a new shred goes after every shred due at or before it.
// Random schedules with many equal, fractional and earlier-than-tail wake
// times, removals and re-scheduling must come out in the model's order.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "engine_fixture.h"
#include "ruru_vm.h"

namespace {

struct Model {
    std::vector<Ruru_VM_Shred*> order;
    void insert(Ruru_VM_Shred* s)
    {
        auto at = std::find_if(order.begin(), order.end(), [s](Ruru_VM_Shred* o) { return o->wake_time > s->wake_time; });
        order.insert(at, s);
    }
    void erase(Ruru_VM_Shred* s) { order.erase(std::find(order.begin(), order.end(), s)); }
    // The head when it is due within half a sample, as the shreduler decides.
    Ruru_VM_Shred* get(double now)
    {
        if (order.empty() || order.front()->wake_time > now + 0.5) return nullptr;
        Ruru_VM_Shred* s = order.front();
        order.erase(order.begin());
        return s;
    }
};

void run_schedule(unsigned seed, int shreds, int periods)
{
    std::mt19937 rng(seed);
    Ruru_VM_Shreduler sh;
    Model model;
    std::vector<std::unique_ptr<Ruru_VM_Shred>> all;
    std::vector<Ruru_VM_Shred*> idle;
    for (int i = 0; i < shreds; i++) {
        all.push_back(std::make_unique<Ruru_VM_Shred>());
        all.back()->xid = static_cast<t_RRUINT>(i + 1);
        idle.push_back(all.back().get());
    }
    // Wake-time offsets: whole samples from a small set (many ties) and
    // fractions that test the half-sample rule.
    auto offset = [&] {
        double whole = static_cast<double>(rng() % periods);
        static const double fractions[] = {0, 0, 0, 0.25, 0.5, 0.75};
        return whole + fractions[rng() % 6];
    };
    for (int step = 0; step < 4000; step++) {
        switch (rng() % 4) {
        case 0:
        case 1: // schedule an idle shred
            if (!idle.empty()) {
                size_t k = rng() % idle.size();
                Ruru_VM_Shred* s = idle[k];
                idle.erase(idle.begin() + static_cast<long>(k));
                ASSERT_TRUE(sh.shredule(s, sh.now_system + offset()));
                model.insert(s);
            }
            break;
        case 2: { // remove a scheduled shred
            if (model.order.empty()) break;
            Ruru_VM_Shred* s = model.order[rng() % model.order.size()];
            ASSERT_TRUE(sh.remove(s));
            model.erase(s);
            idle.push_back(s);
            break;
        }
        default: // time moves on; every due shred wakes, in order
            sh.now_system += 1;
            for (;;) {
                Ruru_VM_Shred* want = model.get(sh.now_system);
                Ruru_VM_Shred* got = sh.get();
                ASSERT_EQ(got, want) << "seed " << seed << " step " << step;
                if (!got) break;
                idle.push_back(got);
            }
        }
    }
    std::vector<Ruru_VM_Shred*> listed = sh.scheduled();
    std::sort(listed.begin(), listed.end());
    std::vector<Ruru_VM_Shred*> expected = model.order;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    for (Ruru_VM_Shred* s : model.order) sh.remove(s);
}

TEST(WakeOrder, RandomSchedulesWakeInTheSortedListsOrder)
{
    struct Row {
        int shreds;
        int periods;
    };
    // Few periods: mostly ties; many: mostly earlier than the tail.
    const Row rows[] = {{8, 3}, {50, 2}, {50, 40}, {300, 1000}};
    for (const Row& r : rows)
        for (unsigned seed = 1; seed <= 5; seed++) run_schedule(seed, r.shreds, r.periods);
}

TEST(WakeOrder, ShredsThatYieldTakeTurnsThousandsOfTimes)
{
    // Shreds that go back to the end of the current time keep one group
    // from ever emptying; now and then one waiting shred is taken out and
    // scheduled again, and one waits for a later time meanwhile.
    Ruru_VM_Shreduler sh;
    Model model;
    std::vector<std::unique_ptr<Ruru_VM_Shred>> all(4);
    for (size_t i = 0; i < all.size(); i++) {
        all[i] = std::make_unique<Ruru_VM_Shred>();
        all[i]->xid = static_cast<t_RRUINT>(i + 1);
    }
    for (size_t i = 0; i < 3; i++) {
        ASSERT_TRUE(sh.shredule(all[i].get(), sh.now_system));
        model.insert(all[i].get());
    }
    ASSERT_TRUE(sh.shredule(all[3].get(), sh.now_system + 5));
    model.insert(all[3].get());
    for (int turn = 0; turn < 5000; turn++) {
        Ruru_VM_Shred* got = sh.get();
        ASSERT_EQ(got, model.get(sh.now_system)) << "turn " << turn;
        ASSERT_NE(got, nullptr);
        if (turn % 100 == 50) {
            Ruru_VM_Shred* waiting = model.order.front();
            ASSERT_TRUE(sh.remove(waiting));
            model.erase(waiting);
            ASSERT_TRUE(sh.shredule(waiting, sh.now_system));
            model.insert(waiting);
        }
        ASSERT_TRUE(sh.shredule(got, sh.now_system));
        model.insert(got);
    }
    std::vector<Ruru_VM_Shred*> listed = sh.scheduled();
    std::sort(listed.begin(), listed.end());
    std::vector<Ruru_VM_Shred*> expected = model.order;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    for (Ruru_VM_Shred* s : model.order) EXPECT_TRUE(sh.remove(s));
}

TEST(WakeOrder, AShredInTheHeapIsFoundAndRefusedASecondPlace)
{
    Ruru_VM_Shreduler sh;
    // Enough later shreds that the early one's place is far from the tail.
    std::vector<std::unique_ptr<Ruru_VM_Shred>> late(40);
    for (size_t i = 0; i < late.size(); i++) {
        late[i] = std::make_unique<Ruru_VM_Shred>();
        late[i]->xid = static_cast<t_RRUINT>(i + 1);
        ASSERT_TRUE(sh.shredule(late[i].get(), 100 + static_cast<double>(i)));
    }
    Ruru_VM_Shred early;
    early.xid = 99;
    ASSERT_TRUE(sh.shredule(&early, 10));
    EXPECT_NE(early.wake_group, nullptr);
    EXPECT_TRUE(early.is_scheduled());
    EXPECT_EQ(sh.lookup(99), &early);
    EXPECT_EQ(sh.highest(), 99u);
    EXPECT_DOUBLE_EQ(sh.m_samps_until_next, 10);
    LogCapture quiet;
    EXPECT_FALSE(sh.shredule(&early, 20));
    EXPECT_TRUE(sh.remove(&early));
    EXPECT_FALSE(early.is_scheduled());
    EXPECT_FALSE(sh.remove(&early));
    for (auto& s : late) EXPECT_TRUE(sh.remove(s.get()));
}

} // namespace
