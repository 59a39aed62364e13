// SHA-1 of a text's bytes in lowercase hexadecimal.
#include "TQCrypto.h"

#include <openssl/evp.h>

#include "TQOpenSSLLifetime.h"

// Digests the text in one EVP_Digest call, after tqUseOpenSSL() has run, and writes each byte as
// two hexadecimal digits.
std::string TQCrypto::sha1HashStringOfString(const std::string& text)
{
    tqUseOpenSSL();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha1(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        unsigned char byte = digest[i];
        // The high half comes first: 0xa7 becomes "a7".
        out.push_back(hex[byte >> 4]);
        out.push_back(hex[byte & 15]);
    }
    return out;
}
