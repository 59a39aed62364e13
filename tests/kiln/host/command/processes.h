// Finding the processes a test's engine started, by their command lines.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

// The processes whose command line is exactly `words`, NUL-separated.
inline std::vector<pid_t> processes_running(const std::string& words)
{
    std::vector<pid_t> found;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // Read with the system's calls: a process that ends meanwhile is
        // an error to read, not an exception.
        const int fd = open((entry.path() / "cmdline").c_str(), O_RDONLY);
        if (fd < 0) continue;
        char cmdline[256];
        const ssize_t n = read(fd, cmdline, sizeof cmdline);
        close(fd);
        if (n > 0 && std::string(cmdline, static_cast<size_t>(n)) == words)
            found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

// The processes of a nested shell `sh -c <nested>` and of its `sleep
// <seconds>` that run.
inline std::vector<pid_t> nested_shell_running(const std::string& nested, const std::string& seconds)
{
    std::vector<pid_t> found = processes_running(std::string("sh") + '\0' + "-c" + '\0' + nested + '\0');
    for (pid_t pid : processes_running(std::string("sleep") + '\0' + seconds + '\0')) found.push_back(pid);
    return found;
}

// Whether the process has ended: gone, or ended and not yet collected by
// its parent (a zombie).
inline bool process_ended(pid_t pid)
{
    const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY);
    if (fd < 0) return true;
    char stat[512];
    const ssize_t n = read(fd, stat, sizeof stat - 1);
    close(fd);
    if (n <= 0) return true;
    // "pid (name) state ...": the name may hold spaces and parentheses.
    const std::string text(stat, static_cast<size_t>(n));
    const size_t name_end = text.rfind(')');
    return name_end == std::string::npos || name_end + 2 >= text.size() || text[name_end + 2] == 'Z';
}
