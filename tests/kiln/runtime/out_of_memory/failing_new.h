// This test program's own global allocation: the system's, except that
// while a limit is set every request larger than the limit fails as when
// memory runs out (a throwing `new` throws std::bad_alloc, a non-throwing
// one gives null). It lets a test run the engine into a failed allocation
// of its choosing, also under the address sanitizer, whose allocator ends
// the process instead. It also counts what this thread asks of it.
#pragma once

#include <cstddef>

// Requests above `bytes` fail from now on; 0 lifts the limit.
void set_allocation_limit(size_t bytes);

// Sets the limit for its lifetime.
struct Allocation_Limit {
    explicit Allocation_Limit(size_t bytes) { set_allocation_limit(bytes); }
    ~Allocation_Limit() { set_allocation_limit(0); }
    Allocation_Limit(const Allocation_Limit&) = delete;
    Allocation_Limit& operator=(const Allocation_Limit&) = delete;
};

// The bytes and the number of the requests this thread made through `new`
// (plain and aligned forms) since the process started.
struct Allocation_Count {
    size_t bytes = 0;
    size_t requests = 0;
};
Allocation_Count allocations_on_this_thread();
