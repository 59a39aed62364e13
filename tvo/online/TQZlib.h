// Inflation of deflate-encoded (zlib stream) server replies.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// The inflated bytes; none on a missing dictionary, a data or memory error, a
// failed start, or output beyond `maxBytes` (a small reply may inflate a
// thousandfold). Input that ends early gives what was produced so far.
std::optional<std::string> decompress(const std::string& bytes, std::size_t maxBytes);
