/*
 * Drives the virtual machine through its messages and its run loop, and checks ids, replies,
 * printed lines and the clock. Most message tests use send, which calls process_msg directly and
 * returns the reply; the queue tests use queue_msg and let compute pick the message up. The Vm
 * tests cover halting, exceptions, refused calls, shutdown and a stop from another thread. A
 * TestMachine made with false as its last argument keeps running without shreds, while the default
 * one halts when its last shred ends.
 */
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "wait_until.h"

namespace {

// Skips the queue, so the message is handled before this returns and the result is the reply
// itself. The message is handed over to process_msg and is not deleted here.
t_RRUINT send(Ruru_VM* vm, t_RRUINT type, t_RRUINT param = 0, Ruru_VM_Code* code = nullptr)
{
    auto* msg = new Ruru_Msg;
    msg->type = type;
    msg->param = param;
    msg->code = code;
    return vm->process_msg(msg);
}

// The wait of 1e9 samples is far longer than the runs in these tests, so the shred stays alive
// until something removes it.
Ruru_VM_Code* sleeper(const char* name) { return make_code(name, {new Test_Wait(1e9), new Test_End}); }

} // namespace

TEST(VmMessages, AddRemoveAndTheirReplies)
{
    TestMachine m(0, 2, 2, false);
    LogCapture log;
    // The reply to an add is the new shred's id, starting at 1 on a fresh machine. The log shows
    // the name without its directory: /a/one.rr becomes one.rr.
    EXPECT_EQ(send(m.vm, MSG_TYPE_ADD, 0, sleeper("/a/one.rr")), 1u);
    EXPECT_EQ(send(m.vm, MSG_TYPE_ADD, 0, sleeper("two.rr")), 2u);
    EXPECT_EQ(send(m.vm, MSG_TYPE_REMOVE, 1), 1u);
    // Id 9 was never given out; 0 can stand for failure because ids start at 1.
    EXPECT_EQ(send(m.vm, MSG_TYPE_REMOVE, 9), 0u);
    EXPECT_EQ(LogCapture::text(), "[ruru](VM): sporking incoming shred: 1 (one.rr)...\n"
                                  "[ruru](VM): sporking incoming shred: 2 (two.rr)...\n"
                                  "[ruru](VM): removing shred: 1 (one.rr)...\n"
                                  "[ruru](VM): cannot remove: no shred with id 9...\n");
}

TEST(VmMessages, RemoveMostRecentSkipsFinishedShreds)
{
    TestMachine m(0, 2, 2, false);
    m.spork(sleeper("s1"));
    m.spork(sleeper("s2"));
    // Gets id 3, the highest, and ends in the run below. The most recent shred is then 2, so the
    // last id given out is not enough to find it.
    m.spork(make_code("s3", {new Test_End}));
    m.vm->run(1); // shred 3 ends
    LogCapture log;
    EXPECT_EQ(send(m.vm, MSG_TYPE_REMOVE, RR_MSG_MOST_RECENT), 2u);
    EXPECT_EQ(LogCapture::text(), "[ruru](VM): removing recent shred: 2 (s2)...\n");
}

TEST(VmMessages, RemoveMostRecentWithNoShreds)
{
    TestMachine m(0, 2, 2, false);
    LogCapture log;
    EXPECT_EQ(send(m.vm, MSG_TYPE_REMOVE, RR_MSG_MOST_RECENT), 0u);
    EXPECT_EQ(LogCapture::text(), "[ruru](VM): no shreds to remove...\n");
}

TEST(VmMessages, RemoveAllNeverStopsAHaltingMachineByItself)
{
    TestMachine m; // halt on
    m.spork(sleeper("a"));
    m.spork(sleeper("b"));
    LogCapture log;
    // Removing all has no single id to answer with, so the reply is a value of its own.
    EXPECT_EQ(send(m.vm, MSG_TYPE_REMOVEALL), RR_MSG_NO_RESULT);
    EXPECT_EQ(LogCapture::text(), "[ruru](VM): removing all (2) shreds...\n");
    EXPECT_EQ(m.vm->m_num_shreds, 0u);
    EXPECT_FALSE(m.vm->run(10)); // no shred finished: the machine goes on
    // The clock shows that the ten samples were really computed and that run did not return early.
    EXPECT_EQ(m.now(), 10);
}

