/*
 * Checks how shreds wait on an event and how signal, broadcast and a broadcast queued from another
 * thread wake them. A waiting shred runs three instructions: it joins the event's queue, logs its
 * id with the value the wake-up left on its stack, and ends. The tests advance the machine a few
 * samples at a time and compare that log and the event's reference count, since every waiter holds
 * a count until it wakes or is removed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine_fixture.h"
#include "ruru_event.h"
#include "ruru_type.h"

namespace {

// Waits on the event in its operand-stack slot, then records the wake value.
struct Test_WaitOn : Ruru_Instr {
    explicit Test_WaitOn(Ruru_Event* e) : event(e) {}
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override { event->wait(shred, vm); }
    // A plain pointer that takes no count: the test must keep the event alive until the shred has
    // run this instruction and holds a count of its own.
    Ruru_Event* event;
};

struct Test_RecordPopped : Ruru_Instr {
    void execute(Ruru_VM*, Ruru_VM_Shred* shred) override
    {
        wake_log().emplace_back(shred->xid, rr_pop_float(shred->reg->sp));
    }
};

// The recording instruction pops what the wake-up pushes, so it has to come straight after the
// wait.
Ruru_VM_Code* waiter(Ruru_Event* e) { return make_code("waiter", {new Test_WaitOn(e), new Test_RecordPopped, new Test_End}); }

} // namespace

TEST(Event, SignalWakesTheLongestWaiterAndBroadcastWakesAllInOrder)
{
    TestMachine m(0, 2, 2, false);
    auto* e = new Ruru_Event;
    e->add_ref();
    for (int i = 0; i < 3; i++) m.spork(waiter(e));
    m.vm->run(4);
    EXPECT_EQ(e->ref_count(), 4u); // each waiter holds a count
    e->signal();
    m.vm->run(3);
    e->broadcast();
    m.vm->run(1);
    using Wakes = std::vector<std::pair<t_RRUINT, double>>;
    // Shred 1 is signalled at time 4; the other two stay queued until the broadcast at 7 and wake
    // in the order they joined.
    EXPECT_EQ(wake_log(), (Wakes{{1, 4}, {2, 7}, {3, 7}}));
    EXPECT_EQ(e->ref_count(), 1u);
    e->release();
}

TEST(Event, RemovingAWaiterKeepsTheOthersAndDropsItsCount)
{
    TestMachine m(0, 2, 2, false);
    auto* e = new Ruru_Event;
    e->add_ref();
    Ruru_VM_Shred* a = m.spork(waiter(e));
    m.spork(waiter(e));
    m.vm->run(1);
    LogCapture log;
    auto* msg = new Ruru_Msg;
    msg->type = MSG_TYPE_REMOVE;
    msg->param = a->xid;
    EXPECT_EQ(m.vm->process_msg(msg), 1u);
    EXPECT_EQ(e->ref_count(), 2u);
    // The shred has already left the queue, so a second removal finds nothing and must not drop
    // another count.
    EXPECT_EQ(e->remove(a), 0u);
    e->broadcast();
    m.vm->run(1);
    EXPECT_EQ(wake_log().size(), 1u);
    EXPECT_EQ(wake_log()[0].first, 2u);
    e->release();
}

TEST(Event, AnEventOnlyItsWaitersHoldOutlivesTheProgramReference)
{
    TestMachine m(0, 2, 2, false);
    auto* e = new Ruru_Event;
    e->add_ref();
    m.spork(waiter(e));
    m.vm->run(1);
    e->release(); // the program drops it; the waiter still holds it
    m.vm->run(1);
    auto* msg = new Ruru_Msg;
    msg->type = MSG_TYPE_REMOVEALL;
    m.vm->process_msg(msg); // the waiter goes, and the event with it
    m.vm->run(1);
}

TEST(Event, QueuedBroadcastFromAnotherThreadWakesInTheNextPass)
{
    TestMachine m(0, 2, 2, false);
    auto* e = new Ruru_Event;
    e->add_ref();
    m.spork(waiter(e));
    m.vm->run(2);
    std::thread poster([e] { e->queue_broadcast(); });
    // Joining first makes sure the request is queued before the machine runs again.
    poster.join();
    m.vm->run(1);
    ASSERT_EQ(wake_log().size(), 1u);
    // The wake value is 2, the time at which the pass begins, so the queue is served before the
    // clock moves on.
    EXPECT_EQ(wake_log()[0].second, 2);
    EXPECT_EQ(e->ref_count(), 1u); // the queued record's count is gone too
    e->release();
}

TEST(Event, QueuedBroadcastWithoutWaitersIsLost)
{
    TestMachine m(0, 2, 2, false);
    auto* e = new Ruru_Event;
    e->add_ref();
    e->queue_broadcast();
    m.spork(waiter(e));
    // The request is served while nobody waits and is not kept for the shred that joins
    // afterwards.
    m.vm->run(3);
    EXPECT_TRUE(wake_log().empty());
    auto* msg = new Ruru_Msg;
    // The shred still waits and holds a count; removing it lets the release below free the event.
    msg->type = MSG_TYPE_REMOVEALL;
    m.vm->process_msg(msg);
    e->release();
}

namespace {

// Started inside the native function and joined by the test, because a std::thread destroyed while
// joinable ends the program.
std::thread g_arrival;

// A can_wait during which something becomes ready: it finds nothing yet,
// then another thread makes the event ready and asks for the wake-up
// before the shred has joined the wait queue.
void arrival_during_check(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_int = 1;
    auto* e = static_cast<Ruru_Event*>(self);
    g_arrival = std::thread([e] { e->queue_broadcast(); });
    // Holds the check open long enough for the other thread to post its request before the shred
    // is queued.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

} // namespace

TEST(Event, AWakeUpAskedForBetweenTheCheckAndTheWaitIsNotLost)
{
    TestMachine m(0, 2, 2, false);
    auto* e = new Ruru_Event;
    e->add_ref();
    Ruru_VM_Code* code = make_code("can_wait", {});
    code->native_func = reinterpret_cast<void*>(arrival_during_check);
    auto* can_wait = new Ruru_Func;
    can_wait->add_ref();
    can_wait->code = code;
    code->add_ref();
    e->vtable = new Ruru_Obj_VTable;
    // Fills every slot up to the can_wait index with the same function, so that the index is
    // valid.
    e->vtable->funcs.assign(Ruru_Event::our_can_wait + 1, can_wait);

    m.spork(waiter(e));
    m.vm->run(1);
    g_arrival.join();
    m.vm->run(1);
    ASSERT_EQ(wake_log().size(), 1u) << "the wake-up came after the check and still reached the shred";
    EXPECT_EQ(e->ref_count(), 1u);
    e->release();
    can_wait->release();
}
