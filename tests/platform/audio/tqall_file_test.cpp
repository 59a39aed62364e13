// The audio layer over the file-driven device: configuration, slicing,
// gains, start and stop.
#include "tqall_fixture.h"
#include "set_up_skip.h"

using namespace audio_test;

namespace {

// init() stores the configuration and sets the starting gains but opens nothing: even with a
// driver that does not exist it succeeds, and device() stays null. A bad device choice shows up in
// start().
TEST_F(TQALLTest, InitNeedsNoDeviceAndRecordsTheConfiguration)
{
    ScopedEnv env;
    env.set("PETAL_AUDIO", "sdl");
    env.set("SDL_AUDIODRIVER", "no-such-driver"); // a device could not open
    ASSERT_TRUE(TQALL::init(16000, 256, 1));
    EXPECT_TRUE(TQALL::m_hasInit);
    EXPECT_FALSE(TQALL::m_isRunning);
    EXPECT_EQ(TQALL::device(), nullptr);
    EXPECT_EQ(TQALL::m_frameSize, 256u);
    EXPECT_EQ(TQALL::m_srate, 16000.0);
    EXPECT_EQ(TQALL::m_channels, 1u);
    EXPECT_EQ(TQALL::m_hardwareModel, 2);
    EXPECT_EQ(TQALL::m_outputGain, 1.0);
    EXPECT_EQ(TQALL::m_inputGain, 1.25);

    // A second init() is refused even with the same values; the tests that set the layer up
    // repeatedly call shutdown() in between.
    EXPECT_FALSE(TQALL::init(16000, 256, 1));
    EXPECT_TRUE(LogCapture::contains("init called when already has init\n"));
}

TEST_F(TQALLTest, InitCapsTheSliceAt4096Frames)
{
    // A slice that is too large is cut to the limit rather than refused, unlike a size of zero,
    // which fails in the next test.
    ASSERT_TRUE(TQALL::init(16000, 100000, 1));
    EXPECT_EQ(TQALL::m_frameSize, 4096u);
}

TEST_F(TQALLTest, InitRefusesAConfigurationItCannotRun)
{
    struct Case {
        double srate;
        unsigned long frames, channels;
        const char* message;
    };
    // NaN and infinity have rows of their own because a plain "not above zero" test lets both
    // through: comparisons with NaN are false, and infinity is greater than zero.
    const Case cases[] = {
        {0, 256, 1, "invalid sample rate"},       {-16000, 256, 1, "invalid sample rate"},
        {NAN, 256, 1, "invalid sample rate"},     {INFINITY, 256, 1, "invalid sample rate"},
        {16000, 0, 1, "invalid frame size"},      {16000, 256, 0, "invalid channel count"},
        {16000, 256, 256, "invalid channel count"},
    };
    for (const Case& c : cases) {
        // Several rows expect the same message, so a line left over from the row before would let
        // a silent refusal pass.
        LogCapture::clear();
        EXPECT_FALSE(TQALL::init(c.srate, c.frames, c.channels)) << c.message;
        // A refused init must leave the flag clear, or the next row would be turned away as
        // already initialised instead of for its own bad value.
        EXPECT_FALSE(TQALL::m_hasInit);
        EXPECT_TRUE(LogCapture::contains(c.message)) << LogCapture::all();
    }
    EXPECT_TRUE(TQALL::init(16000, 256, 1)); // nothing was left half-done
}

// A sine made by sox passes through a callback that leaves the buffer as it
// is: the output is the input, sample for sample with no delay, scaled by
// the mono input gain (1.25 / 2 on this platform's model) and the output
// gain (1.0 on an unknown route).
TEST_F(TQALLTest, PassThroughTurnsAnInputWavIntoTheSameOutputWav)
{
    if (!have_sox()) SKIP_WITHOUT_SET_UP("sox");
    const std::string in = scratch_path("sine_in.wav"), out = scratch_path("sine_out.wav");
    // Half a second at 16000 Hz gives the 8000 frames expected below.
    ASSERT_EQ(std::system(("sox -D -n -r 16000 -c 1 -b 16 '" + in + "' synth 0.5 sine 440 vol 0.5").c_str()), 0);

    useFileDevice(fastFiles(in, out));
    ASSERT_TRUE(TQALL::init(16000, 256, 1));
    Slices slices;
    ASSERT_TRUE(TQALL::start(&Slices::callback, &slices));
    ASSERT_TRUE(wait_until([] { return TQALL::device()->finished(); }));
    TQALL::stop();

    const std::vector<float> input = readWav(in), output = readWav(out);
    ASSERT_EQ(input.size(), 8000u);
    ASSERT_EQ(output.size(), input.size());
    for (size_t i = 0; i < input.size(); ++i) ASSERT_NEAR(output[i], input[i] * 0.625f, 1e-6f) << "frame " << i;
    EXPECT_EQ(slices.count.load(), 8000u / 256 + 1); // 31 whole slices and one of 64 frames
    EXPECT_EQ(slices.frames[31], 64u);
    EXPECT_TRUE(LogCapture::contains("route is 'File'\n"));
}

// The same run, with the device and its files chosen through the environment.
TEST_F(TQALLTest, EnvironmentChoosesAndConfiguresTheFileDevice)
{
    const std::string in = scratch_path("env_in.wav"), out = scratch_path("env_out.wav");
    writeConstantWav(in, 16000, 1, 3000, 0.4f);
    ScopedEnv env;
    env.set("PETAL_AUDIO", "file");
    env.set("PETAL_AUDIO_IN", in);
    env.set("PETAL_AUDIO_OUT", out);
    env.set("PETAL_AUDIO_OUT_FORMAT", "s16");
    env.set("PETAL_AUDIO_PACE", "fast");
    env.set("PETAL_AUDIO_FRAMES", "1000");
    env.set("PETAL_AUDIO_ROUTE", "Speaker");
    ASSERT_TRUE(TQALL::init(16000, 256, 1));
    Slices slices;
    ASSERT_TRUE(TQALL::start(&Slices::callback, &slices));
    ASSERT_STREQ(TQALL::device()->backend_name(), "file");
    ASSERT_TRUE(wait_until([] { return TQALL::device()->finished(); }));
    TQALL::stop();

    // The device's block and the layer's slice are separate sizes: 1000 frames come from the
    // environment, 256 from init().
    EXPECT_TRUE(LogCapture::contains("TQALL: RIO requested 1000 frames\n"));
    EXPECT_EQ(TQALL::m_outputGain, 3.6); // "Speaker" on model 2
    const std::vector<float> output = readWav(out);
    ASSERT_EQ(output.size(), 3000u);
    // The expected value is 0.4 x 0.625 x 3.6 = 0.9, which stays below full scale and so is not
    // clipped. The output is 16-bit, hence a tolerance of one step, 1/32768.
    for (float v : output) ASSERT_NEAR(v, 0.4f * 0.625f * 3.6f, 1.0f / 32768);
    // Each block of 1000 frames is cut into 256, 256, 256 and 232.
    for (size_t k = 0; k < slices.count.load(); ++k) ASSERT_LE(slices.frames[k], 256u);
}

TEST_F(TQALLTest, StartFailsOnAnEnvironmentItCannotRead)
{
    ScopedEnv env;
    env.set("PETAL_AUDIO", "bogus");
    // init() succeeds although the variable is already wrong; the environment's choice of device
    // is judged in start(), which fails and leaves the layer not running.
    ASSERT_TRUE(TQALL::init(16000, 256, 1));
    Slices slices;
    EXPECT_FALSE(TQALL::start(&Slices::callback, &slices));
    EXPECT_FALSE(TQALL::m_isRunning);
    EXPECT_TRUE(LogCapture::contains("invalid PETAL_AUDIO 'bogus'"));
    EXPECT_TRUE(LogCapture::contains("couldn't start audio unit...\n"));
}

// Whatever block the device hands over, the callback sees consecutive
// slices of at most the configured size.
TEST_F(TQALLTest, CutsEachDeviceBlockIntoConsecutiveSlices)
{
    struct Case {
        unsigned long slice, block;
        unsigned channels;
        std::vector<unsigned long> expected;
    };
    // 19 slices of 256 cover 4864 of the 5000 frames, which leaves a last slice of 136.
    std::vector<unsigned long> big(19, 256);
    big.push_back(5000 - 19 * 256);
    // Slices count frames, not samples, so 300 frames split into 256 and 44 for one channel and
    // for two. In the last row the slice is capped at 4096, which leaves 904.
    const std::vector<Case> cases = {
        {256, 1024, 1, {256, 256, 256, 256}},
        {256, 300, 1, {256, 44}},
        {256, 300, 2, {256, 44}},
        {256, 256, 1, {256}},
        {256, 100, 1, {100}},
        {256, 5000, 1, big},
        {100000, 5000, 1, {4096, 904}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("slice " + std::to_string(c.slice) + " block " + std::to_string(c.block) + " x" +
                     std::to_string(c.channels));
        // Ends the previous row's setup; init() would refuse a layer that is still initialised.
        TQALL::shutdown();
        auto settings = fastFiles("", "", c.block);
        settings.seconds = double(c.block) / 16000; // exactly one device block
        useFileDevice(settings);
        ASSERT_TRUE(TQALL::init(16000, c.slice, c.channels));
        Slices slices;
        slices.channels = c.channels;
        ASSERT_TRUE(TQALL::start(&Slices::callback, &slices));
        ASSERT_TRUE(wait_until([] { return TQALL::device()->finished(); }));
        TQALL::stop();
        ASSERT_EQ(slices.count.load(), c.expected.size());
        for (size_t k = 0; k < c.expected.size(); ++k) {
            EXPECT_EQ(slices.frames[k], c.expected[k]) << "slice " << k;
            // The slices must be views into one device buffer, not copies: slice k starts k slice
            // lengths after the first. Pointers step by sample, so frames are multiplied by
            // channels: with 256 frames in stereo the second slice begins 512 floats on. The cap
            // is applied as init() applies it.
            const unsigned long first_frame = k * std::min(c.slice, TQALL::kMaxFrames);
            EXPECT_EQ(slices.buffers[k], slices.buffers[0] + first_frame * c.channels) << "slice " << k;
        }
    }
}

TEST_F(TQALLTest, GainTableFollowsRouteAndHardwareModel)
{
    // output_before is the gain in force before the call; it shows whether an unknown route leaves
    // the output gain alone or resets it.
    struct Case {
        const char* route;
        int model;
        double output_before, output, input;
        const char* message;
    };
    // Routes are matched by a word inside the name: "HeadsetInOut" takes the 'Headset' gain. The
    // output gain depends on word and model together, the input gain on the model alone: 1.65 for
    // model 1 and 1.25 for models 2 to 4.
    const Case cases[] = {
        {"Receiver", 2, 1.0, 6.0, 1.25, "using 'Receiver' output gain setting\n"},
        {"Receiver", 4, 1.0, 3.6, 1.25, "using 'Receiver' output gain setting\n"},
        {"Headset", 1, 1.0, 2.0, 1.65, "using 'Headset' output gain setting\n"},
        {"HeadsetInOut", 3, 1.0, 3.0, 1.25, "using 'Headset' output gain setting\n"},
        {"Headphones", 4, 1.0, 4.0, 1.25, "using 'Headphone' output gain setting\n"},
        {"LineOut", 2, 1.0, 4.0, 1.25, "using 'LineOut' output gain setting\n"},
        {"SpeakerAndMicrophone", 1, 1.0, 1.5, 1.65, "using 'Speaker' output gain setting\n"},
        // Both words: "Speaker" comes first in the search order.
        {"Speaker and Headset", 1, 1.0, 1.5, 1.65, "using 'Speaker' output gain setting\n"},
        // No known word: the output gain stays, the input gain is set anyway.
        {"USB Audio", 1, 2.5, 2.5, 1.65, "TQALL: warning: unknown route, using default output gain setting\n"},
        {"", 2, 1.0, 1.0, 1.25, "TQALL: warning: unknown route"},
    };
    for (const Case& c : cases) {
        LogCapture::clear();
        // The state is set directly and init() is not called, so each row tests the table by
        // itself, without a device whose route could replace the one given here.
        TQALL::m_currentRoute = c.route;
        TQALL::m_hardwareModel = c.model;
        TQALL::m_outputGain = c.output_before;
        // Zero is not a value in the table; without it, the 1.25 or 1.65 left by the row before
        // could hide an input gain that was not set.
        TQALL::m_inputGain = 0;
        TQALL::configureGains();
        EXPECT_EQ(TQALL::m_outputGain, c.output) << c.route << " model " << c.model;
        EXPECT_EQ(TQALL::m_inputGain, c.input) << c.route << " model " << c.model;
        EXPECT_TRUE(LogCapture::contains(c.message)) << LogCapture::all();
    }
}

// The line that reports the route quotes its name once on each side.
TEST_F(TQALLTest, RouteLineQuotesTheRouteNameOnce)
{
    ASSERT_TRUE(TQALL::init(16000, 256, 1));
    // init() already reports the gains, at a time when no device has named a route. The newline at
    // the front of the searched text ties the match to the start of a line.
    EXPECT_TRUE(LogCapture::contains("\nroute = '(unknown)' (output gain = 1.000000, input gain = 1.250000)\n"))
        << LogCapture::all();
    TQALL::m_currentRoute = "File";
    TQALL::applyGains();
    EXPECT_TRUE(LogCapture::contains("\nroute = 'File' (output gain = 1.000000, input gain = 1.250000)\n"))
        << LogCapture::all();
}

// Gains as the callback and the output file see them: a mono microphone at
// half scale times the input gain, stereo at the input gain; the output
// times the route's gain ("Headset" on model 2: 4.0).
TEST_F(TQALLTest, AppliesInputAndOutputGainsAroundTheCallback)
{
    for (unsigned channels : {1u, 2u}) {
        SCOPED_TRACE(std::to_string(channels) + " channel(s)");
        TQALL::shutdown();
        const std::string in = scratch_path("gain_in.wav"), out = scratch_path("gain_out.wav");
        writeConstantWav(in, 16000, channels, 600, 0.2f);
        auto settings = fastFiles(in, out);
        // The word is found in the middle of the name, so this route takes the "Headset" gain.
        settings.route = "Wired Headset";
        useFileDevice(settings);
        ASSERT_TRUE(TQALL::init(16000, 256, channels));
        Slices slices;
        slices.channels = channels;
        // The callback's output does not depend on its input here, so the two gains can be checked
        // apart: the input in first_input, the output in the file.
        slices.output = 0.1f;
        ASSERT_TRUE(TQALL::start(&Slices::callback, &slices));
        ASSERT_TRUE(wait_until([] { return TQALL::device()->finished(); }));
        TQALL::stop();
        EXPECT_EQ(TQALL::m_outputGain, 4.0);
        // Mono gives 0.2 x 1.25 / 2 = 0.125, stereo 0.2 x 1.25 = 0.25.
        EXPECT_FLOAT_EQ(slices.first_input[0], channels == 1 ? 0.2f * 1.25f / 2 : 0.2f * 1.25f);
        const std::vector<float> output = readWav(out);
        ASSERT_EQ(output.size(), 600u * channels);
        // 0.1 from the callback times the route's 4.0, the same for both channel counts: the
        // halving for mono applies to the input and not to the output.
        for (float v : output) ASSERT_FLOAT_EQ(v, 0.4f);
    }
}

TEST_F(TQALLTest, MuteAndSoftPauseSilenceTheOutputWithoutCallingTheEngine)
{
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which == 0 ? "mute" : "soft pause");
        TQALL::shutdown();
        const std::string in = scratch_path("mute_in.wav"), out = scratch_path("mute_out.wav");
        writeConstantWav(in, 16000, 1, 700, 0.5f);
        useFileDevice(fastFiles(in, out));
        ASSERT_TRUE(TQALL::init(16000, 256, 1));
        // Silence is switched on before the start; on a fast device, slices could reach the
        // callback before a flag set afterwards took effect.
        if (which == 0) TQALL::m_isMute = true;
        else TQALL::softPause();
        Slices slices;
        ASSERT_TRUE(TQALL::start(&Slices::callback, &slices));
        ASSERT_TRUE(wait_until([] { return TQALL::device()->finished(); }));
        EXPECT_TRUE(TQALL::m_isRunning); // the device keeps running
        TQALL::stop();
        EXPECT_EQ(slices.count.load(), 0u);
        const std::vector<float> output = readWav(out);
        ASSERT_EQ(output.size(), 700u);
        // The input is 0.5, so exact zeros show that the buffer was cleared. Merely skipping the
        // callback would let the microphone through to the output.
        for (float v : output) ASSERT_EQ(v, 0.0f);
    }
    TQALL::softResume();
    EXPECT_FALSE(TQALL::m_softPause);
}

