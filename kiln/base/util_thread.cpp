// XThread and XMutex: thin wrappers over POSIX threads and mutexes.
#include "util_thread.h"

XThread::XThread() : m_thread(), m_started(false) {}

XThread::~XThread()
{
    if (!m_started)
        return;
    // By default a cancelled thread ends only at a cancellation point, so the join below waits
    // until the routine reaches one or returns.
    pthread_cancel(m_thread);
    pthread_join(m_thread, nullptr);
}

bool XThread::start(void* (*routine)(void*), void* arg)
{
    if (m_started)
        return false;
    m_started = pthread_create(&m_thread, nullptr, routine, arg) == 0;
    return m_started;
}

bool XThread::join()
{
    if (!m_started)
        return false;
    // Cleared before waiting, so that the destructor does not cancel and join the same thread
    // again, even when pthread_join reports an error.
    m_started = false;
    return pthread_join(m_thread, nullptr) == 0;
}

XMutex::XMutex() { pthread_mutex_init(&m_mutex, nullptr); }
XMutex::~XMutex() { pthread_mutex_destroy(&m_mutex); }
void XMutex::acquire() { pthread_mutex_lock(&m_mutex); }
void XMutex::release() { pthread_mutex_unlock(&m_mutex); }
