// SHA-1 digests as 40 lowercase hexadecimal characters (OpenSSL).
#pragma once

#include <string>

struct TQCrypto {
    static std::string sha1HashStringOfString(const std::string& text);
};
