// Runs a shell command and collects its exit status and its output
// (standard output and standard error together).
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

struct Outcome {
    int status = -1;
    std::string out;
};

inline Outcome run(const std::string& command)
{
    Outcome r;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        r.out.append(buf.data(), n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}
