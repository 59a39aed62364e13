// The application log's lines without their time stamps, for tests that
// check what a component logged.
#pragma once

#include <string>
#include <vector>

#include "TQLog.h"

// Every line logged so far (after the log thread has written them).
inline std::vector<std::string> log_lines()
{
    TQLog::sharedTQLog().flushLog();
    std::vector<std::string> lines;
    for (const std::string& entry : TQLog::sharedTQLog().logEntries()) {
        size_t text = entry.find("] ");
        lines.push_back(text == std::string::npos ? entry : entry.substr(text + 2));
    }
    return lines;
}

// The lines logged since `mark` (a count taken from log_lines().size()).
inline std::vector<std::string> log_lines_since(size_t mark)
{
    std::vector<std::string> all = log_lines();
    return std::vector<std::string>(all.begin() + static_cast<long>(std::min(mark, all.size())), all.end());
}
