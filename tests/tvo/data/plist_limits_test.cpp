// The measure taken of property-list bytes before they are parsed: nesting
// and expansion limits at their edges, the binary form's structure, and that
// what passes is what the parser reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "hostile_plists.h"
#include "plist_bytes.h"
#include "test_dir.h"

namespace {

// Bytes of a property list written by Python's plistlib from a literal.
std::string plistlib_bytes(const std::string& literal, bool binary)
{
    const std::string path = fresh_test_dir() + "/made.plist";
    std::string command = "python3 -c \"import plistlib,sys; plistlib.dump(" + literal +
                          ", open(sys.argv[1],'wb')" + (binary ? ", fmt=plistlib.FMT_BINARY" : "") + ")\" '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

TEST(PlistLimits, EdgesOfDepthAndExpansion)
{
    using namespace hostile_plist;
    const struct {
        const char* name;
        std::string bytes;
        bool accepted;
    } cases[] = {
        // The XML form counts its <plist> element too.
        {"xml at the depth limit", deep_xml(kPlistMaxDepth - 1), true},
        {"xml one deeper", deep_xml(kPlistMaxDepth), false},
        {"binary at the depth limit", deep_binary(kPlistMaxDepth), true},
        {"binary one deeper", deep_binary(kPlistMaxDepth + 1), false},
        {"binary expanding past the node limit", expanding_binary(21), false}, // 2^21 - 1 nodes
        {"a million deep", deep_xml(1000000), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plist_bytes_within_limits(c.bytes), c.accepted) << c.name;
        plist_t parsed = plist_from_bytes(c.bytes);
        EXPECT_EQ(parsed != nullptr, c.accepted) << c.name;
        if (parsed)
            plist_free(parsed);
    }
    // Shared objects count at every reference: ten levels of two are 1023 nodes.
    EXPECT_TRUE(plist_bytes_within_limits(expanding_binary(10), kPlistMaxDepth, 1023));
    EXPECT_FALSE(plist_bytes_within_limits(expanding_binary(10), kPlistMaxDepth, 1022));
}

TEST(PlistLimits, BinaryStructureThatCannotBeFollowedIsRefused)
{
    using hostile_plist::binary;
    std::string cut = binary({{1}, {}});
    cut.resize(cut.size() - 1);
    std::string badRoot = binary({{1}, {}});
    badRoot[badRoot.size() - 9] = 7; // the root object's index, past the two objects
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"a cycle", binary({{1}, {0}})},
        {"an array holding itself", binary({{0}})},
        {"a reference past the objects", binary({{5}})},
        {"a cut trailer", cut},
        {"a root past the objects", badRoot},
        {"only the header", "bplist00"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(plist_bytes_within_limits(c.bytes)) << c.name;
    // Shared objects that form no cycle are fine.
    EXPECT_TRUE(plist_bytes_within_limits(binary({{1, 2, 2}, {2}, {}})));
}

TEST(PlistLimits, OrdinaryListsInBothFormsPassAndParse)
{
    const std::string literal = "{'name': 'a > b', 'songs': [{'objID': i, 'rank': 1.5} for i in range(40)], "
                                "'nested': [[['deep enough']]], 'data': b'\\\\x00\\\\x01', 'flag': True}";
    for (bool binary : {false, true}) {
        std::string bytes = plistlib_bytes(literal, binary);
        ASSERT_FALSE(bytes.empty());
        EXPECT_TRUE(plist_bytes_within_limits(bytes)) << binary;
        plist_t parsed = plist_from_bytes(bytes);
        ASSERT_NE(parsed, nullptr) << binary;
        EXPECT_EQ(plist_array_get_size(plist_dict_get_item(parsed, "songs")), 40u);
        plist_free(parsed);
    }
    // Markup that opens no element: declarations, comments, CDATA, empty elements.
    std::string xml = "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY x \"<array>\">]><!-- <array><array> -->"
                      "<plist version=\"1.0\"><array><string><![CDATA[<array><array>]]></string><true/></array></plist>";
    EXPECT_TRUE(plist_bytes_within_limits(xml, 3));
    EXPECT_FALSE(plist_bytes_within_limits(xml, 2));
    EXPECT_EQ(plist_from_bytes(""), nullptr);
}

// How deep the parser's tree goes (a list small enough to walk).
std::size_t parsed_depth(plist_t node)
{
    std::size_t deepest = 0;
    if (plist_get_node_type(node) == PLIST_ARRAY)
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
            deepest = std::max(deepest, parsed_depth(plist_array_get_item(node, i)));
    return deepest + 1;
}

// Markup that the parser reads otherwise than it looks: brackets in a
// DOCTYPE, quotes of either kind, comments. Each hides `depth` arrays from
// a measure that reads it wrongly; the parser builds them. Refused when
// deeper than the limit, read as the parser reads it when not.
TEST(PlistLimits, MarkupIsMeasuredAsTheParserReadsIt)
{
    auto arrays = [](std::size_t depth) {
        std::string open, close;
        for (std::size_t i = 0; i < depth; ++i) {
            open += "<array>";
            close += "</array>";
        }
        return open + close;
    };
    const struct {
        const char* name;
        std::string before, after;
    } tricks[] = {
        {"brackets inside an internal subset", "<!DOCTYPE plist [ [ ]><plist>", "</plist>"},
        {"a bracket in a quoted DOCTYPE value", "<!DOCTYPE plist \"[\" ><plist>", "</plist>"},
        {"a single quote in a tag", "<plist><array x='>", "</array></plist>"},
        {"a double quote in a comment", "<plist><!-- \" --><array>", "</array></plist>"},
        {"a quoted '>' in a tag", "<plist><array x=\">\">", "</array></plist>"},
        {"a processing instruction with a quoted end", "<?xml a=\"?>\"?><plist>", "</plist>"},
    };
    for (const auto& t : tricks) {
        for (std::size_t depth : {std::size_t(8), kPlistMaxDepth + 8}) {
            const std::string bytes = t.before + arrays(depth) + t.after;
            plist_t raw = nullptr;
            plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &raw);
            ASSERT_NE(raw, nullptr) << t.name << ": the parser reads it";
            const std::size_t built = parsed_depth(raw);
            plist_free(raw);
            EXPECT_GE(built, depth) << t.name;
            const bool accepted = plist_bytes_within_limits(bytes);
            EXPECT_EQ(accepted, built < kPlistMaxDepth) << t.name << " at depth " << depth;
        }
    }
    // Markup the parser refuses is refused unmeasured further: whatever
    // follows it is never built.
    for (const char* refused : {"<plist><array><!FOO><array></array></array></plist>",
                                "<plist><array x=\"></array></plist>", "<plist><array <array></array></plist>",
                                "<!DOCTYPE plist [ <plist></plist>"})
        EXPECT_FALSE(plist_bytes_within_limits(refused)) << refused;
}

} // namespace
