// The registry of files a forced exit removes. Made at compile time, so
// that a signal handler never meets it half made.
#include "exit_removals.h"

#include <unistd.h>

#include <cstring>

namespace platform {

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the slots' states");

int Exit_Removals::enter(const char* path)
{
    const size_t length = std::strlen(path);
    if (length >= PATH_MAX)
        return -1;
    for (int i = 0; i < k_slots; i++) {
        Slot& s = m_slots[i];
        int free_state = k_free;
        if (!s.state.compare_exchange_strong(free_state, k_filling, std::memory_order_acquire))
            continue;
        std::memcpy(s.path, path, length + 1);
        s.state.store(k_entered, std::memory_order_release);
        return i;
    }
    return -1;
}

void Exit_Removals::leave(int slot)
{
    if (slot < 0 || slot >= k_slots)
        return;
    // A slot being removed right now stays taken: the process is ending.
    int entered = k_entered;
    m_slots[slot].state.compare_exchange_strong(entered, k_free, std::memory_order_acq_rel);
}

void Exit_Removals::remove_all()
{
    for (Slot& s : m_slots) {
        int entered = k_entered;
        if (s.state.compare_exchange_strong(entered, k_removing, std::memory_order_acquire))
            unlink(s.path);
    }
}

namespace {
constinit Exit_Removals g_registry;
}

Exit_Removals& exit_removals() { return g_registry; }

} // namespace platform
