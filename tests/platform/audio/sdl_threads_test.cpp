// SDL keeps per-thread state (its error text among it) for every thread
// that calls it, and frees it by itself only for the threads SDL started.
// The engine asks for, starts and stops the sound device on threads of its
// own: nothing SDL keeps for them may outlive them. Checked with the leak
// checker of the sanitizer build; skipped where there is none.
#include "audio_sdl.h"
#include "audio_test_util.h"
#include "set_up_skip.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define HAVE_LEAK_CHECK 1
#else
#define HAVE_LEAK_CHECK 0
#endif

namespace {

TEST(SdlAudioThreads, ThreadsThatUseTheDeviceLeaveNothingBehind)
{
    if (!HAVE_LEAK_CHECK)
        GTEST_SKIP() << "no leak checker in this build";
    audio_test::ScopedEnv env;
    env.set("SDL_AUDIODRIVER", "dummy");

    // One thread asks whether there is a device, makes one and starts it;
    // another stops it and lets it go, as the engine and the application do.
    std::unique_ptr<platform::AudioDevice> device;
    std::string error;
    std::thread([&] {
        platform::sdl_audio_output_exists();
        device = platform::make_sdl_audio_device(error);
        if (!device)
            return;
        platform::AudioDeviceConfig config;
        config.sample_rate = 16000;
        config.channels = 1;
        config.block_frames = 256;
        device->start(config, [](float*, unsigned long, void*) {}, nullptr, error);
    }).join();
    if (!device)
        SKIP_WITHOUT_SET_UP("SDL's dummy audio driver") << error;
    std::thread([&] {
        device->stop();
        device.reset();
    }).join();

#if HAVE_LEAK_CHECK
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "see the leak report above";
#endif
}

// SDL counts the users of its subsystems without a lock: the window's thread
// asking which sound devices there are while the engine's thread makes its
// device (or lets it go) once crashed SDL, hung it or lost a count. Many
// threads at once, each asking the same, all get the same answer and the
// process lives.
TEST(SdlAudioThreads, ThreadsThatStartAndStopSdlsAudioAtOnceDoNotMeet)
{
    audio_test::ScopedEnv env;
    // ALSA without a single card: a start slow enough for the threads to meet.
    const std::string no_cards = audio_test::scratch_path("sdl-threads-no-cards.conf");
    std::ofstream(no_cards).close();
    env.set("SDL_AUDIODRIVER", "alsa");
    env.set("ALSA_CONFIG_PATH", no_cards);
    const platform::SdlSoundDevices first = platform::sdl_sound_devices();
    if (!first.started)
        SKIP_WITHOUT_SET_UP("SDL's ALSA audio driver");

    constexpr int kAskers = 3, kRounds = 40;
    std::vector<std::vector<platform::SdlSoundDevices>> answers(kAskers);
    std::vector<std::thread> threads;
    for (int t = 0; t < kAskers; ++t)
        threads.emplace_back([&answers, t] {
            for (int round = 0; round < kRounds; ++round)
                answers[size_t(t)].push_back(platform::sdl_sound_devices());
        });
    threads.emplace_back([] {
        for (int round = 0; round < kRounds; ++round) {
            std::string error;
            platform::make_sdl_audio_device(error).reset();
        }
    });
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& asked : answers)
        for (const platform::SdlSoundDevices& found : asked) {
            EXPECT_TRUE(found.started);
            EXPECT_EQ(found.outputs, first.outputs);
            EXPECT_EQ(found.inputs, first.inputs);
        }
}

} // namespace
