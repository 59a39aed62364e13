// Text helpers shared across the engine: number formatting, trimming and
// case, file-name argument lists, and pitch/level conversions.
#include "util_string.h"

#include <cmath>
#include <cstdio>

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// An empty filename means that no piece has been stored yet. This works because extract_args
// rejects a leading colon, so the first piece is never empty.
void add_piece(std::string piece, std::string& filename, std::vector<std::string>& args)
{
    if (filename.empty())
        filename = std::move(piece);
    else
        args.push_back(std::move(piece));
}

} // namespace

std::string itoa(long val)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%li", val);
    return buf;
}

// Formats twice, first only to measure: fixed-point text of a value such as 1e300 runs to over 300
// characters, too long for a small fixed buffer.
std::string ftoa(double val, unsigned long precision)
{
    int digits = static_cast<int>(precision < 32 ? precision : 32);
    int n = snprintf(nullptr, 0, "%.*f", digits, val);
    if (n <= 0)
        return std::string();
    std::string text(static_cast<size_t>(n), '\0');
    // The extra 1 is for the terminator, which lands on the one the string already keeps after its
    // last character.
    snprintf(text.data(), text.size() + 1, "%.*f", digits, val);
    return text;
}

std::string trim(const std::string& val) { return rtrim(ltrim(val)); }

std::string ltrim(const std::string& val)
{
    size_t start = 0;
    while (start < val.size() && is_blank(val[start]))
        start++;
    // For a text of blanks only, start equals the size, and substr then gives an empty string.
    return val.substr(start);
}

std::string rtrim(const std::string& val)
{
    size_t end = val.size();
    while (end > 0 && is_blank(val[end - 1]))
        end--;
    return val.substr(0, end);
}

// Tests the letter range itself, so the result does not depend on the locale and bytes outside
// A-Z, such as those of UTF-8 letters, pass unchanged.
std::string tolower(const std::string& val)
{
    std::string out = val;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string toupper(const std::string& val)
{
    std::string out = val;
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// For example a\:b:c gives the file name a:b and the one argument c. A blank token succeeds with
// both outputs empty.
bool extract_args(const std::string& token, std::string& filename, std::vector<std::string>& args)
{
    args.clear();
    filename.clear();
    std::string s = trim(token);
    if (s.empty())
        return true;

    // Rewrite backslash-colon to a colon marked as escaped.
    std::vector<bool> escaped(s.size(), false);
    if (s.find('\\') != std::string::npos) {
        std::string out;
        // Runs parallel to out, one mark per character, so that after the backslash is gone the
        // split can still tell an escaped colon from a separator.
        std::vector<bool> marks;
        for (size_t i = 0; i < s.size(); i++) {
            if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == ':') {
                out += ':';
                marks.push_back(true);
                i++;
            } else {
                out += s[i];
                marks.push_back(false);
            }
        }
        s = std::move(out);
        escaped = std::move(marks);
    }

    size_t prev = 0;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] != ':' || escaped[i])
            continue;
        if (i == 0)
            return false;
        add_piece(s.substr(prev, i - prev), filename, args);
        prev = i + 1;
    }
    // A trailing colon adds no argument, so a: gives only the file name, while a::b gives an empty
    // argument and then b.
    if (prev < s.size())
        add_piece(s.substr(prev), filename, args);
    return true;
}

// Note 69 is 440 Hz and 12 notes double it, so 81 gives 880. At -1500 and below the result is 0,
// matching ftom, which returns -1500 for frequencies of 0 or less.
double mtof(double midi)
{
    if (midi <= -1500)
        return 0;
    if (midi > 1499)
        midi = 1499;
    return 440.0 * std::pow(2.0, (midi - 69) * 0.08333333333333333);
}

double ftom(double freq)
{
    // The factors are 12/ln 2 and 1/440: 880 Hz gives 69 + 12 = 81.
    return freq > 0 ? 69 + 17.31234049066756 * std::log(freq * 0.0022727272727272726) : -1500;
}

double powtodb(double power)
{
    if (power <= 0)
        return 0;
    // The factor is 10/ln 10, and 100 dB stands for a power of 1: 0.01 gives 80. Results below 0
    // are raised to 0.
    double db = 100 + 4.3429448190326045 * std::log(power);
    return db < 0 ? 0 : db;
}

double rmstodb(double rms)
{
    if (rms <= 0)
        return 0;
    // The factor is 20/ln 10, twice that of powtodb, because power goes with the square of
    // amplitude: 0.1 gives 80.
    double db = 100 + 8.685889638065209 * std::log(rms);
    return db < 0 ? 0 : db;
}

double dbtopow(double db)
{
    if (db <= 0)
        return 0;
    if (db > 870)
        db = 870;
    // The inverse of powtodb, with ln 10/10: 120 dB gives 100. The cap at 870 limits the result to
    // about 1e77.
    return std::exp((db - 100) * 0.2302585092994);
}

double dbtorms(double db)
{
    if (db <= 0)
        return 0;
    if (db > 485)
        db = 485;
    // The inverse of rmstodb, with ln 10/20: 120 dB gives 10.
    return std::exp((db - 100) * 0.1151292546497);
}

long ensurepow2(long n)
{
    if (n <= 1)
        return 0;
    // Subtracting 1 first keeps exact powers as they are: 8 becomes 7, is reduced to 4 and doubled
    // to 8, while 5 becomes 4 and also gives 8. Unsigned arithmetic lets the doubling reach 2^63
    // without signed overflow, so the range test below can catch it.
    unsigned long x = static_cast<unsigned long>(n) - 1;
    while (x & (x - 1))
        x &= x - 1; // clear the lowest set bit until one bit is left
    unsigned long result = x << 1;
    return result > static_cast<unsigned long>(__LONG_MAX__) ? 0 : static_cast<long>(result);
}
