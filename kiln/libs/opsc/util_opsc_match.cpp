// OSC address patterns: '?', '*', bracket and brace lists and escapes,
// matched against a whole address by one left-to-right sweep over the set
// of test positions that the pattern read so far can reach. Nothing
// backtracks: each pattern element costs a few word operations on bit sets
// as long as the address, so a pattern network input can make as hostile
// as it likes still costs pattern length times address length / 64.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ruru_errmsg.h"
#include "util_opsc.h"

namespace {

// Bit i: a position (characters of the test read so far), 0..n.
class Bit_Set {
public:
    explicit Bit_Set(size_t words) : m_words(words)
    {
        if (words > LOCAL) m_heap.resize(words);
        m_bits = words > LOCAL ? m_heap.data() : m_local;
        clear();
    }
    // A set kept in someone else's storage of `words` words.
    Bit_Set(uint64_t* storage, size_t words) : m_words(words), m_bits(storage) {}
    Bit_Set(const Bit_Set&) = delete;
    Bit_Set& operator=(const Bit_Set&) = delete;

    void clear() { std::memset(m_bits, 0, m_words * sizeof(uint64_t)); }
    void set(size_t i) { m_bits[i / 64] |= uint64_t(1) << (i % 64); }
    bool has(size_t i) const { return (m_bits[i / 64] >> (i % 64)) & 1; }
    bool any() const
    {
        for (size_t k = 0; k < m_words; k++)
            if (m_bits[k]) return true;
        return false;
    }
    // Some bit below `n` (a position that can still read a character).
    bool any_below(size_t n) const
    {
        for (size_t k = 0; k < m_words; k++) {
            uint64_t word = m_bits[k];
            if (k == n / 64) word &= (uint64_t(1) << (n % 64)) - 1;
            else if (k > n / 64) word = 0;
            if (word) return true;
        }
        return false;
    }
    // Every bit from the lowest one set up to `n`.
    void fill_from_lowest(size_t n)
    {
        size_t k = 0;
        while (k < m_words && !m_bits[k]) k++;
        if (k == m_words) return;
        const uint64_t low = m_bits[k] & (~m_bits[k] + 1);
        m_bits[k] |= ~(low - 1);
        for (size_t j = k + 1; j < m_words; j++) m_bits[j] = ~uint64_t(0);
        trim(n);
    }
    // this |= (a & b) << shift, then bits above n cleared.
    void or_shifted_and(const Bit_Set& a, const Bit_Set& b, size_t shift, size_t n)
    {
        const size_t words = shift / 64, bits = shift % 64;
        for (size_t k = m_words; k-- > words;) {
            const size_t from = k - words;
            uint64_t v = (a.m_bits[from] & b.m_bits[from]) << bits;
            if (bits && from > 0) v |= (a.m_bits[from - 1] & b.m_bits[from - 1]) >> (64 - bits);
            m_bits[k] |= v;
        }
        trim(n);
    }
    // this &= other >> shift.
    void and_shifted_down(const Bit_Set& other, size_t shift)
    {
        const size_t words = shift / 64, bits = shift % 64;
        for (size_t k = 0; k < m_words; k++) {
            const size_t from = k + words;
            uint64_t v = from < m_words ? other.m_bits[from] >> bits : 0;
            if (bits && from + 1 < m_words) v |= other.m_bits[from + 1] << (64 - bits);
            m_bits[k] &= v;
        }
    }
    void copy(const Bit_Set& other) { std::memcpy(m_bits, other.m_bits, m_words * sizeof(uint64_t)); }
    void swap(Bit_Set& other)
    {
        // Both live in place: swap the contents.
        for (size_t k = 0; k < m_words; k++) std::swap(m_bits[k], other.m_bits[k]);
    }

private:
    void trim(size_t n)
    {
        const size_t k = n / 64;
        m_bits[k] &= (n % 64 == 63) ? ~uint64_t(0) : ((uint64_t(1) << (n % 64 + 1)) - 1);
        for (size_t j = k + 1; j < m_words; j++) m_bits[j] = 0;
    }

