// How long the application's frames stood still, read from its trace's
// frame lines.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>

// The longest pause between two frames of a trace, in seconds, from the
// first frame after the first line holding `from`.
inline double longestPauseAfter(const std::string& trace, const std::string& from)
{
    std::istringstream lines(trace);
    std::string line;
    bool started = false;
    double last = -1, longest = 0;
    while (std::getline(lines, line)) {
        started = started || line.find(from) != std::string::npos;
        if (!started || line.find(" frame ") == std::string::npos)
            continue;
        const double t = std::atof(line.c_str());
        if (last >= 0)
            longest = std::max(longest, t - last);
        last = t;
    }
    return longest;
}
