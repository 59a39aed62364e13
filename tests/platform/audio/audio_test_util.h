// Helpers shared by the audio tests: scratch files, environment changes
// that undo themselves, waiting on another thread, and sox.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "scoped_env.h"
#include "wait_until.h"

namespace audio_test {

inline std::string scratch_path(const std::string& name)
{
    const char* root = std::getenv("RURU_TEST_TMP");
    std::filesystem::path dir = root ? root : std::filesystem::temp_directory_path();
    dir /= "audio";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

using ::ScopedEnv;

// Polls `done` until it holds or ten seconds pass.
inline bool wait_until(const std::function<bool()>& done) { return ::wait_until(done, 10); }

inline bool have_sox() { return std::system("sox --version >/dev/null 2>&1") == 0; }

// Runs a shell command and returns its standard output without the final newline.
inline std::string shell_output(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, pipe)) out += buf;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

} // namespace audio_test
