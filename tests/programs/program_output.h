// What a program printed: the ruru command's standard error without the
// audio layer's set-up lines, which go to the log as well.
#pragma once

#include <sstream>
#include <string>

inline bool is_audio_layer_line(const std::string& line)
{
    for (const char* prefix : {"TQALL", "using hardware model", "route = ", "log directory"})
        if (line.rfind(prefix, 0) == 0) return true;
    return false;
}

inline std::string program_output(const std::string& err)
{
    std::istringstream in(err);
    std::string out;
    for (std::string line; std::getline(in, line);)
        if (!is_audio_layer_line(line)) out += line + "\n";
    return out;
}
