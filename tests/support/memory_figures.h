// The system's memory figures as tests read them: the machine's from
// /proc/meminfo, a process's from /proc/<pid>/statm and /proc/<pid>/status.
#pragma once

#include <unistd.h>

#include <fstream>
#include <string>

constexpr unsigned long long k_mib = 1024 * 1024;

// A figure of /proc/meminfo in bytes; 0 when it is not there.
inline unsigned long long meminfo_bytes(const char* key)
{
    std::ifstream in("/proc/meminfo");
    for (std::string name; in >> name;) {
        unsigned long long kb = 0;
        in >> kb;
        if (name == std::string(key) + ":") return kb * 1024;
        in.ignore(64, '\n');
    }
    return 0;
}

// Field `index` (from 0: size, resident, shared, text, lib, data) of the
// process's statm ("self" or a pid), in bytes; 0 once it has ended.
inline unsigned long long statm_bytes(const std::string& process, int index)
{
    std::ifstream in("/proc/" + process + "/statm");
    unsigned long long pages = 0;
    for (int k = 0; k <= index; k++) in >> pages;
    return in ? pages * static_cast<unsigned long long>(sysconf(_SC_PAGE_SIZE)) : 0;
}

// A line of /proc/<process>/status in bytes ("VmRSS", "VmHWM"); 0 once it
// has ended.
inline unsigned long long status_bytes(const std::string& process, const char* key)
{
    std::ifstream in("/proc/" + process + "/status");
    for (std::string name; in >> name;) {
        if (name == std::string(key) + ":") {
            unsigned long long kb = 0;
            in >> kb;
            return kb * 1024;
        }
        in.ignore(4096, '\n');
    }
    return 0;
}
