// Lines, fields, forgiving numbers, safe comments and address checks.
#include "PSLArenaText.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>

// Cuts text into pieces, reads numbers from it, cleans comments and checks server addresses, with
// no state kept between calls. arenaSplit keeps empty pieces, so "a,,b" cut at "," gives "a", ""
// and "b", and positions stay usable as indexes for arenaField. The result has at least one piece;
// an empty separator returns the text whole. Malformed numbers and missing fields yield zero or an
// empty string, while a bad address yields no value, so the caller can tell it apart.
std::vector<std::string> arenaSplit(const std::string& text, const std::string& separator)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        size_t found = separator.empty() ? std::string::npos : text.find(separator, start);
        if (found == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, found - start));
        start = found + separator.size();
    }
}

// Each pair of newlines in a run ends a paragraph, and an odd one left over stays at the end of
// the paragraph before: "a\n\n\nb" gives "a\n" and "b". Four newlines leave an empty paragraph
// between the two.
std::vector<std::string> arenaParagraphs(const std::string& text)
{
    std::vector<std::string> paragraphs(1);
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] != '\n') {
            paragraphs.back() += text[at++];
            continue;
        }
        size_t run = 0;
        while (at + run < text.size() && text[at + run] == '\n')
            ++run;
        at += run;
        if (run % 2 == 1)
            paragraphs.back() += '\n';
        for (size_t separators = run / 2; separators > 0; --separators)
            paragraphs.emplace_back();
    }
    return paragraphs;
}

// The result refers into `fields`, or to a shared empty string when the index is past the end;
// don't keep it longer than the vector.
const std::string& arenaField(const std::vector<std::string>& fields, size_t index)
{
    static const std::string none;
    return index < fields.size() ? fields[index] : none;
}

namespace {

size_t skipBlanks(const std::string& text)
{
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    return at;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

// Reading stops at the first character that is no digit, so "12abc" gives 12 and text without
// digits gives 0.
int arenaIntValue(const std::string& text)
{
    size_t at = skipBlanks(text);
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    long long value = 0;
    for (; at < text.size() && isDigit(text[at]); ++at) {
        value = value * 10 + (text[at] - '0');
        // The cap is one above INT_MAX so that -2147483648 still comes out exactly; the sign is
        // applied only after the loop.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1; // keeps clamping, never overflows
    }
    if (negative)
        return static_cast<int>(-value < INT_MIN ? INT_MIN : -value);
    return static_cast<int>(value > INT_MAX ? INT_MAX : value);
}

// The number's extent is found by hand first, and strtof sees only that part. ".5" and "5." count
// as numbers, a lone "." gives 0.
float arenaFloatValue(const std::string& text)
{
    // Only plain decimal notation is taken (no hexadecimal, "inf" or "nan").
    size_t at = skipBlanks(text);
    const size_t start = at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    size_t digits = 0;
    for (; at < text.size() && isDigit(text[at]); ++at)
        ++digits;
    if (at < text.size() && text[at] == '.')
        for (++at; at < text.size() && isDigit(text[at]); ++at)
            ++digits;
    if (digits == 0)
        return 0.0f;
    // An exponent is taken only if a digit follows; "2e+" reads as 2.
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        size_t exponent = at + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-'))
            ++exponent;
        if (exponent < text.size() && isDigit(text[exponent])) {
            at = exponent;
            while (at < text.size() && isDigit(text[at]))
                ++at;
        }
    }
    const float value = std::strtof(text.substr(start, at - start).c_str(), nullptr);
    return std::isfinite(value) ? value : 0.0f; // beyond the float range: not a number here
}

std::string arenaUpperCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Tabs and newlines separate the fields and lines of recorded judge events, so a comment must not
// contain them. Each becomes one space, leaving the length unchanged.
std::string arenaCleanComment(std::string comment)
{
    for (char& c : comment)
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    return comment;
}

namespace {

// `prefix` must be in lower case, since only the text's characters are folded.
bool startsWithNoCase(const std::string& text, const char* prefix)
{
    size_t i = 0;
    for (; prefix[i]; ++i)
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

bool isHostCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-';
}

bool isPathCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '-' || c == '_' || c == '~';
}

} // namespace

std::optional<std::string> arenaJudgingServerAddress(const std::string& line)
{
    size_t at;
    if (startsWithNoCase(line, "http://"))
        at = 7;
    else if (startsWithNoCase(line, "https://"))
        at = 8;
    else
        return std::nullopt;
    const size_t hostStart = at;
    if (at < line.size() && line[at] == '[') { // an IPv6 literal
        size_t close = line.find(']', at);
        if (close == std::string::npos || close == at + 1)
            return std::nullopt;
        for (size_t i = at + 1; i < close; ++i)
            if (!std::isxdigit(static_cast<unsigned char>(line[i])) && line[i] != ':' && line[i] != '.')
                return std::nullopt;
        at = close + 1;
    } else {
        while (at < line.size() && isHostCharacter(line[at]))
            ++at;
        if (at == hostStart || line[hostStart] == '.' || line[hostStart] == '-')
            return std::nullopt;
    }
    if (at < line.size() && line[at] == ':') {
        size_t portStart = ++at;
        long port = 0;
        // Five digits at most keep `port` small. With "123456" the 6 is left over and fails the
        // slash test below.
        while (at < line.size() && isDigit(line[at]) && at - portStart < 5)
            port = port * 10 + (line[at++] - '0');
        if (at == portStart || port < 1 || port > 65535)
            return std::nullopt;
    }
    if (at < line.size() && line[at] != '/')
        return std::nullopt;
    for (size_t i = at; i < line.size(); ++i)
        if (!isPathCharacter(line[i]))
            return std::nullopt;
    std::string address = line;
    // `at` still marks the end of host and port, so only slashes after it are removed.
    while (address.size() > at && address.back() == '/')
        address.pop_back();
    return address;
}
