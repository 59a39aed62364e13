// OSC address patterns: '?', '*', bracket and brace lists and escapes,
// matched against a whole address by one left-to-right sweep over the set
// of test positions that the pattern read so far can reach. No step
// backtracks, so time is at most pattern length times address length.
#include <cstdio>
#include <cstring>
#include <vector>

#include "util_opsc.h"

namespace {

// Reachable test positions 0..n (a position is the number of characters
// of the test consumed so far).
class Position_Set {
public:
    explicit Position_Set(size_t n) : m_n(n)
    {
        if (n + 1 > sizeof m_local) {
            m_heap.resize(2 * (n + 1));
            m_now = m_heap.data();
            m_next = m_now + n + 1;
        } else {
            m_now = m_local;
            m_next = m_local2;
        }
        std::memset(m_now, 0, n + 1);
    }

    bool has(size_t i) const { return m_now[i] != 0; }
    void start_next() { std::memset(m_next, 0, m_n + 1); }
    void mark_next(size_t i) { m_next[i] = 1; }
    void set_now(size_t i) { m_now[i] = 1; }
    // The next set becomes the current one; false when it is empty.
    bool swap()
    {
        char* t = m_now;
        m_now = m_next;
        m_next = t;
        for (size_t i = 0; i <= m_n; i++)
            if (m_now[i]) return true;
        return false;
    }
    // Some position short of the end: only those can read a character.
    bool any_before_end() const
    {
        for (size_t i = 0; i < m_n; i++)
            if (m_now[i]) return true;
        return false;
    }

private:
    size_t m_n;
    char m_local[512];
    char m_local2[512];
    std::vector<char> m_heap;
    char* m_now;
    char* m_next;
};

void report(const char* what, const char* at)
{
    std::fprintf(stderr, "[ruru](via OSC): %s in pattern \".../%s/...\"\n", what, at);
}

// One bracket list between `first` (after '[' and '!') and `close` (its
// ']'): does `c` belong to it?
bool in_list(const char* first, const char* close, unsigned char c)
{
    for (const char* m = first; m < close;) {
        if (m + 2 < close && m[1] == '-') {
            if (c >= static_cast<unsigned char>(m[0]) && c <= static_cast<unsigned char>(m[2])) return true;
            m += 3;
        } else {
            if (c == static_cast<unsigned char>(*m)) return true;
            m++;
        }
    }
    return false;
}

} // namespace

bool PatternMatch(const char* pattern, const char* test)
{
    if (!pattern) pattern = "";
    if (!test) test = "";
    const size_t n = std::strlen(test);
    Position_Set reach(n);
    reach.set_now(0);

    const char* p = pattern;
    while (*p) {
        reach.start_next();
        if (*p == '*') {
            // Zero or more characters: every position from the first
            // reachable one on.
            size_t from = 0;
            while (from <= n && !reach.has(from)) from++;
            for (size_t i = from; i <= n; i++) reach.mark_next(i);
            p++;
            if (!reach.swap()) return false;
            continue;
        }
        // Every other element reads at least one character of the test: a
        // position at the end cannot go on, and with none left short of
        // the end the pattern fails here without looking at the element.
        if (!reach.any_before_end()) return false;
        switch (*p) {
        case '?':
            for (size_t i = 0; i < n; i++)
                if (reach.has(i)) reach.mark_next(i + 1);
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
            for (size_t i = 0; i < n; i++)
                if (reach.has(i) && in_list(first, close, static_cast<unsigned char>(test[i])) != negated)
                    reach.mark_next(i + 1);
            p = close + 1;
            break;
        }
        case '{': {
            const char* close = std::strchr(p, '}');
            if (!close) {
                report("unterminated {", p);
                return false;
            }
            // Alternatives are plain text; any that the test continues with
            // may be taken.
            for (const char* alt = p + 1;;) {
                const char* end = alt;
                while (end < close && *end != ',') end++;
                const size_t length = static_cast<size_t>(end - alt);
                for (size_t i = 0; i < n; i++)
                    if (reach.has(i) && i + length <= n && std::memcmp(test + i, alt, length) == 0)
                        reach.mark_next(i + length);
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
            for (size_t i = 0; i < n; i++)
                if (reach.has(i) && test[i] == p[1]) reach.mark_next(i + 1);
            p += 2;
            break;
        default:
            for (size_t i = 0; i < n; i++)
                if (reach.has(i) && test[i] == *p) reach.mark_next(i + 1);
            p++;
            break;
        }
        if (!reach.swap()) return false;
    }
    return reach.has(n);
}
