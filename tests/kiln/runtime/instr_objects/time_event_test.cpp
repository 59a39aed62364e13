// Advancing time, waiting on events and being woken, the machine's unit
// generators, connecting and disconnecting.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "instr_objects_fixture.h"
#include "ruru_instr_print.h"
#include "ruru_instr_time.h"

namespace {

using Times = std::vector<std::pair<t_RRUINT, double>>;

// Pushes the shred's now plus an offset, as `now + d` would.
struct Test_Push_Time : Ruru_Instr {
    explicit Test_Push_Time(double offset) : m_offset(offset) {}
    // The time is computed when the instruction runs, not when it is built: after a wait of 5, an
    // offset of -1 pushes 4.
    void execute(Ruru_VM*, Ruru_VM_Shred* shred) override { rr_push_float(shred->reg->sp, shred->now + m_offset); }
    double m_offset;
};

// Calls signal() or broadcast() on an event, as its members do.
struct Test_Signal : Ruru_Instr {
    Test_Signal(Ruru_Event* e, bool all) : m_event(e), m_all(all) {}
    void execute(Ruru_VM*, Ruru_VM_Shred*) override
    {
        if (m_all) m_event->broadcast();
        else m_event->signal();
    }
    // A plain pointer without a count; the test has to keep the event alive while the machine
    // runs.
    Ruru_Event* m_event;
    bool m_all;
};

// Waits on the event, then records the time the wait yielded and ends.
Ruru_VM_Code* waiter(const char* name, Ruru_Event* e)
{
    // The wait takes the event from the stack, and on waking the shred finds the current time
    // there, which the next instruction records.
    return make_code(name, {new Test_Push_Ptr(e), new Ruru_Instr_Event_Wait, new Test_Take_Time, new Test_End});
}

struct TimeEvent : InstrTest {
    // Without a type this makes a plain event. The object comes back with count 0, so the caller
    // either puts it in a Held or deletes it.
    Ruru_Event* new_event(Ruru_Type* type = nullptr)
    {
        return static_cast<Ruru_Event*>(instantiate_and_initialize_object(type ? type : t.event, nullptr));
    }
};

} // namespace

TEST_F(TimeEvent, AdvancingToNowYieldsBehindShredsDueThen)
{
    m.spork(make_code("a", {new Test_Record, new Test_Push_Time(0), new Ruru_Instr_Time_Advance, new Test_Take_Time,
                            new Test_Record, new Test_End}));
    m.spork(make_code("b", {new Test_Record, new Test_End}));
    m.vm->run(3);
    // The first shred a test sporks has id 2, the next 3. Shred a records, yields although its
    // target is the present, b runs, and only then does a record again, all at time 0.
    EXPECT_EQ(wake_log(), (Times{{2, 0}, {3, 0}, {2, 0}}));
    EXPECT_EQ(Test_Take_Time::taken(), (Times{{2, 0}}));
}

TEST_F(TimeEvent, AdvancingWakesAtTheTimeWithTheTimeOnTheStack)
{
    m.spork(make_code("a", {new Test_Push_Time(10), new Ruru_Instr_Time_Advance, new Test_Take_Time, new Test_Record,
                            new Test_End}));
    // The run goes past the wake time of 10, so the recorded 10 is the time asked for and not the
    // end of the run.
    m.vm->run(20);
    EXPECT_EQ(wake_log(), (Times{{2, 10}}));
    EXPECT_EQ(Test_Take_Time::taken(), (Times{{2, 10}}));
}

TEST_F(TimeEvent, AdvancingIntoThePastEndsTheShredWithItsLine)
{
    m.spork(make_code("late", {new Test_Wait(5), new Test_Push_Time(-1), new Ruru_Instr_Time_Advance, new Test_Record,
                               new Test_End}));
    // This shred records at the start as well as after its wait, hence the two entries at 0 and 8.
    m.spork(wait_then_record("other", 8));
    m.vm->run(10);
    // The late shred wakes at 5 and asks for 5 - 1 = 4. PC=[2] is the position of the advance,
    // counted from 0, and the record after it is not reached.
    EXPECT_EQ(LogCapture::text(), "[ruru](VM): DestTimeNegativeException: '4.000000' in shred[id=2:late], PC=[2]\n");
    EXPECT_EQ(wake_log(), (Times{{3, 0}, {3, 8}})) << "only the late shred ended";
}

// A NaN time (say, now plus 0/0 samples) used to enter the wake-time list
// and make the shred's clock NaN.
TEST_F(TimeEvent, AdvancingToNotANumberIsRefusedLikeThePast)
{
    m.spork(make_code("nan", {new Test_Push_Time(std::nan("")), new Ruru_Instr_Time_Advance, new Test_Record,
                              new Test_End}));
    m.spork(wait_then_record("other", 2));
    m.vm->run(5);
    // Every ordered comparison with NaN is false, so a test of the form "target less than now"
    // alone would let it through; it has to be refused explicitly.
    EXPECT_EQ(LogCapture::text(), "[ruru](VM): DestTimeNegativeException: 'nan' in shred[id=2:nan], PC=[1]\n");
    EXPECT_EQ(wake_log(), (Times{{3, 0}, {3, 2}}));
}

