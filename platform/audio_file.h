// File-driven audio device for headless runs and tests: input comes from a
// WAV file (or is silence), output goes to a WAV file (or nowhere), in
// blocks of a chosen size, paced in real time or as fast as possible.
//
// Input and output are sample-aligned: frame i of the output is what the
// render function made of frame i of the input. A file whose channel count
// differs from the device's is mapped: a mono file feeds every channel,
// extra file channels are dropped, missing ones read as silence. The input's
// sample rate must equal the device's.
#pragma once

#include "audio_device.h"
#include "wav_file.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace platform {

enum class AudioPace { realtime, fast };

struct FileAudioSettings {
    std::string input_path;                 // empty: silence
    std::string output_path;                // empty: output is discarded
    WavSampleFormat output_format = WavSampleFormat::float32;
    AudioPace pace = AudioPace::realtime;
    unsigned long block_frames = 0;         // 0: the size the caller asks for
    double seconds = 0;                     // run length; 0: the input's length, or endless without input
    std::string route = "File";             // route name the device reports
};

class FileAudioDevice : public AudioDevice {
public:
    explicit FileAudioDevice(FileAudioSettings settings);
    ~FileAudioDevice() override;

    const char* backend_name() const override { return "file"; }
    bool start(const AudioDeviceConfig& config, AudioRenderFn render, void* user,
               std::string& error) override;
    void stop() override;
    bool running() const override { return running_.load(std::memory_order_acquire); }
    std::string route() const override;
    double hardware_rate() const override { return config_.sample_rate; }
    std::string describe() const override;
    bool finished() const override { return finished_.load(std::memory_order_acquire); }
    bool keeps_real_time() const override { return settings_.pace == AudioPace::realtime; }
    std::string problem() const override;

    // Frames handed to the render function since the device was made.
    uint64_t frames_rendered() const { return frames_done_.load(std::memory_order_acquire); }

    // Simulated session events for headless runs: a new route name (posted
    // as a device change) and interruptions.
    void change_route(const std::string& name);
    void interrupt(bool begin);

private:
    bool open_files(const AudioDeviceConfig& config, std::string& error);
    void run();
    void read_input(float* out, size_t frames);

    FileAudioSettings settings_;
    AudioDeviceConfig config_;
    bool files_open_ = false;
    WavReader reader_;
    WavWriter writer_;
    uint64_t total_frames_ = 0; // 0: endless
    std::vector<float> block_;
    std::vector<float> file_frame_;

    AudioRenderFn render_ = nullptr;
    void* user_ = nullptr;
    std::thread thread_;
    std::mutex wake_mutex_;
    std::condition_variable wake_cv_;
    std::atomic<bool> quit_{false};
    std::atomic<bool> running_{false};
    std::atomic<bool> finished_{false};
    std::atomic<uint64_t> frames_done_{0};
    mutable std::mutex route_mutex_; // the route and the problem
    std::string problem_;
};

} // namespace platform