TEST_F(TQALLTest, StartRefusesWhenNotInitialisedRunningOrWithoutCallback)
{
    Slices slices;
    EXPECT_FALSE(TQALL::start(&Slices::callback, &slices));
    EXPECT_TRUE(LogCapture::contains("start called when not inited\n"));

    auto settings = fastFiles("", "");
    // Realtime pace keeps the layer busy while the second start is tried and the later calls are
    // counted.
    settings.pace = platform::AudioPace::realtime;
    useFileDevice(settings);
    ASSERT_TRUE(TQALL::init(16000, 256, 1));
    // The refusal leaves the initialised layer as it was: the start with a callback below succeeds
    // without another init().
    EXPECT_FALSE(TQALL::start(nullptr, &slices));
    EXPECT_TRUE(LogCapture::contains("start called with no callback\n"));
    EXPECT_FALSE(TQALL::m_isRunning);

    ASSERT_TRUE(TQALL::start(&Slices::callback, &slices));
    Slices other;
    EXPECT_FALSE(TQALL::start(&Slices::callback, &other));
    EXPECT_TRUE(LogCapture::contains("start called when already running\n"));
    EXPECT_TRUE(TQALL::m_isRunning);
    ASSERT_TRUE(wait_until([&] { return slices.count.load() > 2; }));
    EXPECT_EQ(other.count.load(), 0u); // the first callback stays in use
}