TEST_F(TimeEvent, SignalWakesTheLongestWaiterAndBroadcastTheRestInOrder)
{
    Held<Ruru_Event> e(new_event());
    // The controller runs first: its first signal comes before anybody
    // waits and is lost.
    m.spork(make_code("ctl", {new Test_Signal(e.get(), false), new Test_Wait(5), new Test_Signal(e.get(), false),
                              new Test_Wait(3), new Test_Signal(e.get(), true), new Test_End}));
    // The three waiters get ids 3, 4 and 5 and start waiting at time 0 in that order.
    m.spork(waiter("a", e.get()));
    m.spork(waiter("b", e.get()));
    m.spork(waiter("c", e.get()));
    m.vm->run(20);
    // The signal at 5 wakes only shred 3. The broadcast at 5 + 3 = 8 wakes 4 and then 5, the order
    // in which they began to wait.
    EXPECT_EQ(Test_Take_Time::taken(), (Times{{3, 5}, {4, 8}, {5, 8}}));
    EXPECT_EQ(e->ref_count(), 1u) << "woken shreds gave their counts back";
    EXPECT_TRUE(m.sh()->blocked.empty());
}

TEST_F(TimeEvent, AnEventThatDeclinesTheWaitYieldsNowAtOnce)
{
    // A class whose native can_wait answers 0.
    Ruru_Type* never = t.user("NeverWait", t.event);
    auto* code = new Ruru_VM_Code;
    // The unary plus turns the lambda into a plain function pointer, which the cast to void*
    // needs.
    code->native_func = reinterpret_cast<void*>(
        +[](Ruru_Object*, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*) { ret->v_int = 0; });
    Ruru_Func can_wait;
    code->add_ref();
    can_wait.code = code; // counted: the function releases it
    never->info->obj_v_table.funcs = {&can_wait};
    // The index at which can_wait is looked up in the type's function table; 0 selects the single
    // entry placed there above.
    Ruru_Event::our_can_wait = 0;
    Held<Ruru_Event> e(new_event(never));
    m.spork(make_code("w", {new Test_Wait(3), new Test_Push_Ptr(e.get()), new Ruru_Instr_Event_Wait,
                            new Test_Take_Time, new Test_End}));
    m.vm->run(5);
    // Nobody signals the event, so the time 3 can only come from the wait that was declined right
    // after the shred woke.
    EXPECT_EQ(Test_Take_Time::taken(), (Times{{2, 3}}));
    EXPECT_EQ(e->ref_count(), 1u);
}

TEST_F(TimeEvent, WaitingOnNullEndsOnlyThatShred)
{
    m.spork(make_code("w", {new Test_Push_Ptr(nullptr), new Ruru_Instr_Event_Wait, new Test_Record, new Test_End}));
    m.spork(wait_then_record("other", 2));
    m.vm->run(5);
    EXPECT_EQ(LogCapture::text(), "[ruru](VM): NullPointerException: (null Event wait) in shred[id=2:w], PC=[1]\n");
    EXPECT_EQ(wake_log(), (Times{{3, 0}, {3, 2}}));
}

TEST_F(TimeEvent, ABroadcastFromAnotherThreadWakesTheWaiterInTheNextPass)
{
    Held<Ruru_Event> e(new_event());
    m.spork(waiter("w", e.get()));
    m.spork(make_code("keep", {new Test_Wait(100), new Test_End})); // keeps the machine running
    // Brings the waiter to its wait and the machine's clock to 3.
    m.vm->run(3);
    EXPECT_TRUE(Test_Take_Time::taken().empty());
    std::thread other([&] { e->queue_broadcast(); });
    // Joining first makes sure the broadcast is queued before the checks, so the result does not
    // depend on thread timing.
    other.join();
    EXPECT_TRUE(Test_Take_Time::taken().empty()) << "nothing happens outside the machine's pass";
    m.vm->run(1);
    // The waiter is woken at 3, the time at which the first run stopped.
    EXPECT_EQ(Test_Take_Time::taken(), (Times{{2, 3}}));
    EXPECT_EQ(e->ref_count(), 1u) << "the queued record's count is given back";
}

TEST_F(TimeEvent, AQueuedBroadcastWithNoWaiterIsLost)
{
    Held<Ruru_Event> e(new_event());
    std::thread other([&] { e->queue_broadcast(); });
    // The broadcast is queued before the machine has run the waiter, so no shred is waiting on the
    // event yet.
    other.join();
    m.spork(waiter("w", e.get()));
    m.spork(make_code("keep", {new Test_Wait(100), new Test_End}));
    m.vm->run(5);
    EXPECT_TRUE(Test_Take_Time::taken().empty());
    // The waiter is still blocked, which shows that it reached its wait and was not merely late.
    EXPECT_EQ(m.sh()->blocked.size(), 1u);
}

