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

// The largest document the application takes, from its server or from its
// own files (a cached list, its statistics, its settings): a larger one is
// refused, not read.
inline constexpr std::size_t kLargestDocumentBytes = std::size_t(64) << 20;

// The whole contents of the regular file at `path` when it holds at most
// `largest` bytes; false, with `bytes` empty, for a larger one (found before
// anything is read) and as above.
bool read_whole_file_bytes(const std::string& path, std::string& bytes, std::size_t largest);
