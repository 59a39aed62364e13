// Base64 (standard alphabet, "=" padding, no line breaks) through OpenSSL.
#pragma once

#include <optional>
#include <string>

std::string base64encode(const std::string& bytes);
// None for text whose length is not a multiple of four, with characters
// outside the alphabet, or with "=" anywhere but the last two places.
std::optional<std::string> base64decode(const std::string& text);
