// System libraries loaded when first needed instead of at start-up, so
// that a program which never uses one (no sound device, no terminal
// editing) does not pay for loading it and everything it depends on.
#pragma once

#include <string>

namespace platform {

// The library of that shared-object name, loaded once and kept for the
// life of the process; null with `error` set when it cannot be loaded.
void* load_system_library(const char* soname, std::string* error = nullptr);

// The address of `name` in a loaded library, or null.
void* library_symbol(void* library, const char* name);

// Sets `fn` to the function `name` of `library`; false when it is missing.
template <class F>
bool find_function(void* library, const char* name, F& fn)
{
    fn = reinterpret_cast<F>(library_symbol(library, name));
    return fn != nullptr;
}

} // namespace platform