TEST_F(TQALLTest, AFailedStartIsNeverMarkedStarted)
{
    // The directory does not exist, but the output file is created when the device starts, so
    // neither this call nor init() reports it.
    useFileDevice(fastFiles("", scratch_path("no/such/dir/out.wav")));
    ASSERT_TRUE(TQALL::init(16000, 256, 1));
    Slices slices;
    EXPECT_FALSE(TQALL::start(&Slices::callback, &slices));
    EXPECT_FALSE(TQALL::m_isRunning);
    EXPECT_TRUE(LogCapture::contains("cannot create"));
    EXPECT_TRUE(LogCapture::contains("couldn't start audio unit...\n"));
    EXPECT_FALSE(TQALL::resume()); // the same device fails the same way
    EXPECT_FALSE(TQALL::m_isRunning);

    // With a device that works, the same layer starts.
    auto settings = fastFiles("", "");
    settings.seconds = 0.1;
    // The device can be replaced at once because the failed start did not leave the layer running;
    // the configuration from init() is kept.
    useFileDevice(settings);
    ASSERT_TRUE(TQALL::start(&Slices::callback, &slices));
    EXPECT_TRUE(TQALL::m_isRunning);
    ASSERT_TRUE(wait_until([] { return TQALL::device()->finished(); }));
    // 0.1 s is 1600 frames: six whole slices make 1536, and one of 64 follows.
    EXPECT_EQ(slices.count.load(), 1600u / 256 + 1);
}

