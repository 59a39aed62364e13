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

inline Outcome run_once(const std::string& command)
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

// Under AddressSanitizer the leak checker's own tracer now and then crashes
// while it stops the process's threads at exit on a busy machine ("Tracer
// caught signal 11 ... LeakSanitizer has encountered a fatal error"). That
// is the checker failing, not the program: such a run is made again. A leak
// report, or any other failure, stands.
inline Outcome run(const std::string& command)
{
    Outcome r = run_once(command);
    for (int again = 0; again < 2 && r.out.find("LeakSanitizer has encountered a fatal error") != std::string::npos;
         ++again)
        r = run_once(command);
    return r;
}
