// Property lists that crash or exhaust a parser that follows them blindly:
// arrays nested a million deep (XML) or hundreds of thousands deep (binary),
// and a small binary list whose shared objects expand beyond any memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hostile_plist {

inline std::string deep_xml(std::size_t depth)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">";
    text.reserve(text.size() + depth * 15 + 8);
    for (std::size_t i = 0; i < depth; ++i)
        text += "<array>";
    for (std::size_t i = 0; i < depth; ++i)
        text += "</array>";
    return text + "</plist>";
}

// Objects as bytes, each with the references it holds (array markers only),
// laid out with the offset table and trailer of the binary form; object 0 is
// the root.
inline std::string binary(const std::vector<std::vector<std::uint32_t>>& arrays)
{
    auto big_endian = [](std::uint64_t value, unsigned size) {
        std::string out(size, '\0');
        for (unsigned i = 0; i < size; ++i)
            out[size - 1 - i] = static_cast<char>(value >> (8 * i));
        return out;
    };
    const unsigned refSize = arrays.size() > 0xFFFF ? 4 : 2;
    std::string bytes = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (const auto& refs : arrays) {
        offsets.push_back(bytes.size());
        if (refs.size() < 15) {
            bytes += static_cast<char>(0xA0 | refs.size());
        } else {
            bytes += static_cast<char>(0xAF);
            bytes += static_cast<char>(0x12); // a 4-byte count follows
            bytes += big_endian(refs.size(), 4);
        }
        for (std::uint32_t ref : refs)
            bytes += big_endian(ref, refSize);
    }
    const std::uint64_t table = bytes.size();
    const unsigned offsetSize = 4;
    for (std::uint64_t offset : offsets)
        bytes += big_endian(offset, offsetSize);
    bytes += std::string(6, '\0');
    bytes += static_cast<char>(offsetSize);
    bytes += static_cast<char>(refSize);
    bytes += big_endian(arrays.size(), 8) + big_endian(0, 8) + big_endian(table, 8);
    return bytes;
}

// Each array holds the next; the last is empty.
inline std::string deep_binary(std::size_t depth)
{
    std::vector<std::vector<std::uint32_t>> arrays(depth);
    for (std::size_t i = 0; i + 1 < depth; ++i)
        arrays[i] = {static_cast<std::uint32_t>(i + 1)};
    return binary(arrays);
}

// `levels` arrays, each holding the next twice: a few hundred bytes that
// stand for 2^levels nodes once every reference is copied.
inline std::string expanding_binary(std::size_t levels)
{
    std::vector<std::vector<std::uint32_t>> arrays(levels);
    for (std::size_t i = 0; i + 1 < levels; ++i)
        arrays[i] = {static_cast<std::uint32_t>(i + 1), static_cast<std::uint32_t>(i + 1)};
    return binary(arrays);
}

} // namespace hostile_plist