// stop() returns only once a running callback has finished, and nothing is
// called afterwards.
TEST_F(TQALLTest, StopWaitsForASlowCallbackAndEndsTheCalls)
{
    auto settings = fastFiles("", "", 1024);
    useFileDevice(settings);
    ASSERT_TRUE(TQALL::init(16000, 256, 1));
    Slices slices;
    // The sleep holds each callback open long enough for stop() to arrive while one is inside; the
    // wait below makes sure of that before stopping.
    slices.sleep_ms = 20;
    ASSERT_TRUE(TQALL::start(&Slices::callback, &slices));
    ASSERT_TRUE(wait_until([&] { return slices.inside.load(); }));
    TQALL::stop();
    // Checked straight after stop() with no waiting. If stop() returned early, the callback could
    // still be using slices, which lives on this test's stack.
    EXPECT_FALSE(slices.inside.load());
    EXPECT_FALSE(TQALL::m_isRunning);
    const size_t calls = slices.count.load();
    EXPECT_GE(calls, 1u);
    EXPECT_TRUE(staysAt(slices, calls));
    TQALL::stop(); // stopping a stopped layer does nothing
}

// A callback that stops the layer is the last one called: the rest of its
// device block is silence, and nothing follows.
TEST_F(TQALLTest, StopFromInsideTheCallbackSilencesTheRestOfTheBlock)
{
    const std::string in = scratch_path("inside_in.wav"), out = scratch_path("inside_out.wav");
    writeConstantWav(in, 16000, 1, 2048, 0.8f);
    useFileDevice(fastFiles(in, out, 1024));
    ASSERT_TRUE(TQALL::init(16000, 256, 1));
    Slices slices;
    // The third call stops the layer from within. Its own slice is still played, so 3 x 256 = 768
    // frames carry sound and the last 256 of the block are silent.
    slices.stop_at = 3;
    ASSERT_TRUE(TQALL::start(&Slices::callback, &slices));
    ASSERT_TRUE(wait_until([] { return !TQALL::m_isRunning; }));
    EXPECT_TRUE(staysAt(slices, 3));
    TQALL::shutdown(); // closes the output file

    const std::vector<float> output = readWav(out);
    // The input holds two blocks of 1024 frames, yet one is written: the stop lets the current
    // block finish and the second is not rendered.
    ASSERT_EQ(output.size(), 1024u);
    for (size_t i = 0; i < 768; ++i) ASSERT_FLOAT_EQ(output[i], 0.5f) << i; // 0.8 x 1.25 / 2
    for (size_t i = 768; i < 1024; ++i) ASSERT_EQ(output[i], 0.0f) << i;
}

