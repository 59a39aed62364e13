// The machine on the audio device's render thread while other threads feed
// it: event broadcasts from one thread and sporked code from another, as a
// device-side listener and the on-the-fly receiver do. Built with the tsan
// preset this is the engine's cross-thread check.
#include <atomic>
#include <chrono>
#include <thread>

#include "host_fixture.h"
#include "ruru_event.h"
#include "wait_until.h"

namespace {

struct Wait_On : Ruru_Instr {
    explicit Wait_On(Ruru_Event* e) : event(e) {}
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override { event->wait(shred, vm); }
    Ruru_Event* event;
};

std::atomic<int> g_wakes{0};
std::atomic<int> g_added_ran{0};

class FedFromOtherThreads : public HostEndTest {
protected:
    void SetUp() override
    {
        HostEndTest::SetUp();
        setenv("PETAL_AUDIO", "file", 1);
        setenv("PETAL_AUDIO_PACE", "fast", 1);
        g_wakes = 0;
        g_added_ran = 0;
    }
    void TearDown() override
    {
        unsetenv("PETAL_AUDIO");
        unsetenv("PETAL_AUDIO_PACE");
        HostEndTest::TearDown();
    }
};


} // namespace

TEST_F(FedFromOtherThreads, BroadcastsAndAddedShredsReachTheRenderThread)
{
    constexpr int k_added = 200;
    TestTypes types;
    LogCapture quiet; // one line per added shred
    auto* vm = new Ruru_VM;
    g_vm = vm;
    ASSERT_TRUE(vm->initialize(1, 0, 16000, 64, 8, 0, 0, 1, 1, 0, 0));
    ASSERT_TRUE(vm->initialize_synthesis());
    auto* e = new Ruru_Event;
    e->add_ref();
    // Waits on the event, counts the wake, waits again.
    vm->spork(make_code("listener", {new Wait_On(e), new Call_Instr([](Ruru_VM*, Ruru_VM_Shred* shred) {
                                         shred->reg->sp -= rr_kind_bytes(kind_FLOAT); // the wake's value
                                         g_wakes++;
                                     }),
                                     new Test_Goto(0)}),
              nullptr);
    bool ran = false;
    std::thread host([&] { ran = vm->run(); });

    std::atomic<bool> posting{true};
    std::thread poster([&] {
        while (posting) {
            e->queue_broadcast();
            std::this_thread::yield();
        }
    });
    std::thread adder([&] {
        for (int i = 0; i < k_added; i++) {
            auto* msg = new Ruru_Msg;
            msg->type = MSG_TYPE_ADD;
            msg->code = make_code("added", {new Test_Wait(3), new Call_Instr([](Ruru_VM*, Ruru_VM_Shred*) {
                                                g_added_ran++;
                                            }),
                                            new Test_End});
            msg->code->add_ref();
            msg->holds_code = true;
            while (!vm->queue_msg(msg, 1)) std::this_thread::yield(); // a full queue refuses
        }
    });
    adder.join();
    EXPECT_TRUE(wait_until([] { return g_added_ran == k_added && g_wakes > 10; }))
        << g_added_ran << " of " << k_added << " added shreds ran; " << g_wakes << " wakes";
    posting = false;
    poster.join();
    EXPECT_TRUE(vm->shutdown());
    host.join();
    EXPECT_TRUE(ran);
    delete vm;
    g_vm = nullptr;
    e->release();
}
