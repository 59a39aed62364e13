// A sound device for the engine benchmarks: it calls the render callback
// back to back, a given number of blocks, with breath-like noise as the
// microphone input, and keeps the time each call took; and the run of the
// instrument's programs on it.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "PSLRuruBridge.h"
#include "TQALL.h"
#include "audio_device.h"

class BenchDevice : public platform::AudioDevice {
public:
    // The times outlive the device, which the audio layer closes at the end.
    // `beforeBlock`, when given, runs on the device's thread before each
    // block with the block's number (a command given at a chosen moment).
    BenchDevice(size_t blocks, std::vector<double>& times, std::function<void(size_t)> beforeBlock = {})
        : m_blocks(blocks), m_times(times), m_beforeBlock(std::move(beforeBlock))
    {
        m_times.reserve(blocks);
    }
    ~BenchDevice() override { stop(); }

    const char* backend_name() const override { return "bench"; }
    bool start(const platform::AudioDeviceConfig& config, platform::AudioRenderFn render, void* user,
               std::string&) override
    {
        stop();
        m_quit = false;
        m_running = true;
        m_thread = std::thread([this, config, render, user] {
            std::vector<float> buffer(config.block_frames * config.channels);
            std::mt19937 rng(7);
            std::normal_distribution<float> noise(0.0f, 0.2f);
            for (size_t b = 0; b < m_blocks && !m_quit; b++) {
                for (float& s : buffer) s = noise(rng);
                if (m_beforeBlock) m_beforeBlock(b);
                auto t0 = std::chrono::steady_clock::now();
                render(buffer.data(), config.block_frames, user);
                m_times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            }
            m_finished = true;
        });
        return true;
    }
    void stop() override
    {
        m_quit = true;
        if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
        m_running = false;
    }
    bool running() const override { return m_running; }
    std::string route() const override { return "Bench"; }
    double hardware_rate() const override { return 16000; }
    std::string describe() const override { return "bench device"; }
    bool finished() const override { return m_finished; }

private:
    size_t m_blocks;
    std::vector<double>& m_times;
    std::function<void(size_t)> m_beforeBlock;
    std::thread m_thread;
    std::atomic<bool> m_quit{false}, m_running{false}, m_finished{false};
};

// The share of one core the callback took, its 99th-percentile and longest
// time per 256-frame buffer at 16 kHz (budget 16 ms), as counters.
inline void reportBlockTimes(benchmark::State& state, std::vector<double>& times)
{
    if (times.empty()) {
        state.SkipWithError("the engine did not run");
        return;
    }
    double total = 0;
    for (double t : times) total += t;
    std::sort(times.begin(), times.end());
    state.counters["core_percent"] = 100.0 * total / (times.size() * 256 / 16000.0);
    state.counters["p99_ms"] = 1000.0 * times[times.size() * 99 / 100];
    state.counters["max_ms"] = 1000.0 * times.back();
    state.counters["buffers"] = static_cast<double>(times.size());
}

// Runs the instrument's four programs through the bridge on a bench device
// for `blocks` buffers and reports their times; shuts the engine down.
inline void runInstrumentPrograms(benchmark::State& state, PSLRuruBridge& bridge, size_t blocks,
                                  std::function<void(size_t)> beforeBlock = {})
{
    std::vector<double> times;
    TQALL::useDevice(std::make_unique<BenchDevice>(blocks, times, std::move(beforeBlock)));
    std::vector<std::string> args =
        bridge.engineArguments({"Portal.rr", "PetalSlidehorn.rr", "slidehorn.rr", "iPhone.rr"});
    for (auto _ : state) tq_run_engine(args);
    reportBlockTimes(state, times);
    bridge.shutdownRuru();
}
