// The engine's checked allocation and its exit: what every layer may call
// when memory runs out or a program asks the engine to end.
#pragma once

#include <cstddef>

// Ends the engine with an exit status (kill message, out of memory). The
// hook the host sets stops the machine and returns, and the host thread
// then ends the engine with that status; without a host hook the process
// ends here. Null restores the default.
typedef void (*ruru_exit_hook)(int status);
void ruru_set_exit_hook(ruru_exit_hook hook);
void ruru_exit(int status);

// Zero-filled allocation; null for size 0. When memory runs out it reports
// "out of memory!" and ends the engine through the exit hook; with a host
// hook in place the result is then null and the caller fails its step.
void* checked_malloc(size_t size);

// Bytes of memory the engine can still get at this moment: the least that
// its bounds leave (the machine's memory available now, without swapping;
// the address space, data size and control group's memory.max it is
// limited to, each less what it counts in use), with what the heap holds
// free for reuse added. Reads files of /proc and /sys.
size_t rr_memory_available();

// Whether `bytes` more fit in rr_memory_available(). A request past it is
// refused at once as out of memory, rather than let grow until the system
// ends the process (or another on the machine). Requests under 16 MiB
// pass without reading the figures.
bool rr_memory_can_take(double bytes);

// Bytes the process's heap hands out at this moment, all threads together
// (the allocator's own count, the sanitizers' where they replace it): the
// growth between two readings on a thread is what that thread made
// meanwhile, give or take what other threads did.
size_t rr_heap_bytes_in_use();