TEST(VmMessages, ReplaceKeepsTheIdAndTheCounter)
{
    TestMachine m(0, 2, 2, false);
    for (int i = 0; i < 5; i++) m.spork(sleeper("old.rr"));
    LogCapture log;
    EXPECT_EQ(send(m.vm, MSG_TYPE_REPLACE, 5, sleeper("new.rr")), 5u);
    EXPECT_EQ(LogCapture::text(), "[ruru](VM): replacing shred 5 (old.rr) with 5 (new.rr)...\n");
    EXPECT_EQ(m.vm->m_num_shreds, 5u);
    Ruru_VM_Status status;
    m.sh()->status(&status);
    // Asserted, not just expected, because index 4 is read next.
    ASSERT_EQ(status.list.size(), 5u);
    EXPECT_EQ(status.list[4]->xid, 5u);
    EXPECT_EQ(status.list[4]->name, "new.rr");
    // The replacement took over id 5 without using up a new one, so the next shred gets 6.
    EXPECT_EQ(m.spork(sleeper("next"))->xid, 6u);
    Ruru_VM_Code* unused = sleeper("none");
    // With an unknown id no shred takes this code over, so the test holds its own reference and
    // drops it afterwards.
    unused->add_ref();
    EXPECT_EQ(send(m.vm, MSG_TYPE_REPLACE, 42, unused), 0u);
    unused->release();
}

TEST(VmMessages, TheLastFreedShredResetsTheIdCounter)
{
    TestMachine m(0, 2, 2, false);
    m.spork(make_code("a", {new Test_End}));
    m.spork(make_code("b", {new Test_End}));
    m.vm->run(1);
    EXPECT_EQ(m.vm->m_num_shreds, 0u);
    // Ids 1 and 2 were used, but with no shred left counting starts over: 1, not 3.
    EXPECT_EQ(m.spork(sleeper("c"))->xid, 1u);
}

TEST(VmMessages, ResetIdTakesTheHighestLiveId)
{
    TestMachine m(0, 2, 2, false);
    for (int i = 0; i < 7; i++) m.spork(sleeper("s"));
    // Leaves shreds 1 and 7. The counter is then pushed up to 20 by hand, and the reset must bring
    // it to one past the highest live id, 7 + 1 = 8.
    for (t_RRUINT id = 2; id <= 6; id++) send(m.vm, MSG_TYPE_REMOVE, id);
    m.vm->m_shred_id = 20;
    testing::internal::CaptureStderr();
    send(m.vm, MSG_TYPE_RESET_ID);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[ruru](VM): reseting shred id to 8...\n");
    EXPECT_EQ(m.spork(sleeper("s"))->xid, 8u);
}

TEST(VmMessages, TimePrintsNowInEveryUnit)
{
    TestMachine m(0, 2, 2, false);
    // At 16000 samples a second this is exactly one second, so the other lines are 1/60, 1/3600,
    // 1/86400 and 1/604800, rounded to six places.
    m.vm->run(16000);
    testing::internal::CaptureStderr();
    send(m.vm, MSG_TYPE_TIME);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[ruru](VM): the values of now:\n"
                                                      "  now = 16000.000000 (samp)\n"
                                                      "      = 1.000000 (second)\n"
                                                      "      = 0.016667 (minute)\n"
                                                      "      = 0.000278 (hour)\n"
                                                      "      = 0.000012 (day)\n"
                                                      "      = 0.000002 (week)\n");
}

TEST(VmMessages, RepliesGoToTheReplyQueue)
{
    TestMachine m(0, 2, 2, false);
    auto* msg = new Ruru_Msg;
    msg->type = MSG_TYPE_ADD;
    msg->code = sleeper("r");
    // With a reply function set, the answered message comes back through get_reply and the test
    // must delete it. The function itself does nothing here.
    msg->reply = [](const Ruru_Msg*) {};
    ASSERT_EQ(m.vm->queue_msg(msg, 1), 1u);
    m.vm->compute();
    Ruru_Msg* answered = m.vm->get_reply();
    ASSERT_EQ(answered, msg);
    EXPECT_EQ(answered->replyA, 1u);
    delete answered;
}

