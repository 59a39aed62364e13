// The engine in callback mode on a real audio layer: the file-driven device
// at full speed drives the machine from its own render thread.
#include <signal.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "TQALL.h"
#include "audio_device.h"
#include "host_fixture.h"

namespace {

// Every engine in these tests gets the file device, paced as fast as it goes.
class CallbackHostTest : public HostEndTest {
protected:
    void SetUp() override
    {
        HostEndTest::SetUp();
        // The final 1 overwrites a value already in the environment, so a developer's own audio
        // settings do not affect these tests.
        setenv("PETAL_AUDIO", "file", 1);
        setenv("PETAL_AUDIO_PACE", "fast", 1);
    }
    void TearDown() override
    {
        // The variables belong to the whole process, so they are removed to keep later tests in
        // this binary off the file device.
        unsetenv("PETAL_AUDIO");
        unsetenv("PETAL_AUDIO_PACE");
        HostEndTest::TearDown();
    }
};

class Refusing_Device : public platform::AudioDevice {
public:
    const char* backend_name() const override { return "refusing"; }
    bool start(const platform::AudioDeviceConfig&, platform::AudioRenderFn, void*, std::string& error) override
    {
        // A device reports failure by filling in `error` and returning false.
        error = "no device here";
        return false;
    }
    void stop() override {}
    bool running() const override { return false; }
    std::string route() const override { return "None"; }
    double hardware_rate() const override { return 16000; }
    std::string describe() const override { return "refusing device"; }
};

TEST_F(CallbackHostTest, AFailedAudioStartIsReportedAndEndsTheHost)
{
    // Ownership of the device passes to the audio layer here, ahead of the run, so the host meets
    // the refusal when it starts audio.
    TQALL::useDevice(std::make_unique<Refusing_Device>());
    compiler.programs["a.rr"] = [] { return step_then_loop("a.rr", [](Ruru_VM*, Ruru_VM_Shred*) {}); };
    Host_Result r = run({"a.rr"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("[ruru]: cannot start real-time audio (try using --silent/-s)\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(g_vm, nullptr);
}

TEST_F(CallbackHostTest, TheDeviceAdvancesTimeUntilTheLastShredEnds)
{
    // Static so that the lambda can write it without a capture. It begins at -1, which no wake
    // time can equal, so a step that never ran fails the check.
    static double woke_at = -1;
    compiler.programs["wait.rr"] = [] {
        // At `--srate16000` this wait is one second of sample time, but the fast pace means it
        // need not take a second of real time. The recorded time must be exactly 16000, and the
        // shred's end then lets the host finish with status 0.
        return make_code("wait.rr", {new Test_Wait(16000), new Call_Instr([](Ruru_VM* vm, Ruru_VM_Shred*) {
                                         woke_at = vm->shreduler()->now_system;
                                     }),
                                     new Test_End});
    };
    Host_Result r = run({"--srate16000", "--out1", "--in1", "wait.rr"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(woke_at, 16000);
    EXPECT_EQ(g_vm, nullptr);
}

TEST_F(CallbackHostTest, KillFromTheRenderThreadEndsTheEngineWithStatus1)
{
    compiler.programs["kill.rr"] = [] {
        // The wait comes first because a shred's first pass runs on the host thread; after 1000
        // samples the step runs on the render thread, which is the case under test.
        return make_code("kill.rr", {new Test_Wait(1000), new Call_Instr([](Ruru_VM* vm, Ruru_VM_Shred*) {
                                         auto* msg = new Ruru_Msg;
                                         msg->type = MSG_TYPE_KILL;
                                         vm->process_msg(msg);
                                     }),
                                     new Test_Wait(1), new Test_Goto(2)});
    };
    Host_Result r = run({"kill.rr"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("[ruru](VM): KILL received...."), std::string::npos) << r.err;
    EXPECT_EQ(g_vm, nullptr);
}

TEST_F(CallbackHostTest, InterruptOnTheRenderThreadEndsTheEngineWithStatus2)
{
    compiler.programs["int.rr"] = [] {
        // `raise` delivers the signal to the calling thread, so the handler runs on the render
        // thread. The loop after it keeps the shred alive, leaving the interrupt as the only way
        // out.
        return make_code("int.rr", {new Test_Wait(1000), new Call_Instr([](Ruru_VM*, Ruru_VM_Shred*) { raise(SIGINT); }),
                                    new Test_Wait(1), new Test_Goto(2)});
    };
    Host_Result r = run({"int.rr"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("[ruru]: cleaning up...\n"), std::string::npos) << r.err;
    EXPECT_EQ(g_vm, nullptr);
}

// The application shuts the machine down from its own thread while the
// render thread may be inside a slice: nothing may be freed under it.
TEST_F(CallbackHostTest, ShutdownWaitsForTheSliceInProgress)
{
    // Atomic because the render thread writes these while the test thread polls them.
    static std::atomic<bool> inside{false};
    static std::atomic<int> slow_steps{0};
    TestTypes types;
    auto* vm = new Ruru_VM;
    g_vm = vm;
    ASSERT_TRUE(vm->initialize(1, 0, 16000, 256, 8, 0, 0, 1, 1, 0, 0));
    ASSERT_TRUE(vm->initialize_synthesis());
    // `inside` is true for the whole 150 ms sleep, and `slow_steps` goes up only once the sleep is
    // over. The test thread can therefore tell that one pass has finished and another is in
    // progress.
    vm->spork(make_code("slow.rr", {new Call_Instr([](Ruru_VM*, Ruru_VM_Shred*) {
                                        inside = true;
                                        std::this_thread::sleep_for(std::chrono::milliseconds(150));
                                        slow_steps++;
                                        inside = false;
                                    }),
                                    new Test_Wait(256), new Test_Goto(0)}),
              nullptr);
    // A plain bool is enough, because it is read only after `host` has been joined.
    bool ran = false;
    std::thread host([&] { ran = vm->run(); });
    // The first pass runs on the host thread; wait for a later one on the render thread.
    while (slow_steps < 1 || !inside) std::this_thread::yield();
    // Called while a step is most likely still asleep, so shutdown has to wait for that slice to
    // finish before it returns.
    EXPECT_TRUE(vm->shutdown());
    EXPECT_FALSE(inside) << "shutdown returned while a slice was still running";
    int steps = slow_steps;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(slow_steps, steps) << "no slice runs after shutdown";
    // The machine is deleted only after this join, since the host thread may still be inside
    // `vm->run()` until then.
    host.join();
    EXPECT_TRUE(ran);
    delete vm;
    g_vm = nullptr;
}

} // namespace
