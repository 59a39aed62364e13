/*
 * Runs FileAudioDevice against real WAV files and checks both the calls it makes and the file it
 * writes. A test writes an input, starts the device with Calls::render as its callback, waits for
 * the device's own thread to finish, stops it and reads the output back. Calls is shared between
 * the test and that thread, so its atomic count tells the test how far rendering has got. Most
 * runs use the fast pace, and stop() comes before the output is read.
 */
#include "audio_file.h"
#include "audio_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace platform;
using audio_test::scratch_path;

namespace {

// Samples are interleaved, so their number divided by the channels gives the frames: 3 samples in
// 3 channels are one frame. A failed ASSERT here leaves only this helper, and the calling test
// goes on.
void write_wav(const std::string& path, unsigned rate, unsigned channels, const std::vector<float>& samples)
{
    WavWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(path, rate, channels, WavSampleFormat::float32, error)) << error;
    ASSERT_TRUE(writer.write(samples.data(), samples.size() / channels));
    ASSERT_TRUE(writer.close());
}

// Uses EXPECT because ASSERT returns without a value, which a function returning a vector does not
// allow.
std::vector<float> read_wav(const std::string& path, unsigned* channels = nullptr)
{
    WavReader reader;
    std::string error;
    EXPECT_TRUE(reader.open(path, error)) << error;
    std::vector<float> all(reader.frames() * reader.channels());
    reader.read(all.data(), reader.frames());
    if (channels) *channels = reader.channels();
    return all;
}

// Records the size of every render call and, optionally, adds one to every sample.
struct Calls {
    // Sized in advance so that render never allocates. Calls after the first 1024 are still
    // counted, but their sizes are not kept.
    std::vector<unsigned long> sizes = std::vector<unsigned long>(1024);
    std::atomic<size_t> count{0};
    bool add_one = false;
    // Has to match the device's channel count when add_one is set, or only part of each buffer is
    // changed.
    unsigned channels = 1;
    size_t stop_at = 0; // stop the device from inside call number `stop_at`
    AudioDevice* device = nullptr;

    // A static function, so that it can be passed as a plain callback; the object comes back
    // through `user`. The buffer holds the input on entry and the output on return.
    static void render(float* buffer, unsigned long frames, void* user)
    {
        auto* self = static_cast<Calls*>(user);
        const size_t n = self->count.load();
        if (n < self->sizes.size()) self->sizes[n] = frames;
        if (self->add_one)
            for (unsigned long i = 0; i < frames * self->channels; ++i) buffer[i] += 1.0f;
        // Stored after the size and samples are written, so a thread that reads n here finds the
        // first n sizes filled in, and before stop(), so the stopping call is counted too.
        self->count.store(n + 1);
        if (self->stop_at && n + 1 == self->stop_at) self->device->stop();
    }
};

FileAudioSettings fast(const std::string& in, const std::string& out, unsigned long block)
{
    FileAudioSettings s;
    s.input_path = in;
    s.output_path = out;
    s.pace = AudioPace::fast;
    s.block_frames = block;
    return s;
}

TEST(FileAudioDevice, RunsTheWholeInputWithAShorterLastBlock)
{
    const std::string in = scratch_path("fd_in.wav"), out = scratch_path("fd_out.wav");
    std::vector<float> samples(1000);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = float(i) / 2000.0f;
    write_wav(in, 8000, 1, samples);

    FileAudioDevice device(fast(in, out, 256));
    Calls calls;
    calls.add_one = true;
    std::string error;
    // The block of 256 in the settings wins over the 64 asked for here, as the sizes below show.
    ASSERT_TRUE(device.start({8000, 1, 64}, &Calls::render, &calls, error)) << error;
    ASSERT_TRUE(audio_test::wait_until([&] { return device.finished(); }));
    device.stop();

    ASSERT_EQ(calls.count.load(), 4u);
    EXPECT_EQ(calls.sizes[0], 256u);
    // 1000 frames make three blocks of 256, or 768, and a last one of 232.
    EXPECT_EQ(calls.sizes[3], 1000u - 3 * 256);
    EXPECT_EQ(device.frames_rendered(), 1000u);
    const std::vector<float> back = read_wav(out);
    ASSERT_EQ(back.size(), samples.size());
    for (size_t i = 0; i < samples.size(); ++i) ASSERT_FLOAT_EQ(back[i], samples[i] + 1.0f) << i;
}

