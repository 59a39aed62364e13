// Base64, inflation, SHA-1, escaping and the two signed request forms.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>

#include "TQBase64.h"
#include "TQCrypto.h"
#include "TQHttpPost.h"
#include "TQHttpRequest.h"
#include "TQZlib.h"

namespace {

// SHA-1 of `text` by the openssl command, independent of our code.
std::string openssl_sha1(const std::string& text)
{
    // The text stands between single quotes in a shell command, so it must not contain one itself.
    // printf '%s' adds no newline and leaves percent signs alone, either of which would change the
    // hash; -r puts the digest first on the line.
    std::string command = "printf '%s' '" + text + "' | openssl sha1 -r";
    FILE* pipe = popen(command.c_str(), "r");
    char line[128] = {0};
    if (pipe) {
        if (!std::fgets(line, sizeof line, pipe))
            line[0] = 0;
        pclose(pipe);
    }
    // A SHA-1 is 40 hex digits. If the command gives no output the result is empty, and the
    // comparison fails instead of passing unnoticed.
    return std::string(line).substr(0, 40);
}

std::string deflate(const std::string& text)
{
    // compressBound gives the worst case. compress then overwrites `size` with the length really
    // used, and the resize below cuts the unused end off.
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
             static_cast<uLong>(text.size()));
    out.resize(size);
    return out;
}

TEST(Base64, RoundTripsEveryPaddingLength)
{
    // The lengths 0 to 4 cover each number of padding characters. The last text is built with its
    // length because it begins with a zero byte, which would otherwise end it.
    for (std::string bytes : {std::string(""), std::string("f"), std::string("fo"), std::string("foo"),
                              std::string("\x00\xff\x10\x80", 4)}) {
        std::string text = base64encode(bytes);
        EXPECT_EQ(text.size() % 4, 0u);
        ASSERT_TRUE(base64decode(text)) << text;
        EXPECT_EQ(*base64decode(text), bytes);
    }
    EXPECT_EQ(base64encode("foob"), "Zm9vYg==");
    EXPECT_EQ(base64decode("Zm9vYg==")->size(), 4u);
    EXPECT_EQ(base64decode("Zm9vYmE=")->size(), 5u);
}

TEST(Base64, RefusesMalformedText)
{
    // Covers lengths that are no multiple of four, padding that is misplaced, too long or followed
    // by more text, and characters outside the alphabet, the newline among them.
    for (const char* bad : {"Zm9", "Zm9v=", "Zm=v", "=m9v", "Zm9v!A==", "Zg==Zg==", "Z===", "Zm9\n"})
        EXPECT_FALSE(base64decode(bad)) << bad;
}

TEST(Inflate, InflatesWholeStreamsOfAnySize)
{
    // Grows to 108,890 bytes, so inflating it takes more than a small buffer.
    std::string big;
    for (int i = 0; i < 20000; ++i)
        big += std::to_string(i) + ",";
    for (const std::string& text : {std::string(""), std::string("hello"), big})
        EXPECT_EQ(decompress(deflate(text), kTQDocumentReplyLimit), text);
}

TEST(Inflate, CorruptStreamIsNoneAndCutStreamGivesItsStart)
{
    EXPECT_FALSE(decompress("not a zlib stream", kTQDocumentReplyLimit));
    std::string text(50000, 'x');
    std::string stream = deflate(text);
    // Half of a valid stream is not an error: what could be inflated is returned, and it must be a
    // prefix of the text.
    std::optional<std::string> start = decompress(stream.substr(0, stream.size() / 2), kTQDocumentReplyLimit);
    ASSERT_TRUE(start);
    EXPECT_EQ(text.compare(0, start->size(), *start), 0);
}

TEST(Inflate, OutputBeyondTheLimitIsNone)
{
    // A few kilobytes that inflate a thousandfold: taken up to the limit, refused past it.
    const std::string zeros(1 << 20, '\0');
    const std::string bomb = deflate(zeros);
    ASSERT_LT(bomb.size(), 4096u);
    EXPECT_EQ(decompress(bomb, zeros.size()), zeros);
    // One byte below the real size is enough for a refusal; the output is not cut to fit.
    EXPECT_FALSE(decompress(bomb, zeros.size() - 1));
    EXPECT_FALSE(decompress(bomb, 16384)); // the first piece already fills the limit
}

TEST(Sha1, MatchesTheOpensslCommand)
{
    for (const char* text : {"", "abc", "S12"})
        EXPECT_EQ(TQCrypto::sha1HashStringOfString(text), openssl_sha1(text));
    EXPECT_EQ(TQCrypto::sha1HashStringOfString("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(SignedForms, HashAndDeviceFormsSortKeysAndSign)
{
    TQRequestDict dict = {{"b", "2"}, {"a", "1"}};
    // The hash covers the secret and then the values in key order, here "S", "1", "2"; the keys
    // themselves are not hashed. The device form below puts the device in front of the secret,
    // "XS12".
    EXPECT_EQ(tarvoRequestWithHash(dict, tarvoHashForSharedSecret(dict, "S")), "a=1&b=2&d=" + openssl_sha1("S12"));
    EXPECT_EQ(tarvoRequestForDevice(dict, "X", "S"), "device=X&a=1&b=2&d=" + openssl_sha1("XS12"));
    EXPECT_EQ(tarvoRequestWithHash({}, tarvoHashForSharedSecret({}, "S")), "d=" + openssl_sha1("S"));
    // Keys sort by byte value, so the capital "B" comes before "a".
    TQRequestDict cased = {{"a", "1"}, {"B", "2"}};
    EXPECT_EQ(tarvoRequestWithHash(cased, "h"), "B=2&a=1&d=h");
}

TEST(SignedForms, PasswordsAreHashedRawAndSentEscaped)
{
    const std::string password = "p&w=d+/%";
    TQRequestDict dict = {{"password", password}, {"user", "me"}};
    // Has to be taken before the password is escaped below, since the hash covers the raw value.
    std::string hash = tarvoHashForSharedSecret(dict, "S");
    EXPECT_EQ(hash, openssl_sha1("Sp&w=d+/%me"));
    dict["password"] = tqPercentEscape(password, HTTP_UNFRIENDLY_CHARACTERS);
    EXPECT_EQ(tarvoRequestWithHash(dict, hash), "password=p%26w%3Dd%2B%2F%25&user=me&d=" + hash);
}

TEST(SignedForms, EscapingCoversCharactersIllegalInUrls)
{
    // `set` adds characters to those escaped in any case. With an empty set a space, non-ASCII
    // bytes, angle brackets and quotes are still escaped; in the last case "%" and "&" pass
    // unchanged because the set does not name them.
    struct Case {
        const char* in;
        const char* set;
        const char* out;
    } cases[] = {
        {"a b", "", "a%20b"},
        {"\xc3\xa9", "", "%C3%A9"},
        {"x<y>\"", "", "x%3Cy%3E%22"},
        {"ab+/=", BASE64_UNFRIENDLY_CHARACTERS, "ab%2B%2F%3D"},
        {"50%&", BASE64_UNFRIENDLY_CHARACTERS, "50%&"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tqPercentEscape(c.in, c.set), c.out) << c.in;
}

} // namespace
