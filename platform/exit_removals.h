// Files that must not outlive a process ended at once (a second termination
// signal while the shutdown runs): the deciphered engine programs and the
// temporaries of files being written. Whoever makes such a file enters its
// path; `remove_all` unlinks every entered path with nothing but unlink and
// atomics, so that a signal handler may call it.
#pragma once

#include <atomic>
#include <climits>

namespace platform {

class Exit_Removals {
public:
    static constexpr int k_slots = 64;

    // The slot of the file at `path`, or -1 when every slot is taken or the
    // path does not fit (the file is then simply left on a forced exit).
    int enter(const char* path);
    // The file is gone or is to stay: a forced exit leaves it alone.
    void leave(int slot);
    // Async-signal-safe: unlinks every entered file.
    void remove_all();

private:
    enum { k_free, k_filling, k_entered, k_removing };
    struct Slot {
        std::atomic<int> state{k_free};
        char path[PATH_MAX] = {};
    };
    Slot m_slots[k_slots];
};

// The process's one registry.
Exit_Removals& exit_removals();

} // namespace platform
