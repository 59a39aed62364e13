// Plays a program with the ruru command through the file device into a WAV
// of 32-bit floats, and reads what a checking script prints about it.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "subprocess.h"

// Runs `program` at `rate` samples a second, as fast as the machine goes,
// writing its output to `wav`.
inline Run_Result render_to_wav(const std::filesystem::path& program, const std::filesystem::path& wav, int rate,
                                double timeout_seconds)
{
    Run_Options options;
    options.cwd = program.parent_path().string();
    options.timeout_seconds = timeout_seconds;
    options.env = {{"PETAL_AUDIO", "file"},
                   {"PETAL_AUDIO_PACE", "fast"},
                   {"PETAL_AUDIO_OUT", wav.string()},
                   {"PETAL_AUDIO_OUT_FORMAT", "float"},
                   {"ASAN_OPTIONS", "detect_leaks=1"}};
    return run_ruru({"--srate" + std::to_string(rate), program.string()}, options);
}

// What a shell command prints on standard output and error.
inline std::string command_output(const std::string& command)
{
    std::string text;
    std::FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return text;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) text += buf;
    pclose(p);
    return text;
}
