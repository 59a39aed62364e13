// Base64 encoding and strict decoding over OpenSSL's block codec.
#include "TQBase64.h"

#include <openssl/evp.h>

#include <cstring>

namespace {

// Wraps OpenSSL's block functions, which work on whole groups of three bytes and four characters.
// Encoding drops the terminator EVP_EncodeBlock adds. Decoding checks the text itself first, since
// EVP_DecodeBlock skips white space at the ends, and afterwards removes the bytes that stand for
// padding.
bool in_alphabet(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

} // namespace

std::string base64encode(const std::string& bytes)
{
    // Four bytes need two groups, so 8 characters plus one for the terminating zero.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(written));
    return text;
}

std::optional<std::string> base64decode(const std::string& text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '=') {
            if (i + 2 < text.size())
                return std::nullopt;
            ++padding;
        } else if (padding || !in_alphabet(c)) {
            return std::nullopt;
        }
    }
    if (text.empty())
        return std::string();
    std::string bytes(text.size() / 4 * 3, '\0');
    int decoded = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (decoded < 0)
        return std::nullopt;
    // EVP_DecodeBlock counts padding as zero bytes: "QQ==" gives 3 bytes, of which 2 are dropped.
    bytes.resize(bytes.size() - padding);
    return bytes;
}
