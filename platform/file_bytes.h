// Reading a whole file that may not be what its name promises (a folder, a
// device, a file being replaced): a failure is an answer, never an exception.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The contents of the regular file at `path` (its first `most` bytes at
// most); false, with `bytes` empty, for anything else or when it cannot be
// read.
bool read_file_bytes(const std::string& path, std::string& bytes, std::size_t most = SIZE_MAX);
