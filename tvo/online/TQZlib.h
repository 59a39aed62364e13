// Inflation of deflate-encoded (zlib stream) server replies.
#pragma once

#include <optional>
#include <string>

// The inflated bytes; none on a missing dictionary, a data or memory error or a
// failed start. Input that ends early gives what was produced so far.
std::optional<std::string> decompress(const std::string& bytes);
