// Writing a file so that readers see either the old or the new contents,
// never a part: a temporary file beside it, flushed, then renamed over it.
#pragma once

#include <cstddef>
#include <string>

// True when the new contents are in place; on failure the old file is untouched
// and the temporary file removed.
bool write_file_atomically(const std::string& path, const void* data, size_t length);

// Tests only: called with the temporary file's path after it is written and
// before the rename, so a test can stop the process there; null removes it.
void set_atomic_write_interrupt_for_testing(void (*hook)(const std::string& temp_path));