TEST(FileAudioDevice, MapsFileChannelsOntoDeviceChannels)
{
    struct Case {
        unsigned file_channels, device_channels;
        std::vector<float> file, expected;
    };
    const std::vector<Case> cases = {
        {1, 2, {0.1f, 0.2f}, {0.1f, 0.1f, 0.2f, 0.2f}},        // mono feeds every channel
        {3, 2, {0.1f, 0.2f, 0.3f}, {0.1f, 0.2f}},              // extra channels dropped
        {2, 3, {0.1f, 0.2f}, {0.1f, 0.2f, 0.0f}},              // missing ones are silence
    };
    for (const Case& c : cases) {
        const std::string in = scratch_path("map_in.wav"), out = scratch_path("map_out.wav");
        write_wav(in, 8000, c.file_channels, c.file);
        FileAudioDevice device(fast(in, out, 16));
        Calls calls;
        std::string error;
        ASSERT_TRUE(device.start({8000, c.device_channels, 16}, &Calls::render, &calls, error)) << error;
        ASSERT_TRUE(audio_test::wait_until([&] { return device.finished(); }));
        device.stop();
        unsigned channels = 0;
        // Exact comparison works because both files hold float32 samples and render leaves them
        // unchanged here.
        EXPECT_EQ(read_wav(out, &channels), c.expected) << c.file_channels << " -> " << c.device_channels;
        EXPECT_EQ(channels, c.device_channels);
    }
}

TEST(FileAudioDevice, WithoutInputRunsSilenceForTheGivenSeconds)
{
    const std::string out = scratch_path("silence_out.wav");
    FileAudioSettings s = fast("", out, 100);
    // 0.05 s at 8000 Hz is 400 frames, or four blocks of 100.
    s.seconds = 0.05;
    FileAudioDevice device(s);
    Calls calls;
    calls.add_one = true;
    std::string error;
    ASSERT_TRUE(device.start({8000, 1, 100}, &Calls::render, &calls, error)) << error;
    ASSERT_TRUE(audio_test::wait_until([&] { return device.finished(); }));
    device.stop();
    const std::vector<float> back = read_wav(out);
    ASSERT_EQ(back.size(), 400u);
    for (float v : back) ASSERT_EQ(v, 1.0f); // silence in, plus one
}

TEST(FileAudioDevice, StartFailsCleanlyOnBadFiles)
{
    const std::string in = scratch_path("rate_in.wav");
    write_wav(in, 44100, 1, std::vector<float>(10));
    struct Case {
        FileAudioSettings settings;
        const char* message;
    };
    // In order: the file's rate differs from the 16000 Hz asked for, the input does not exist, and
    // the output's folder does not exist. An empty path means no file on that side.
    const std::vector<Case> cases = {
        {fast(in, "", 16), "44100 Hz"},
        {fast(scratch_path("missing.wav"), "", 16), "cannot open"},
        {fast("", scratch_path("no/dir/out.wav"), 16), "cannot create"},
    };
    for (const Case& c : cases) {
        FileAudioDevice device(c.settings);
        Calls calls;
        std::string error;
        EXPECT_FALSE(device.start({16000, 1, 16}, &Calls::render, &calls, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_FALSE(device.running());
        EXPECT_EQ(calls.count.load(), 0u);
    }
}

TEST(FileAudioDevice, StopFromInsideARenderCallEndsTheCalls)
{
    // With neither an input nor a length there is no natural end, so the run lasts until stop() is
    // called.
    FileAudioSettings s = fast("", "", 32);
    FileAudioDevice device(s);
    Calls calls;
    calls.stop_at = 3;
    calls.device = &device;
    std::string error;
    ASSERT_TRUE(device.start({8000, 1, 32}, &Calls::render, &calls, error)) << error;
    ASSERT_TRUE(audio_test::wait_until([&] { return !device.running(); }));
    // Leaves time for a wrong fourth call to show up before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(calls.count.load(), 3u);
    // It starts again, and carries on from where it was.
    calls.stop_at = 0;
    ASSERT_TRUE(device.start({8000, 1, 32}, &Calls::render, &calls, error)) << error;
    ASSERT_TRUE(audio_test::wait_until([&] { return calls.count.load() > 5; }));
    device.stop();
    // Both totals run on across the restart: the three calls before it count as well, each of 32
    // frames.
    EXPECT_EQ(device.frames_rendered(), 32u * calls.count.load());
}

TEST(FileAudioDevice, KeepsTheFormatOfItsFirstStart)
{
    Calls calls; // outlives the device, which may still be calling it
    FileAudioDevice device(fast("", "", 32));
    std::string error;
    ASSERT_TRUE(device.start({8000, 1, 32}, &Calls::render, &calls, error)) << error;
    EXPECT_FALSE(device.start({8000, 1, 32}, &Calls::render, &calls, error)) << "already running";
    device.stop();
    // Stopping does not free the format: another rate is still refused, while the next line shows
    // that another block size is accepted.
    EXPECT_FALSE(device.start({16000, 1, 32}, &Calls::render, &calls, error));
    EXPECT_TRUE(device.start({8000, 1, 64}, &Calls::render, &calls, error)) << error;
}

} // namespace
