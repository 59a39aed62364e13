// A thread with a small stack of its own, for service threads that only
// wait, format and copy (the log's writers). A std::thread takes the
// process's default stack, 8 MB of address space each: a process that
// starts several of them cannot start under a modest address-space limit
// (`ulimit -v`). Joined or left as std::thread is; a thread that cannot be
// started throws std::system_error, as std::thread does.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace platform {

class ServiceThread {
public:
    static constexpr size_t kStackBytes = 256 * 1024;

    ServiceThread() = default;
    explicit ServiceThread(std::function<void()> body);
    ~ServiceThread();
    ServiceThread(ServiceThread&& other) noexcept;
    ServiceThread& operator=(ServiceThread&& other) noexcept;
    ServiceThread(const ServiceThread&) = delete;
    ServiceThread& operator=(const ServiceThread&) = delete;

    bool joinable() const { return m_started; }
    void join();

private:
    pthread_t m_thread{};
    bool m_started = false;
};

} // namespace platform
