// Fixture for the audio layer's tests: a fresh layer per test, its log
// captured, and a callback that records every slice it is handed.
#pragma once

#include "TQALL.h"
#include "audio_file.h"
#include "audio_test_util.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>

namespace audio_test {

class LogCapture {
public:
    static void sink(const char* format, va_list args)
    {
        char line[1024];
        std::vsnprintf(line, sizeof line, format, args);
        std::lock_guard<std::mutex> lock(mutex());
        text() += line;
    }
    static bool contains(const std::string& needle)
    {
        std::lock_guard<std::mutex> lock(mutex());
        return text().find(needle) != std::string::npos;
    }
    static std::string all()
    {
        std::lock_guard<std::mutex> lock(mutex());
        return text();
    }
    static void clear()
    {
        std::lock_guard<std::mutex> lock(mutex());
        text().clear();
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::string& text()
    {
        static std::string t;
        return t;
    }
};

// The engine's side of the layer, as a recorder. Preallocated: it runs on
// the render thread.
struct Slices {
    static constexpr size_t kMax = 1 << 14;
    std::array<unsigned long, kMax> frames{};
    std::array<float*, kMax> buffers{};
    std::array<float, kMax> first_input{};
    std::atomic<size_t> count{0};
    float output = NAN;        // when set, every sample of the slice becomes this
    unsigned channels = 1;
    int sleep_ms = 0;          // a slow engine
    size_t stop_at = 0;        // call TQALL::stop from inside call number `stop_at`
    std::atomic<bool> inside{false};

    // The layer may still be calling back into this record when a test ends
    // (or fails part-way): it stops before the record goes.
    ~Slices() { TQALL::stop(); }

    static void callback(float* buffer, unsigned long n, void* user)
    {
        auto* self = static_cast<Slices*>(user);
        self->inside.store(true);
        const size_t k = self->count.load();
        if (k < kMax) {
            self->frames[k] = n;
            self->buffers[k] = buffer;
            self->first_input[k] = buffer[0];
        }
        if (!std::isnan(self->output))
            for (unsigned long i = 0; i < n * self->channels; ++i) buffer[i] = self->output;
        if (self->sleep_ms) std::this_thread::sleep_for(std::chrono::milliseconds(self->sleep_ms));
        self->count.store(k + 1);
        if (self->stop_at && k + 1 == self->stop_at) TQALL::stop();
        self->inside.store(false);
    }
};

class TQALLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TQALL::shutdown();
        LogCapture::clear();
        TQALL::setLogger(&LogCapture::sink);
    }
    void TearDown() override
    {
        TQALL::shutdown();
        TQALL::setLogger(nullptr);
    }

    static platform::FileAudioDevice* useFileDevice(platform::FileAudioSettings settings)
    {
        auto device = std::make_unique<platform::FileAudioDevice>(std::move(settings));
        platform::FileAudioDevice* raw = device.get();
        EXPECT_TRUE(TQALL::useDevice(std::move(device)));
        return raw;
    }

    static platform::FileAudioSettings fastFiles(const std::string& in, const std::string& out,
                                                 unsigned long block = 0)
    {
        platform::FileAudioSettings s;
        s.input_path = in;
        s.output_path = out;
        s.pace = platform::AudioPace::fast;
        s.block_frames = block;
        return s;
    }

    // Calls seen stay the same over a while: nothing is calling any more.
    static bool staysAt(const Slices& slices, size_t count)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        return slices.count.load() == count;
    }
};

inline void writeConstantWav(const std::string& path, unsigned rate, unsigned channels, size_t frames, float value)
{
    platform::WavWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(path, rate, channels, platform::WavSampleFormat::float32, error)) << error;
    std::vector<float> samples(frames * channels, value);
    ASSERT_TRUE(writer.write(samples.data(), frames));
    ASSERT_TRUE(writer.close());
}

inline std::vector<float> readWav(const std::string& path)
{
    platform::WavReader reader;
    std::string error;
    EXPECT_TRUE(reader.open(path, error)) << error;
    std::vector<float> all(reader.frames() * reader.channels());
    reader.read(all.data(), reader.frames());
    return all;
}

} // namespace audio_test
