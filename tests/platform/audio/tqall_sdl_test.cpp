// The audio layer over SDL2, on SDL's dummy driver (no sound card needed;
// its capture side delivers silence). Skipped where even that cannot open.
#include "audio_env.h"
#include "audio_sdl.h"
#include "tqall_fixture.h"
#include "set_up_skip.h"

using namespace audio_test;

namespace {

class TQALLSdlTest : public TQALLTest {
protected:
    void SetUp() override
    {
        // The base step shuts the layer down and empties the captured log, so a message found
        // later in a test comes from that test. The variables are set after it and before `init`
        // and `start` run.
        TQALLTest::SetUp();
        env_.set("SDL_AUDIODRIVER", "dummy");
        env_.set("PETAL_AUDIO", "sdl");
        // Unset so that a block size in the developer's own environment cannot change the slicing;
        // the one test that needs a fixed block sets it itself.
        env_.set("PETAL_AUDIO_FRAMES", std::nullopt);
    }

    // Starts the layer on SDL, or skips the test when SDL cannot open.
    bool startOrSkip(Slices& slices)
    {
        // False means "skip", and a refused `init` counts as that too. A failed `start` is a skip
        // when the log names SDL; otherwise it is recorded as a test failure with the whole log.
        if (!TQALL::init(16000, 256, 1)) return false;
        if (!TQALL::start(&Slices::callback, &slices)) {
            if (LogCapture::contains("SDL")) return false; // SDL itself failed
            ADD_FAILURE() << LogCapture::all();
        }
        return true;
    }

