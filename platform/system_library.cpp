// Loading system libraries on first use (dlopen) and finding their symbols.
#include "system_library.h"

#include <dlfcn.h>
#include <pthread.h>

namespace platform {

void* load_system_library(const char* soname, std::string* error)
{
    // Opening files inside dlopen are cancellation points: a thread waiting
    // to be cancelled (the shell's) must not stop halfway through a load.
    int previous = PTHREAD_CANCEL_DISABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library && error) {
        const char* why = dlerror();
        *error = std::string("couldn't load ") + soname + (why ? std::string(": ") + why : std::string());
    }
    pthread_setcancelstate(previous, nullptr);
    return library;
}

void* library_symbol(void* library, const char* name) { return library ? dlsym(library, name) : nullptr; }

} // namespace platform
