// This test program's own global allocation: the system's, except that
// while a limit is set every request larger than the limit fails as when
// memory runs out (a throwing `new` throws std::bad_alloc, a non-throwing
// one gives null). It lets a test run the engine into a failed allocation
// of its choosing, also under the address sanitizer, whose allocator ends
// the process instead.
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