TEST(VmMessages, AQueuedAddRunsInTheSamePass)
{
    TestMachine m(0, 2, 2, false);
    m.vm->run(5);
    auto* msg = new Ruru_Msg;
    msg->type = MSG_TYPE_ADD;
    msg->code = wait_then_record("late", 3);
    m.vm->queue_msg(msg, 1);
    // A single compute both takes the message and runs the new shred, so its first record carries
    // the current time, 5.
    m.vm->compute();
    ASSERT_EQ(wake_log().size(), 1u);
    EXPECT_EQ(wake_log()[0].second, 5);
}

TEST(VmMessages, AFullMessageQueueRefusesInsteadOfOverwriting)
{
    TestMachine m(0, 2, 2, false);
    // A refused message still belongs to the caller, so these are kept and deleted by the test;
    // accepted ones belong to the machine.
    std::vector<Ruru_Msg*> refused;
    t_RRUINT accepted = 0;
    for (int i = 0; i < 2000; i++) {
        auto* msg = new Ruru_Msg;
        msg->type = MSG_TYPE_TIME + 100; // does nothing
        if (m.vm->queue_msg(msg, 1)) accepted++;
        else refused.push_back(msg);
    }
    EXPECT_GT(accepted, 0u);
    EXPECT_EQ(accepted + refused.size(), 2000u);
    EXPECT_FALSE(refused.empty());
    for (Ruru_Msg* msg : refused) delete msg;
    m.vm->compute(); // frees every accepted message
}

TEST(Vm, HaltingMachineStopsWhenTheLastShredEnds)
{
    TestMachine m;
    m.spork(make_code("once", {new Test_Wait(3), new Test_End}));
    LogCapture log;
    LogLevel level(2);
    // A true result means the machine has stopped. The shred ends at sample 3, so the clock stays
    // there and not at 100.
    EXPECT_TRUE(m.vm->run(100));
    EXPECT_FALSE(m.vm->is_running());
    EXPECT_EQ(m.now(), 3);
    EXPECT_NE(LogCapture::text().find("virtual machine stopped..."), std::string::npos);
}

TEST(Vm, LoopingMachineKeepsRunningWithoutShreds)
{
    TestMachine m(0, 2, 2, false);
    m.spork(make_code("once", {new Test_End}));
    EXPECT_FALSE(m.vm->run(100));
    EXPECT_EQ(m.now(), 100);
}

TEST(Vm, RunZeroComputesNothing)
{
    TestMachine m;
    // This shred is due, so an empty log shows that not even one pass was made.
    m.spork(wait_then_record("s", 1));
    EXPECT_FALSE(m.vm->run(0));
    EXPECT_TRUE(wake_log().empty());
}

TEST(Vm, AnExceptionEndsOnlyItsShred)
{
    TestMachine m(0, 2, 2, false);
    // Records at 0, 2, 4, 6 and 8, which makes the five entries below. The other shred throws at
    // 3, so three of them come after the exception.
    m.spork(make_code("steady", {new Test_Record, new Test_Wait(2), new Test_Goto(0)}));
    // The throwing instruction is the second one, hence PC=[1] in the log line.
    m.spork(make_code("faulty.rr", {new Test_Wait(3), new Test_Throw}));
    LogCapture log;
    m.vm->run(10);
    EXPECT_EQ(LogCapture::text(), "[ruru](VM): TestException: in shred[id=2:faulty.rr], PC=[1]\n");
    EXPECT_EQ(wake_log().size(), 5u);
    EXPECT_EQ(m.vm->m_num_shreds, 1u);
}

TEST(Vm, InitializeTwiceAndUnreadyRunAreRefused)
{
    // Declared before the machine, so it is destroyed after it.
    TestTypes types;
    Ruru_VM vm;
    EXPECT_FALSE(vm.run());
    EXPECT_EQ(vm.last_error(), "VM and/or synthesis not initialized...");
    EXPECT_FALSE(vm.initialize_synthesis());
    EXPECT_EQ(vm.last_error(), "VM initialize_synthesis() called on raw VM");
    ASSERT_TRUE(vm.initialize(0, 1, 16000, 256, 8, 0, 0, 1, 1, 0, 0));
    EXPECT_FALSE(vm.initialize(0, 1, 16000, 256, 8, 0, 0, 1, 1, 0, 0));
    EXPECT_EQ(vm.last_error(), "VM already initialized!");
    ASSERT_TRUE(vm.initialize_synthesis());
    EXPECT_FALSE(vm.initialize_synthesis());
    EXPECT_EQ(vm.last_error(), "VM synthesis already initialized");
}

