// Property lists from bytes that may be hostile (server replies, files a
// user or another program left behind). The parser recurses once per level
// of nesting and copies a binary list's shared objects wherever they are
// referred to, so input is measured first, on its bytes, and refused when it
// nests deeper or expands further than any list of ours could.
#pragma once

#include <plist/plist.h>

#include <cstddef>
#include <string_view>

// Deepest nesting accepted: XML elements, or binary containers from the root.
inline constexpr std::size_t kPlistMaxDepth = 256;
// Most nodes a binary list may expand to once its shared objects are copied.
inline constexpr std::size_t kPlistMaxNodes = std::size_t(1) << 20;

// True when the bytes stay within the limits above. A binary list whose
// structure cannot be followed (offsets or references out of range, a cycle)
// is refused too.
bool plist_bytes_within_limits(std::string_view bytes, std::size_t maxDepth = kPlistMaxDepth,
                               std::size_t maxNodes = kPlistMaxNodes);

// The parsed list (XML or binary), or null when the bytes are empty, refused
// by the check above or not a property list. The caller frees it.
plist_t plist_from_bytes(std::string_view bytes);
