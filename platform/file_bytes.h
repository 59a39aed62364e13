// Reading a whole file that may not be what its name promises (a folder, a
// device, a file being replaced): a failure is an answer, never an exception.
#pragma once

#include <string>

// The contents of the regular file at `path`; false, with `bytes` empty, for
// anything else or when it cannot be read whole.
bool read_file_bytes(const std::string& path, std::string& bytes);
