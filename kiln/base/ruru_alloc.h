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

// Bytes of memory the engine can ever have: the machine's physical memory,
// or less when the process or its control group is limited (address
// space, data size, memory.max). A request for more is refused at once as
// out of memory, rather than let grow until the system ends the process.
size_t rr_memory_limit();

// Bytes the process's heap hands out at this moment, all threads together
// (the allocator's own count, the sanitizers' where they replace it): the
// growth between two readings on a thread is what that thread made
// meanwhile, give or take what other threads did.
size_t rr_heap_bytes_in_use();