TEST_F(TQALLTest, ResumeRestartsWithTheCallbackOfTheFirstStart)
{
    // resume() is refused in three states, each with its own message: before init(), before a
    // first start(), and while running.
    ASSERT_FALSE(TQALL::resume());
    EXPECT_TRUE(LogCapture::contains("resume called when not inited\n"));

    auto settings = fastFiles("", "");
    settings.pace = platform::AudioPace::realtime;
    useFileDevice(settings);
    ASSERT_TRUE(TQALL::init(16000, 256, 1));
    EXPECT_FALSE(TQALL::resume());
    EXPECT_TRUE(LogCapture::contains("resume called before start\n"));

    Slices slices;
    ASSERT_TRUE(TQALL::start(&Slices::callback, &slices));
    EXPECT_FALSE(TQALL::resume());
    EXPECT_TRUE(LogCapture::contains("resume called when already running\n"));
    ASSERT_TRUE(wait_until([&] { return slices.count.load() > 0; }));
    TQALL::stop();
    // The count can be read right after stop(), since stop() waits for a running callback to
    // finish.
    const size_t calls = slices.count.load();
    EXPECT_TRUE(staysAt(slices, calls));

    // resume() takes no arguments; the same slices object counting on shows that the callback and
    // its data were kept from start() across the stop.
    ASSERT_TRUE(TQALL::resume());
    EXPECT_TRUE(TQALL::m_isRunning);
    ASSERT_TRUE(wait_until([&] { return slices.count.load() > calls + 2; }));
}

} // namespace