    ScopedEnv env_;
};

// A macro rather than a function, because a skip has to return from the test body itself.
#define START_OR_SKIP(slices)                                                   \
    if (!startOrSkip(slices)) {                                                 \
        SKIP_WITHOUT_SET_UP("SDL's dummy audio driver") << LogCapture::all(); \
    }

TEST_F(TQALLSdlTest, LargeSdlBlocksReachTheCallbackAsSlices)
{
    // Four slices to a device block: the device asks for 1024 frames and `init` set slices of 256.
    // It must be set before the layer starts.
    env_.set("PETAL_AUDIO_FRAMES", "1024");
    Slices slices;
    START_OR_SKIP(slices);
    ASSERT_STREQ(TQALL::device()->backend_name(), "sdl");
    // Twelve calls are three whole device blocks, enough to see the slicing start afresh twice.
    ASSERT_TRUE(wait_until([&] { return slices.count.load() >= 12; }));
    TQALL::stop();
    EXPECT_TRUE(LogCapture::contains("TQALL: RIO requested 1024 frames\n")) << LogCapture::all();
    const size_t calls = slices.count.load();
    EXPECT_EQ(calls % 4, 0u) << "whole device blocks only";
    for (size_t k = 0; k < calls; ++k) {
        ASSERT_EQ(slices.frames[k], 256u) << "slice " << k;
        ASSERT_EQ(slices.first_input[k], 0.0f) << "the dummy microphone is silent";
        // Slices of one block lie end to end in the same mono buffer, so each starts 256 floats
        // after the last. Where k is a multiple of 4 a new block begins, and its address is not
        // tied to the previous one.
        if (k % 4) {
            ASSERT_EQ(slices.buffers[k], slices.buffers[k - 1] + 256);
        }
    }
}

TEST_F(TQALLSdlTest, StopWaitsForASlowCallbackAndEndsTheCalls)
{
    Slices slices;
    // Longer than the sound it delivers: 256 frames at 16 kHz last 16 ms.
    slices.sleep_ms = 30;
    START_OR_SKIP(slices);
    // `inside` stays true through the sleep, so `stop` is normally called in mid-callback. Finding
    // it false straight afterwards shows that `stop` waited for the call to end.
    ASSERT_TRUE(wait_until([&] { return slices.inside.load(); }));
    TQALL::stop();
    EXPECT_FALSE(slices.inside.load());
    EXPECT_TRUE(staysAt(slices, slices.count.load()));

    // And it comes back.
    const size_t calls = slices.count.load();
    // A plain int that the callback reads, so it is changed while the layer is stopped.
    slices.sleep_ms = 0;
    ASSERT_TRUE(TQALL::resume());
    ASSERT_TRUE(wait_until([&] { return slices.count.load() > calls + 2; }));
}

TEST_F(TQALLSdlTest, StopFromInsideTheCallbackIsTheLastCall)
{
    Slices slices;
    slices.stop_at = 2;
    START_OR_SKIP(slices);
    ASSERT_TRUE(wait_until([] { return !TQALL::m_isRunning; }));
    EXPECT_TRUE(staysAt(slices, 2));
    ASSERT_TRUE(TQALL::resume()); // closes what the callback could not, then reopens
    // The count runs on from 2, and `stop_at` matches the second call alone, so the calls after
    // the resume do not stop the layer again.
    ASSERT_TRUE(wait_until([&] { return slices.count.load() > 4; }));
}

TEST_F(TQALLSdlTest, StartTwiceFails)
{
    Slices slices;
    START_OR_SKIP(slices);
    EXPECT_FALSE(TQALL::start(&Slices::callback, &slices));
    EXPECT_TRUE(LogCapture::contains("start called when already running\n"));
    EXPECT_TRUE(TQALL::m_isRunning);
}

TEST(SdlAudioDevice, OpensAgainAfterStopAndRefusesASecondStart)
{
    ScopedEnv env;
    env.set("SDL_AUDIODRIVER", "dummy");
    std::string error;
    auto device = platform::make_sdl_audio_device(error);
    if (!device) SKIP_WITHOUT_SET_UP("SDL's dummy audio driver") << error;
    // Declared after `device` and so destroyed before it. Its destructor stops the TQALL layer,
    // which knows nothing of this device, hence the explicit stop at the end.
    Slices slices;
    // Captures nothing, so it converts to the plain function pointer the device takes. It fills
    // `frames * 2` floats because the config below asks for two channels.
    auto render = [](float* buffer, unsigned long frames, void* user) {
        static_cast<Slices*>(user)->count.fetch_add(1);
        std::fill(buffer, buffer + frames * 2, 0.0f);
    };
    const platform::AudioDeviceConfig config{16000, 2, 128};
    if (!device->start(config, render, &slices, error)) SKIP_WITHOUT_SET_UP("SDL's dummy audio driver") << error;
    // The refusal must leave the first stream as it was: the route and rate are read from it next.
    EXPECT_FALSE(device->start(config, render, &slices, error));
    EXPECT_FALSE(device->route().empty());
    EXPECT_EQ(device->hardware_rate(), 16000.0);
    device->stop();
    EXPECT_FALSE(device->running());
    const size_t calls = slices.count.load();
    ASSERT_TRUE(device->start(config, render, &slices, error)) << error;
    ASSERT_TRUE(wait_until([&] { return slices.count.load() > calls; }));
    device->stop(); // before `slices`, which the render calls use, goes
}

// Without PETAL_AUDIO, SDL is used when it has an output device, and the
// silent file device otherwise.
TEST(AudioEnv, AutomaticChoiceFallsBackToTheFileDevice)
{
    ScopedEnv env;
    env.set("PETAL_AUDIO", std::nullopt);
    std::string error;
    env.set("SDL_AUDIODRIVER", "no-such-driver");
    auto fallback = platform::make_audio_device_from_env(error);
    ASSERT_NE(fallback, nullptr) << error;
    EXPECT_STREQ(fallback->backend_name(), "file");

    env.set("SDL_AUDIODRIVER", "dummy");
    if (!platform::sdl_audio_output_exists()) SKIP_WITHOUT_SET_UP("SDL's dummy audio driver");
    auto sdl = platform::make_audio_device_from_env(error);
    ASSERT_NE(sdl, nullptr) << error;
    EXPECT_STREQ(sdl->backend_name(), "sdl");
}

} // namespace
