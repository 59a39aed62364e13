// The process groups commands left running: recorded, looked for in /proc,
// and ended with the engine.
#include "ulib_std_groups.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// One recorded group; slots are never freed (a signal handler may walk
// them), only emptied and taken again, so there are no more of them than
// groups were ever left at once.
struct Slot {
    std::atomic<pid_t> group{0};
    std::atomic<bool> signalled{false};
    Slot* next = nullptr;
};
std::atomic<Slot*> s_slots{nullptr};

// What the processes of a group ended with the engine's signal get to end
// by themselves (their own clean-up) before they are killed; and how long
// the engine waits for killed processes to be gone.
constexpr auto k_grace = std::chrono::milliseconds(1000);
constexpr auto k_kill_wait = std::chrono::milliseconds(2000);
constexpr auto k_poll = std::chrono::milliseconds(10);
// Recorded groups are looked at once there are this many.
constexpr size_t k_batch = 16;

std::vector<pid_t> recorded()
{
    std::vector<pid_t> groups;
    for (Slot* s = s_slots.load(); s; s = s->next)
        if (const pid_t g = s->group.load()) groups.push_back(g);
    return groups;
}

// Which of `groups` have a process that runs: one pass over /proc.
std::vector<pid_t> running(const std::vector<pid_t>& groups)
{
    std::vector<pid_t> found;
    if (groups.empty()) return found;
    DIR* proc = opendir("/proc");
    if (!proc) return groups; // nothing can be told: every group runs
    while (const dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        const std::string path = std::string(entry->d_name) + "/stat";
        const int fd = openat(dirfd(proc), path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue; // it ended meanwhile
        char stat[512];
        const ssize_t n = read(fd, stat, sizeof stat - 1);
        close(fd);
        if (n <= 0) continue;
        stat[n] = '\0';
        // "pid (name) state ppid pgrp ...": the name may hold spaces and
        // parentheses.
        const char* name_end = std::strrchr(stat, ')');
        char state = 0;
        int parent = 0, group = 0;
        if (!name_end || std::sscanf(name_end + 1, " %c %d %d", &state, &parent, &group) != 3) continue;
        if (state == 'Z' || state == 'X') continue;
        const pid_t g = static_cast<pid_t>(group);
        if (std::find(groups.begin(), groups.end(), g) != groups.end() &&
            std::find(found.begin(), found.end(), g) == found.end())
            found.push_back(g);
    }
    closedir(proc);
    return found;
}

// Waits up to `bound` until nothing of `groups` runs; what still runs.
std::vector<pid_t> wait_for_end(const std::vector<pid_t>& groups, std::chrono::milliseconds bound)
{
    const auto give_up = std::chrono::steady_clock::now() + bound;
    std::vector<pid_t> left = running(groups);
    while (!left.empty() && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(k_poll);
        left = running(left);
    }
    return left;
}

// Collects the group's shell and empties its slot.
void collect(Slot* slot)
{
    const pid_t leader = slot->group.load();
    int status = 0;
    while (waitpid(leader, &status, WNOHANG) < 0 && errno == EINTR) {
    }
    slot->signalled.store(false);
    slot->group.store(0);
}

} // namespace

void rr_groups_keep(pid_t leader, bool signalled)
{
    bool kept = false;
    for (Slot* s = s_slots.load(); s && !kept; s = s->next) {
        pid_t empty = 0;
        if (s->group.compare_exchange_strong(empty, leader)) {
            s->signalled.store(signalled);
            kept = true;
        }
    }
    if (!kept) {
        auto* slot = new Slot;
        slot->signalled.store(signalled);
        slot->group.store(leader);
        Slot* head = s_slots.load();
        do {
            slot->next = head;
        } while (!s_slots.compare_exchange_weak(head, slot));
    }
    const std::vector<pid_t> groups = recorded();
    if (groups.size() < k_batch) return;
    const std::vector<pid_t> still = running(groups);
    for (Slot* s = s_slots.load(); s; s = s->next) {
        const pid_t g = s->group.load();
        if (g && std::find(still.begin(), still.end(), g) == still.end()) collect(s);
    }
}

void rr_groups_end_all(int sig)
{
    const std::vector<pid_t> groups = recorded();
    if (groups.empty()) return;
    const std::vector<pid_t> live = running(groups);
    for (Slot* s = s_slots.load(); s; s = s->next) {
        const pid_t g = s->group.load();
        if (!g || std::find(live.begin(), live.end(), g) == live.end() || s->signalled.exchange(true)) continue;
        kill(-g, sig);
        kill(-g, SIGCONT); // a stopped process takes it once continued
    }
    const std::vector<pid_t> stayed = wait_for_end(live, k_grace);
    for (pid_t g : stayed) kill(-g, SIGKILL);
    wait_for_end(stayed, k_kill_wait);
    for (Slot* s = s_slots.load(); s; s = s->next)
        if (s->group.load()) collect(s);
}

void rr_groups_kill_all()
{
    for (Slot* s = s_slots.load(); s; s = s->next)
        if (const pid_t g = s->group.load()) kill(-g, SIGKILL);
}
