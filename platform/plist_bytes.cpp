// Measuring property lists before they are parsed: element nesting of the
// XML form, and the depth and expanded size of the binary form's object graph.
#include "plist_bytes.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// The XML form is measured as the parser reads it, up to the first thing
// it would refuse (it stops there, so nothing later is built): markup is
// found by its '<', double-quoted values inside markup are skipped (single
// quotes are not quotes to it), comments end at the first "-->", and a
// DOCTYPE with an internal subset ends at the first "]>" outside quotes.

// The first place at or after `from`, outside double quotes, where `found`
// holds; npos when there is none (or a quote is left open).
template <class Found>
std::size_t find_unquoted(std::string_view s, std::size_t from, Found found)
{
    for (std::size_t i = from; i < s.size(); ++i) {
        if (s[i] == '"') {
            i = s.find('"', i + 1);
            if (i == std::string_view::npos)
                return i;
        } else if (found(i)) {
            return i;
        }
    }
    return std::string_view::npos;
}

// Where the first `marker` outside double quotes ends, from `from`.
std::size_t past_unquoted(std::string_view s, std::size_t from, std::string_view marker)
{
    const std::size_t at = find_unquoted(s, from, [&](std::size_t i) { return s.substr(i, marker.size()) == marker; });
    return at == std::string_view::npos ? at : at + marker.size();
}

// Where a DOCTYPE declaration begun before `from` ends: at its '>', or,
// when a '[' comes first, at the "]>" that closes the internal subset.
std::size_t doctype_end(std::string_view s, std::size_t from)
{
    const std::size_t at = find_unquoted(s, from, [&](std::size_t i) { return s[i] == '>' || s[i] == '['; });
    if (at == std::string_view::npos || s[at] == '>')
        return at == std::string_view::npos ? at : at + 1;
    return past_unquoted(s, at + 1, "]>");
}

// The '>' that ends the element tag begun before `from`; npos when the
// parser would refuse the tag (no '>', a '<' inside it, a quote left open).
std::size_t tag_end(std::string_view s, std::size_t from)
{
    const std::size_t at = find_unquoted(s, from, [&](std::size_t i) { return s[i] == '>' || s[i] == '<'; });
    return at != std::string_view::npos && s[at] == '>' ? at : std::string_view::npos;
}

// Every element counts, whatever its name: a text value can hold no '<', so
// only markup is counted. Markup the parser would refuse refuses the bytes.
bool xml_within(std::string_view s, std::size_t maxDepth)
{
    std::size_t depth = 0;
    std::size_t i = 0;
    for (;;) {
        std::size_t open = s.find('<', i);
        if (open == std::string_view::npos)
            return true;
        i = open + 1;
        std::string_view rest = s.substr(i);
        std::size_t next;
        if (rest.starts_with("?")) {
            next = past_unquoted(s, i + 1, "?>");
        } else if (rest.starts_with("!--")) {
            next = s.find("-->", i + 3);
            next = next == std::string_view::npos ? next : next + 3;
        } else if (rest.starts_with("![CDATA[")) {
            next = s.find("]]>", i + 8);
            next = next == std::string_view::npos ? next : next + 3;
        } else if (rest.starts_with("!DOCTYPE")) {
            next = doctype_end(s, i + 8);
        } else if (rest.starts_with("!")) {
            return false; // a declaration the parser does not know
        } else {
            std::size_t end = tag_end(s, i);
            if (end == std::string_view::npos)
                return false;
            if (rest.starts_with("/")) {
                depth -= depth > 0 ? 1 : 0;
            } else if (s[end - 1] != '/') {
                if (++depth > maxDepth)
                    return false;
            }
            next = end + 1;
        }
        if (next == std::string_view::npos)
            return false; // unfinished: the parser refuses it too
        i = next;
    }
}

// The binary form: "bplist00", the objects, a table of their offsets, and a
// 32-byte trailer giving the table's entry size, the size of an object
// reference, the object count, the root object and where the table starts.
class BinaryGraph
{
public:
    explicit BinaryGraph(std::string_view s) : m_s(s) {}

