// The render callback on a fake-time machine: the silent first slice, time
// advancing by the slice, silence after a stop, and every slice written
// whole whatever its length.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine_fixture.h"

namespace {

// The dac's channels play the sample time: left +t, right -t.
bool left_time(Ruru_Object* self, SAMPLE, SAMPLE* out, Ruru_VM_Shred*)
{
    *out = static_cast<SAMPLE>(static_cast<Ruru_UGen*>(self)->m_time);
    return true;
}
bool right_time(Ruru_Object* self, SAMPLE, SAMPLE* out, Ruru_VM_Shred*)
{
    *out = -static_cast<SAMPLE>(static_cast<Ruru_UGen*>(self)->m_time);
    return true;
}

// What a slice of `frames` starting after sample `start` must hold.
std::vector<SAMPLE> times_after(double start, t_RRUINT frames)
{
    std::vector<SAMPLE> expected;
    for (t_RRUINT k = 1; k <= frames; k++) {
        expected.push_back(static_cast<SAMPLE>(start + k));
        expected.push_back(-static_cast<SAMPLE>(start + k));
    }
    return expected;
}

// A stereo fake-time machine whose output is the sample time.
class RenderCallback : public testing::Test {
protected:
    explicit RenderCallback(bool halt = false) : m(0, 2, 2, halt), m_saved_priority(Ruru_VM::our_priority)
    {
        m.vm->m_dac->m_multi_chan[0]->tick = left_time;
        m.vm->m_dac->m_multi_chan[1]->tick = right_time;
        Ruru_VM::our_priority = 0x7fffffff;
    }
    ~RenderCallback() override { Ruru_VM::our_priority = m_saved_priority; }

    // One render call on a slice that holds something else on entry.
    std::vector<SAMPLE> render(t_RRUINT frames)
    {
        std::vector<SAMPLE> slice(static_cast<size_t>(frames) * 2, 7.5f);
        Digitalio::cb2(slice.data(), frames, m.vm);
        return slice;
    }

    TestMachine m;

private:
    t_RRINT m_saved_priority;
};

class HaltingRenderCallback : public RenderCallback {
protected:
    HaltingRenderCallback() : RenderCallback(true) {}
};

TEST_F(RenderCallback, FirstSliceIsSilentAndLaterSlicesAdvanceTimeByTheirFrames)
{
    Ruru_VM::our_priority = 60;
    // The first call raises the calling thread's priority: give it a thread of its own.
    std::thread render_thread([&] {
        EXPECT_EQ(render(256), std::vector<SAMPLE>(512, 0.0f));
        EXPECT_EQ(m.now(), 0);
        EXPECT_EQ(render(256), times_after(0, 256));
        EXPECT_EQ(m.now(), 256);
        EXPECT_EQ(render(128), times_after(256, 128));
        EXPECT_EQ(m.now(), 384);
    });
    render_thread.join();
}

TEST_F(RenderCallback, WithPrioritiesLeftAloneTheFirstSliceAlreadyRuns)
{
    EXPECT_EQ(render(256), times_after(0, 256));
    EXPECT_EQ(m.now(), 256);
}

TEST_F(RenderCallback, AfterStopEverySliceIsSilent)
{
    render(256);
    m.vm->stop();
    for (t_RRUINT frames : {256u, 100u, 256u}) EXPECT_EQ(render(frames), std::vector<SAMPLE>(frames * 2, 0.0f));
}

// The output side must restart at the slice's first sample every time: a
// region left over from a longer or shorter slice would repeat old samples.
TEST_F(RenderCallback, SlicesOfAnyLengthAreWrittenWholeAndInOrder)
{
    double t = 0;
    for (t_RRUINT frames : {100u, 100u, 56u, 256u, 1u, 255u, 37u, 256u, 256u}) {
        EXPECT_EQ(render(frames), times_after(t, frames)) << "slice of " << frames << " after " << t;
        t += frames;
        EXPECT_EQ(m.now(), t);
    }
}

TEST_F(RenderCallback, SlicesLongerThanTheBufferAreRunABufferAtATime)
{
    EXPECT_EQ(render(600), times_after(0, 600));
    EXPECT_EQ(m.now(), 600);
    EXPECT_EQ(render(40), times_after(600, 40));
}

TEST_F(HaltingRenderCallback, SamplesAfterTheMachineStoppedInASliceAreSilentNotStale)
{
    m.spork(make_code("ends.rr", {new Test_Wait(300), new Test_End}));
    EXPECT_EQ(render(256), times_after(0, 256));
    std::vector<SAMPLE> expected = times_after(256, 44);
    expected.resize(512, 0.0f);
    EXPECT_EQ(render(256), expected);
    EXPECT_FALSE(m.vm->is_running());
    EXPECT_EQ(render(256), std::vector<SAMPLE>(512, 0.0f));
}

} // namespace
