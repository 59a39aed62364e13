// Handing web addresses to xdg-open through posix_spawnp.
#include "open_url.h"

#include <cctype>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

bool is_openable_url(const std::string& url)
{
    std::string lower;
    for (char c : url.substr(0, 8))
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t rest;
    if (lower.rfind("http://", 0) == 0)
        rest = 7;
    else if (lower.rfind("https://", 0) == 0)
        rest = 8;
    else
        return false;
    if (url.size() <= rest || url[rest] == '/' || url[rest] == '?' || url[rest] == '#')
        return false;
    for (unsigned char c : url)
        if (c <= ' ' || c == 0x7f)
            return false;
    return true;
}

namespace {

// Starts xdg-open with the address as its one argument, without a shell.
bool spawn_xdg_open(const std::string& address)
{
    // Children that have finished since the last call are reaped here, so
    // nothing waits for the browser and no zombie is left for long.
    static std::mutex lock;
    static std::vector<pid_t> running;
    std::lock_guard guard(lock);
    std::erase_if(running, [](pid_t child) { return waitpid(child, nullptr, WNOHANG) != 0; });
    std::string program = "xdg-open";
    std::string argument = address;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
        return false;
    running.push_back(pid);
    return true;
}

} // namespace

bool open_url(const std::string& url)
{
    return is_openable_url(url) && spawn_xdg_open(url);
}

bool is_mail_url(const std::string& url)
{
    if (url.rfind("mailto:", 0) != 0 || url.size() == 7)
        return false;
    for (unsigned char c : url)
        if (c <= ' ' || c >= 0x7f)
            return false;
    return true;
}

bool open_mail_url(const std::string& url)
{
    return is_mail_url(url) && spawn_xdg_open(url);
}