    bool within(std::size_t maxDepth, std::size_t maxNodes)
    {
        // The measures are kept in 32 bits: nothing larger is ever accepted.
        maxDepth = std::min<std::size_t>(maxDepth, UINT32_MAX - 1);
        maxNodes = std::min<std::size_t>(maxNodes, UINT32_MAX);
        if (!readTrailer(maxNodes))
            return false;
        m_state.assign(m_count, kUnvisited);
        m_depth.assign(m_count, 0);
        m_nodes.assign(m_count, 0);
        // Depth-first over the references, each object measured once: its
        // depth is one more than its deepest child's, its expanded size one
        // more than the sum of its children's (shared objects counted at
        // every reference, as the parser copies them).
        struct Frame {
            std::uint64_t object, refs, left;
            std::uint64_t depth = 0, nodes = 1;
        };
        std::vector<Frame> stack;
        auto open = [&](std::uint64_t object) -> bool {
            std::uint64_t refs = 0, left = 0;
            if (!children(object, refs, left))
                return false;
            m_state[object] = kOpen;
            stack.push_back({object, refs, left});
            return stack.size() <= maxDepth;
        };
        if (!open(m_root))
            return false;
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.left > 0) {
                std::uint64_t child = read(top.refs, m_refSize);
                top.refs += m_refSize;
                --top.left;
                if (child >= m_count || m_state[child] == kOpen)
                    return false; // out of range, or a cycle
                if (m_state[child] == kUnvisited && !open(child))
                    return false;
                if (m_state[child] == kDone) {
                    top.depth = std::max<std::uint64_t>(top.depth, m_depth[child]);
                    top.nodes += m_nodes[child];
                    if (top.nodes > maxNodes)
                        return false;
                }
                continue;
            }
            const Frame done = top;
            stack.pop_back();
            if (done.depth + 1 > maxDepth || done.nodes > maxNodes)
                return false;
            m_state[done.object] = kDone;
            m_depth[done.object] = static_cast<std::uint32_t>(done.depth + 1);
            m_nodes[done.object] = static_cast<std::uint32_t>(done.nodes);
            if (!stack.empty()) {
                Frame& parent = stack.back();
                parent.depth = std::max<std::uint64_t>(parent.depth, done.depth + 1);
                parent.nodes += done.nodes;
            }
        }
        return true;
    }

private:
    static constexpr std::uint8_t kUnvisited = 0, kOpen = 1, kDone = 2;
    static constexpr std::size_t kHeader = 8, kTrailer = 32;

    std::uint64_t read(std::uint64_t at, unsigned size) const
    {
        std::uint64_t value = 0;
        for (unsigned i = 0; i < size; ++i)
            value = value << 8 | static_cast<unsigned char>(m_s[at + i]);
        return value;
    }

    bool readTrailer(std::size_t maxNodes)
    {
        if (m_s.size() < kHeader + kTrailer)
            return false;
        std::uint64_t trailer = m_s.size() - kTrailer;
        m_offsetSize = static_cast<unsigned char>(m_s[trailer + 6]);
        m_refSize = static_cast<unsigned char>(m_s[trailer + 7]);
        m_count = read(trailer + 8, 8);
        m_root = read(trailer + 16, 8);
        m_table = read(trailer + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
            return false;
        // More objects than nodes allowed could never all be in the tree.
        if (m_count == 0 || m_count > maxNodes || m_root >= m_count)
            return false;
        return m_table >= kHeader && m_table <= trailer && (trailer - m_table) / m_offsetSize >= m_count;
    }

    // Where an object's references start and how many there are (none for
    // anything but an array, a set or a dictionary, whose keys count too).
    bool children(std::uint64_t object, std::uint64_t& refs, std::uint64_t& left) const
    {
        std::uint64_t at = read(m_table + object * m_offsetSize, m_offsetSize);
        if (at < kHeader || at >= m_table)
            return false;
        unsigned char marker = static_cast<unsigned char>(m_s[at]);
        unsigned type = marker >> 4;
        left = 0;
        refs = at + 1;
        if (type != 0xA && type != 0xC && type != 0xD)
            return true;
        std::uint64_t count = marker & 0xF;
        if (count == 0xF) {
            // The count follows as an integer object of 1, 2, 4 or 8 bytes.
            if (refs >= m_table)
                return false;
            unsigned char intMarker = static_cast<unsigned char>(m_s[refs]);
            unsigned size = 1u << (intMarker & 0xF);
            if (intMarker >> 4 != 0x1 || size > 8 || m_table - refs - 1 < size)
                return false;
            count = read(refs + 1, size);
            refs += 1 + size;
        }
        std::uint64_t room = (m_table - refs) / m_refSize;
        if (type == 0xD ? count > room / 2 : count > room)
            return false;
        left = type == 0xD ? 2 * count : count;
        return true;
    }

    std::string_view m_s;
    unsigned m_offsetSize = 0, m_refSize = 0;
    std::uint64_t m_count = 0, m_root = 0, m_table = 0;
    std::vector<std::uint8_t> m_state;
    std::vector<std::uint32_t> m_depth;
    std::vector<std::uint32_t> m_nodes;
};

} // namespace

bool plist_bytes_within_limits(std::string_view bytes, std::size_t maxDepth, std::size_t maxNodes)
{
    // Anything the parser would take for the binary form is measured as such.
    if (bytes.starts_with("bplist"))
        return BinaryGraph(bytes).within(maxDepth, maxNodes);
    return xml_within(bytes, maxDepth);
}

plist_t plist_from_bytes(std::string_view bytes)
{
    if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max() || !plist_bytes_within_limits(bytes))
        return nullptr;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    return root;
}
