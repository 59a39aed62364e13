// A thread with a large stack for deep recursive work, waited for at once.
#include "util_large_stack.h"

#include <pthread.h>

namespace {

void* run_work(void* work)
{
    (*static_cast<const std::function<void()>*>(work))();
    return nullptr;
}

} // namespace

void rr_run_on_large_stack(const std::function<void()>& work, size_t stack_bytes)
{
    pthread_attr_t attr;
    pthread_t thread;
    bool started = false;
    if (pthread_attr_init(&attr) == 0) {
        started = pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
                  pthread_create(&thread, &attr, run_work, const_cast<std::function<void()>*>(&work)) == 0;
        pthread_attr_destroy(&attr);
    }
    if (!started) {
        work();
        return;
    }
    pthread_join(thread, nullptr);
}
