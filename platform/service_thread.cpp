// Service threads on small stacks.
#include "service_thread.h"

#include <cerrno>
#include <exception>
#include <memory>
#include <system_error>
#include <utility>

namespace platform {

namespace {

// Runs a function on a pthread with a fixed stack size, passing it as a heap copy that run_body
// takes over and frees. m_started marks an object that still owes a join: the constructor sets it,
// while join() and moving from the object clear it. Destroying or assigning over an object with it
// set ends the process.
void* run_body(void* arg)
{
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
    (*body)();
    return nullptr;
}

} // namespace

ServiceThread::ServiceThread(std::function<void()> body)
{
    auto* owned = new std::function<void()>(std::move(body));
    pthread_attr_t attr;
    int error = pthread_attr_init(&attr);
    if (error == 0) {
        error = pthread_attr_setstacksize(&attr, kStackBytes);
        if (error == 0) error = pthread_create(&m_thread, &attr, run_body, owned);
        pthread_attr_destroy(&attr);
    }
    // With any error no thread was created, so run_body will not free the copy and it is deleted
    // here.
    if (error != 0) {
        delete owned;
        throw std::system_error(error, std::generic_category(), "service thread");
    }
    m_started = true;
}

ServiceThread::~ServiceThread()
{
    if (m_started) std::terminate(); // as a std::thread left joinable
}

ServiceThread::ServiceThread(ServiceThread&& other) noexcept
    : m_thread(other.m_thread), m_started(std::exchange(other.m_started, false))
{
}

ServiceThread& ServiceThread::operator=(ServiceThread&& other) noexcept
{
    if (m_started) std::terminate();
    m_thread = other.m_thread;
    m_started = std::exchange(other.m_started, false);
    return *this;
}

void ServiceThread::join()
{
    if (!m_started) throw std::system_error(EINVAL, std::generic_category(), "service thread not joinable");
    pthread_join(m_thread, nullptr);
    m_started = false;
}

} // namespace platform
