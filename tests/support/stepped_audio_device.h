// An audio device that goes only as far as its test lets it: silence in,
// output dropped, one block at a time while the test's allowance covers
// it, up to a given length. A test that moves the allowance on as it takes
// in what the engine did sets the engine's pace: a test thread held up on a
// busy machine holds the engine's time up with it, where a device running
// as fast as it can (at the engine's real-time priority) would run out
// first.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio_device.h"

// How many frames the device may have rendered. Shared by the test and the
// device, which the audio layer destroys when the engine ends, maybe before
// the test is done with it.
class AudioAllowance {
public:
    // Lets the device render `frames` more than it has so far.
    void allowAhead(uint64_t frames)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_allowed = std::max(m_allowed, m_rendered + frames);
        m_changed.notify_all();
    }

    uint64_t rendered() const
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_rendered;
    }

    // The device's side: waits until `frames` more are allowed, or `quit`
    // is set (then false).
    bool awaitRoomFor(uint64_t frames, const std::atomic<bool>& quit)
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        // Each wait is bounded, so a wake-up lost below us costs no more than that.
        while (!quit.load() && m_allowed < m_rendered + frames)
            m_changed.wait_for(hold, std::chrono::milliseconds(100));
        return !quit.load();
    }

    void addRendered(uint64_t frames)
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_rendered += frames;
    }

    // Wakes the device's wait, to see its quit.
    void wake()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_changed.notify_all();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    uint64_t m_allowed = 0;
    uint64_t m_rendered = 0;
};

class SteppedAudioDevice : public platform::AudioDevice {
public:
    SteppedAudioDevice(std::shared_ptr<AudioAllowance> allowance, uint64_t totalFrames)
        : m_allowance(std::move(allowance)), m_total(totalFrames)
    {
    }
    ~SteppedAudioDevice() override
    {
        stop();
        if (m_thread.joinable()) m_thread.join(); // stopped from its own render call earlier
        stop_notifier();
    }

    const char* backend_name() const override { return "stepped"; }
    bool start(const platform::AudioDeviceConfig& config, platform::AudioRenderFn render, void* user,
               std::string& error) override
    {
        if (m_running.load()) {
            error = "the stepped device is already running";
            return false;
        }
        if (m_thread.joinable()) m_thread.join();
        m_config = config;
        m_quit = false;
        m_running = true;
        m_thread = std::thread([this, render, user] { run(render, user); });
        return true;
    }
    void stop() override
    {
        m_quit = true;
        m_allowance->wake();
        if (!platform::on_audio_render_thread() && m_thread.joinable()) m_thread.join();
        m_running = false;
    }
    bool running() const override { return m_running.load(); }
    std::string route() const override { return "Stepped"; }
    double hardware_rate() const override { return m_config.sample_rate; }
    std::string describe() const override { return "stepped device"; }
    bool finished() const override { return m_finished.load(); }

private:
    void run(platform::AudioRenderFn render, void* user)
    {
        platform::AudioRenderScope scope;
        std::vector<float> block(m_config.block_frames * m_config.channels);
        for (;;) {
            const uint64_t done = m_allowance->rendered();
            if (done >= m_total) {
                m_finished = true;
                return;
            }
            const unsigned long frames = static_cast<unsigned long>(std::min<uint64_t>(m_config.block_frames, m_total - done));
            if (!m_allowance->awaitRoomFor(frames, m_quit)) return;
            std::fill(block.begin(), block.end(), 0.0f);
            render(block.data(), frames, user);
            m_allowance->addRendered(frames);
        }
    }

    std::shared_ptr<AudioAllowance> m_allowance;
    const uint64_t m_total;
    platform::AudioDeviceConfig m_config;
    std::thread m_thread;
    std::atomic<bool> m_quit{false}, m_running{false}, m_finished{false};
};