    static constexpr size_t LOCAL = 16; // addresses up to 1023 characters live on the stack
    size_t m_words;
    uint64_t m_local[LOCAL];
    std::vector<uint64_t> m_heap;
    uint64_t* m_bits;
};

// The positions i < n where the test has character c, made on first use.
// Rows come from a block on the stack while it lasts (every character of
// an address under 512 characters fits), then from one heap block.
class Char_Positions {
public:
    Char_Positions(const char* test, size_t n, size_t words) : m_test(test), m_n(n), m_words(words) {}
    Bit_Set of(unsigned char c)
    {
        if (!m_row[c]) {
            uint64_t* bits = take_row();
            std::memset(bits, 0, m_words * sizeof(uint64_t));
            for (size_t i = 0; i < m_n; i++)
                if (static_cast<unsigned char>(m_test[i]) == c) bits[i / 64] |= uint64_t(1) << (i % 64);
            m_row[c] = bits;
        }
        return Bit_Set(m_row[c], m_words);
    }

private:
    uint64_t* take_row()
    {
        if ((m_used + 1) * m_words <= LOCAL_WORDS) return m_local + m_used++ * m_words;
        if (m_heap.empty()) m_heap.resize(256 * m_words);
        return m_heap.data() + m_heap_used++ * m_words;
    }

    static constexpr size_t LOCAL_WORDS = 1024;
    const char* m_test;
    size_t m_n, m_words;
    uint64_t* m_row[256] = {};
    uint64_t m_local[LOCAL_WORDS];
    size_t m_used = 0;
    std::vector<uint64_t> m_heap;
    size_t m_heap_used = 0;
};

void report(const char* what, const char* at)
{
    EM_printf("[ruru](via OSC): %s in pattern \".../%s/...\"\n", what, at);
}

} // namespace

bool PatternMatch(const char* pattern, const char* test)
{
    if (!pattern) pattern = "";
    if (!test) test = "";
    const size_t n = std::strlen(test);
    const size_t words = n / 64 + 1;
    Char_Positions at(test, n, words);
    Bit_Set reach(words), next(words), scratch(words), readable(words);
    for (size_t i = 0; i < n; i++) readable.set(i);
    reach.set(0);

    const char* p = pattern;
    while (*p) {
        if (*p == '*') {
            // Zero or more characters; a run of stars is one star.
            while (*p == '*') p++;
            reach.fill_from_lowest(n);
            continue;
        }
        // Every other element reads at least one character: a position at
        // the end cannot go on, and with none short of it the pattern fails
        // here without looking at the element.
        if (!reach.any_below(n)) return false;
        next.clear();
        switch (*p) {
        case '?':
            next.or_shifted_and(reach, readable, 1, n);
            p++;
            break;
        case '[': {
            const char* first = p + 1;
            const bool negated = *first == '!';
            if (negated) first++;
            const char* close = *first ? std::strchr(first, ']') : nullptr;
            if (p[1] == '\0' || !close) {
                report("unterminated [", p);
                return false;
            }
            // Members: single characters and ranges a-z, compared by code.
            bool member[256] = {};
            for (const char* m = first; m < close;) {
                if (m + 2 < close && m[1] == '-') {
                    for (unsigned c = static_cast<unsigned char>(m[0]); c <= static_cast<unsigned char>(m[2]); c++)
                        member[c] = true;
                    m += 3;
                } else {
                    member[static_cast<unsigned char>(*m++)] = true;
                }
            }
            scratch.clear();
            for (size_t i = 0; i < n; i++)
                if (member[static_cast<unsigned char>(test[i])] != negated) scratch.set(i);
            next.or_shifted_and(reach, scratch, 1, n);
            p = close + 1;
            break;
        }
        case '{': {
            const char* close = std::strchr(p, '}');
            if (!close) {
                report("unterminated {", p);
                return false;
            }
            // Alternatives are plain text; any that the test goes on with
            // may be taken (an empty one only short of the end).
            for (const char* alt = p + 1;;) {
                const char* end = alt;
                while (end < close && *end != ',') end++;
                const size_t length = static_cast<size_t>(end - alt);
                if (length <= n) {
                    scratch.copy(readable);
                    for (size_t k = 0; k < length; k++) scratch.and_shifted_down(at.of(static_cast<unsigned char>(alt[k])), k);
                    next.or_shifted_and(reach, scratch, length, n);
                }
                if (end == close) break;
                alt = end + 1;
            }
            p = close + 1;
            break;
        }
        case ']':
        case '}': {
            char what[] = "spurious  ";
            what[9] = *p;
            report(what, p);
            return false;
        }
        case '\\':
            if (p[1] == '\0') return false;
            next.or_shifted_and(reach, at.of(static_cast<unsigned char>(p[1])), 1, n);
            p += 2;
            break;
        default:
            next.or_shifted_and(reach, at.of(static_cast<unsigned char>(*p)), 1, n);
            p++;
            break;
        }
        reach.swap(next);
        if (!reach.any()) return false;
    }
    return reach.has(n);
}
