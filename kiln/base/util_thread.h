// Thin wrappers over POSIX threads and mutexes used across the engine.
#pragma once

#include <pthread.h>

// One system thread. Destroying a started thread cancels it and waits for
// it to end; destroying one never started does nothing.
class XThread
{
public:
    XThread();
    ~XThread();
    XThread(const XThread&) = delete;
    XThread& operator=(const XThread&) = delete;

    // Runs routine(arg) on a new thread with default attributes; true when
    // the system created it. A handle starts at most one thread.
    bool start(void* (*routine)(void*), void* arg);
    // Waits for a started thread to end by itself; the handle is then
    // empty (its destructor does nothing). False when none was started.
    bool join();

private:
    pthread_t m_thread;
    bool m_started;
};

// A plain (not recursive) mutex: a thread that acquires it twice without
// releasing it waits forever.
class XMutex
{
public:
    XMutex();
    ~XMutex();
    XMutex(const XMutex&) = delete;
    XMutex& operator=(const XMutex&) = delete;

    void acquire();
    void release();

private:
    pthread_mutex_t m_mutex;
};
