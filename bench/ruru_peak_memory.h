// Runs one program in the ruru command (--silent, file device, output
// discarded) and returns the command's peak resident size in MB, or -1
// when it did not end with status 0. RURU_EXE names the command.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

inline double ruru_peak_mb(const std::string& program, const std::string& cwd = "")
{
    pid_t pid = fork();
    if (pid == 0) {
        int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        setenv("PETAL_AUDIO", "file", 1);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        execl(RURU_EXE, RURU_EXE, "--silent", program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}
