// The engine takes real-time priority for its audio thread only when the
// device asks for blocks in real time. A file device that runs as fast as
// it can has no deadline: a real-time thread spinning on it would keep the
// rest of the machine (other programs, the engine's own other threads)
// waiting for as long as it renders.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "subprocess.h"
#include "wait_until.h"

namespace fs = std::filesystem;

namespace {

struct ThreadState {
    int policy = -1;
    long cpu_ticks = 0;
};

// Each thread's scheduling policy and CPU time, from /proc.
std::vector<ThreadState> threads_of(pid_t pid)
{
    std::vector<ThreadState> threads;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "stat");
        std::string line;
        std::getline(in, line);
        const size_t name_end = line.rfind(')');
        if (name_end == std::string::npos) continue;
        // Fields from the third (the state) on; utime and stime are the
        // 14th and 15th, the policy the 41st.
        std::istringstream fields(line.substr(name_end + 2));
        std::vector<std::string> field{"", ""};
        for (std::string word; fields >> word;) field.push_back(word);
        if (field.size() <= 40) continue;
        threads.push_back({std::stoi(field[40]), std::stol(field[13]) + std::stol(field[14])});
    }
    return threads;
}

// Whether this process may raise a thread to real-time scheduling.
bool real_time_allowed()
{
    bool allowed = false;
    std::thread([&] {
        sched_param param{};
        param.sched_priority = sched_get_priority_min(SCHED_RR);
        allowed = pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0;
    }).join();
    return allowed;
}

struct PaceRow {
    const char* pace;
    bool real_time;
};

class AudioThreadPriority : public ::testing::TestWithParam<PaceRow> {};

TEST_P(AudioThreadPriority, FollowsTheDevicesPace)
{
    const PaceRow& row = GetParam();
    const char* tmp = std::getenv("RURU_TEST_TMP");
    const fs::path home = fs::path(tmp && *tmp ? tmp : "/tmp/ruru-tests") / "pace_priority" / row.pace;
    fs::remove_all(home);
    fs::create_directories(home / "log");
    const fs::path program = home / "hum.rr";
    // Enough oscillators for the audio thread to stand out by its CPU time
    // in real time too.
    std::ofstream(program) << "SinOsc s[300];\n"
                              "for (0 => int i; i < s.size(); i++) { s[i] => dac; 0.001 => s[i].gain; }\n"
                              "while (true) 1::second => now;\n";
    const fs::path out = home / "out.wav";
    Run_Options options;
    options.env = {{"PETAL_HOME", home.string()},     {"PETAL_AUDIO", "file"},
                   {"PETAL_AUDIO_PACE", row.pace},    {"PETAL_AUDIO_OUT", out.string()},
                   {"PETAL_AUDIO_SECONDS", "600"},    {"ASAN_OPTIONS", "detect_leaks=1"}};
    options.timeout_seconds = 120;
    Ruru_Process run({"--srate16000", "--out1", program.string()}, options);
    // A second of sound written: the audio thread has taken its priority.
    ASSERT_TRUE(wait_until(
        [&] {
            std::error_code ec;
            return fs::file_size(out, ec) > 16000 * sizeof(float) && !ec;
        },
        60))
        << "no sound was written";
    // The audio thread is the one that has used the most CPU time.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const std::vector<ThreadState> threads = threads_of(run.pid());
    ASSERT_FALSE(threads.empty());
    const ThreadState* audio = &threads.front();
    for (const ThreadState& thread : threads)
        if (thread.cpu_ticks > audio->cpu_ticks) audio = &thread;
    const bool expect_real_time = row.real_time && real_time_allowed();
    EXPECT_EQ(audio->policy == SCHED_RR, expect_real_time) << "policy " << audio->policy;
    run.send(SIGINT);
    EXPECT_EQ(run.finish().status, 2);
}

INSTANTIATE_TEST_SUITE_P(Pace, AudioThreadPriority,
                         ::testing::Values(PaceRow{"fast", false}, PaceRow{"realtime", true}),
                         [](const ::testing::TestParamInfo<PaceRow>& info) { return std::string(info.param.pace); });

} // namespace
