// Runs a piece of work on a thread of its own with a large stack, for
// recursive walks whose depth follows their input (the compiler's passes
// over deeply nested expressions).
#pragma once

#include <cstddef>
#include <functional>

// Runs `work` on a new thread with `stack_bytes` of stack and waits for it;
// runs it on the calling thread when no such thread can be made. The stack
// is reserved address space: only the part a walk reaches takes memory.
void rr_run_on_large_stack(const std::function<void()>& work, size_t stack_bytes);