// Broadcasting an event that no variable holds yet used to free it.
TEST_F(TimeEvent, BroadcastingAnUnheldEventWithoutWaitersKeepsIt)
{
    Ruru_Event* e = new_event();
    e->broadcast();
    e->signal();
    // The event is left without a Held on purpose, since a count of 0 is the case to cover.
    EXPECT_EQ(e->ref_count(), 0u);
    delete e; // still alive: deleting it here is the only deletion
}

TEST_F(TimeEvent, BuiltInUnitGeneratorsArePushed)
{
    exec(Ruru_Instr_DAC());
    exec(Ruru_Instr_ADC());
    exec(Ruru_Instr_Bunghole());
    // Popped in reverse order of the pushes, so the last one comes off first.
    EXPECT_EQ(rr_pop_ptr(sp()), m.vm->m_bunghole);
    EXPECT_EQ(rr_pop_ptr(sp()), m.vm->m_adc);
    EXPECT_EQ(rr_pop_ptr(sp()), m.vm->m_dac);
}

TEST_F(TimeEvent, LinkingPassesTheDestinationAlongAndUnlinkingUndoesIt)
{
    Held<Ruru_UGen> a(static_cast<Ruru_UGen*>(instantiate_and_initialize_object(t.ugen, shred)));
    Held<Ruru_UGen> b(static_cast<Ruru_UGen*>(instantiate_and_initialize_object(t.ugen, shred)));
    push_ptr(a.get());
    push_ptr(b.get());
    // The source is pushed first and the destination on top. The link leaves the destination on
    // the stack, where it serves as the source of the next link.
    exec(Ruru_Instr_UGen_Link());
    exec(Ruru_Instr_DAC());
    exec(Ruru_Instr_UGen_Link()); // a => b => dac
    EXPECT_EQ(rr_pop_ptr(sp()), m.vm->m_dac);
    EXPECT_TRUE(b->is_connected_from(a.get()));
    // The connection is checked on the first channel of the dac, not on the dac itself.
    EXPECT_TRUE(m.vm->m_dac->m_multi_chan[0]->is_connected_from(b.get()));

    push_ptr(a.get());
    push_ptr(b.get());
    exec(Ruru_Instr_UGen_UnLink());
    EXPECT_EQ(rr_pop_ptr(sp()), b.get());
    EXPECT_FALSE(b->is_connected_from(a.get()));
    // The link's count on the source is gone again and only the one from Held remains.
    EXPECT_EQ(a->ref_count(), 1u);
    EXPECT_EQ(depth(), 0u);
    // The unlink above undid only a => b; b is still connected to the machine's dac and has to be
    // detached before the test lets go of it.
    b->disconnect(true);
}

// Unlinking null used to dereference it.
TEST_F(TimeEvent, LinkingOrUnlinkingNullEndsTheShred)
{
    Held<Ruru_UGen> a(static_cast<Ruru_UGen*>(instantiate_and_initialize_object(t.ugen, shred)));
    struct Case {
        bool unlink;
        bool null_source;
    } cases[] = {{false, true}, {false, false}, {true, true}, {true, false}};
    for (const Case& c : cases) {
        // The trace number encodes the case: 2 for unlink plus 1 for a null source, so 3 is
        // unlinking with a null source.
        SCOPED_TRACE(c.unlink * 2 + c.null_source);
        LogCapture::text().clear();
        shred->is_done = false;
        push_ptr(c.null_source ? nullptr : a.get());
        push_ptr(c.null_source ? a.get() : nullptr);
        if (c.unlink) exec(Ruru_Instr_UGen_UnLink());
        else exec(Ruru_Instr_UGen_Link());
        EXPECT_EQ(LogCapture::text(), line("NullPointerException: (UGen link)"));
        EXPECT_TRUE(ended());
        // Both operands are popped and no destination is pushed when the link is refused.
        EXPECT_EQ(depth(), 0u);
    }
}

TEST_F(TimeEvent, EventWaitMemberAndIOMembersEndOnlyTheCallingShred)
{
    shred->pc = 2;
    Ruru_DL_Return ret{};
    rr_event_wait_member(nullptr, nullptr, &ret, shred);
    EXPECT_EQ(LogCapture::text(),
              line("UnsupportedOperation: (Event.wait: wait by ruruing the event to now)"));
    EXPECT_TRUE(ended());

    LogCapture::text().clear();
    shred->is_done = false;
    rr_io_abstract_member(nullptr, nullptr, &ret, shred);
    // Two texts are expected here, the report and the exception line, so each is searched for
    // instead of comparing the whole log.
    EXPECT_NE(LogCapture::text().find("(IO): internal error! inside an abstract function! help!"), std::string::npos);
    EXPECT_NE(LogCapture::text().find(line("UnsupportedOperation: (IO abstract function)")), std::string::npos);
    EXPECT_TRUE(ended());

    // Without a calling shred there is nothing to end: only the report.
    LogCapture::text().clear();
    rr_event_wait_member(nullptr, nullptr, &ret, nullptr);
    rr_io_abstract_member(nullptr, nullptr, &ret, nullptr);
    // Exception lines begin with this prefix, so its absence shows that neither call raised one.
    EXPECT_EQ(LogCapture::text().find("[ruru](VM):"), std::string::npos);
}