TEST(Vm, InitializeLogsItsSettings)
{
    TestTypes types;
    LogCapture log;
    // The settings are logged at level 2, as the prefix of the lines below shows, so the level is
    // set before initialize runs.
    LogLevel level(2);
    Ruru_VM vm;
    vm.initialize(0, 1, 16000, 256, 8, 0, 0, 1, 1, 0, 0);
    EXPECT_NE(LogCapture::text().find("[ruru]:(2:SYSTEM):  | sample rate: 16000\n"), std::string::npos)
        << LogCapture::text();
    EXPECT_NE(LogCapture::text().find("[ruru]:(2:SYSTEM):  | mode: CALLBACK\n"), std::string::npos);
}

TEST(Vm, ShutdownFreesLiveShredsAndRoots)
{
    auto* m = new TestMachine(0, 2, 2, false);
    Ruru_VM_Shred* s = m->spork(sleeper("alive"));
    // Sporked with s as its parent, so shutdown has to free a parent and its child while both are
    // alive.
    m->vm->spork(sleeper("child"), s);
    EXPECT_TRUE(m->vm->shutdown());
    // A second shutdown finds nothing to do and says so; the delete below must also cope with a
    // machine already shut down.
    EXPECT_FALSE(m->vm->shutdown());
    delete m; // LeakSanitizer checks nothing is left
}

// A thread started next to the machine (the shell) may stop it before run
// has set its running flag; that run must end at once, and the next one run.
TEST(Vm, AStopBeforeTheRunEndsThatRunOnly)
{
    TestTypes types;
    Ruru_VM vm;
    ASSERT_TRUE(vm.initialize(0, 0, 16000, 256, 8, 0, 0, 1, 1, 1, 0)); // fake time, no halt, blocking
    ASSERT_TRUE(vm.initialize_synthesis());
    EXPECT_TRUE(vm.stop());
    std::atomic<bool> ended{false};
    // This run has no sample limit and the machine does not halt by itself, so only the earlier
    // stop can end it.
    std::thread first([&] {
        EXPECT_TRUE(vm.run());
        ended = true;
    });
    bool ended_at_once = wait_until([&] { return ended.load(); });
    // Gets the thread out if the stop was lost, as join would otherwise wait for ever. The check
    // comes after the join because leaving the test with a joinable thread would terminate the
    // program.
    if (!ended_at_once) vm.shutdown();
    first.join();
    EXPECT_TRUE(ended_at_once);
    EXPECT_FALSE(vm.is_running());

    std::thread second([&] { vm.run(); });
    // Waiting for the running flag shows that the first stop was used up and did not end this run
    // too.
    EXPECT_TRUE(wait_until([&] { return vm.is_running(); }));
    vm.stop();
    second.join();
    EXPECT_FALSE(vm.is_running());
}

namespace {
// A global because g_all_detach is a plain function pointer, and a lambda that captures cannot be
// stored in one.
int g_detaches = 0;
} // namespace

// A signal handler only asks; the machine detaches on its own thread at its
// next sample, once per request.
TEST(VmMessages, RequestedDetachRunsOnTheMachinesThreadOnce)
{
    TestMachine m(0, 2, 2, false);
    g_detaches = 0;
    // Put back at the end, since the pointer is shared by the whole process and other tests may
    // use it.
    void (*saved)() = g_all_detach;
    g_all_detach = [] { g_detaches++; };
    rr_request_detach();
    EXPECT_EQ(g_detaches, 0) << "nothing happens in the caller";
    m.vm->run(1);
    EXPECT_EQ(g_detaches, 1);
    // Four more samples without a new request must leave the count at 1.
    m.vm->run(4);
    EXPECT_EQ(g_detaches, 1);
    g_all_detach = saved;
}
