// The property introspector: saved dictionaries (read back by Python's
// plistlib), loading with auto-loaded arrays, nested records, wrong types and
// malformed files.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "TQAutoLoadArray.h"
#include "TQPropertyLists.h"
#include "TQPropertyListSamples.h"
#include "documents_dir.h"
#include "hostile_plists.h"
#include "test_dir.h"

namespace {

using nlohmann::json;

// The file as Python's plistlib reads it, as JSON.
json read_with_plistlib(const std::string& path)
{
    // The path reaches Python as its own argument inside single quotes, so it must not contain a
    // single quote itself.
    std::string command = "python3 -c \"import json,plistlib,sys; "
                          "print(json.dumps(plistlib.load(open(sys.argv[1],'rb'))))\" '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    // Output longer than the buffer arrives in pieces and is joined. If popen fails, the loop is
    // skipped and the text stays empty.
    while (pipe && std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    if (pipe)
        pclose(pipe);
    // With exceptions turned off, empty or broken output gives a discarded value, which matches no
    // expected list, so a failing Python shows up as a failed comparison.
    return json::parse(out, nullptr, false);
}

// Writes a property list given as Python literal text, in XML or binary form.
void write_with_plistlib(const std::string& path, const std::string& literal, bool binary = false)
{
    // The literal is pasted into a double-quoted shell word, so its own strings need single
    // quotes; a double quote, dollar sign or backquote in it would be taken by the shell.
    std::string command = "python3 -c \"import plistlib,sys; plistlib.dump(" + literal +
                          ", open(sys.argv[1],'wb')" + (binary ? ", fmt=plistlib.FMT_BINARY" : "") + ")\" '" + path + "'";
    // A failed ASSERT returns from this helper only: the calling test is marked failed but carries
    // on to its next line.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class Introspector : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = fresh_test_dir();
        // Overwrites the value set at program start, so the relative names the tests save and load
        // resolve inside this test's own folder, where they then look for the files.
        setenv("PETAL_HOME", dir.c_str(), 1);
    }
    std::string dir;
};

TEST_F(Introspector, DerivedSampleSavesItsDeclaredPropertiesOnly)
{
    derivedClassForIntrospectorTest sample;
    // This field is not declared as a property. The comparison below covers the whole dictionary,
    // so one additional key in the file would fail it.
    sample.hiddenUInt32Value = 99;
    ASSERT_TRUE(saveObjectPropertiesToFile(sample, "sample.plist"));
    json saved = read_with_plistlib(dir + "/sample.plist");
    // A new sample already holds three elements, with floatValue 12 times the index and
    // uint32Value the index plus one. The unset string has no key at all.
    json expected = {{"aMutableArray",
                      {{{"floatValue", 0.0}, {"uint32Value", 1}},
                       {{"floatValue", 12.0}, {"uint32Value", 2}},
                       {{"floatValue", 24.0}, {"uint32Value", 3}}}},
                     {"uint32DerivedValue", 0},
                     {"floatValue", 0.0},
                     {"uint32Value", 0}};
    EXPECT_EQ(saved, expected);
}

TEST_F(Introspector, EmptyArrayAndAbsentStringAreLeftOutAndLoadingKeepsPrefilledElements)
{
    derivedClassForIntrospectorTest empty;
    // Construction prefills the array, so it has to be emptied by hand to see how an empty one is
    // saved.
    empty.aMutableArray.clear();
    ASSERT_TRUE(saveObjectPropertiesToFile(empty, "empty.plist"));
    json saved = read_with_plistlib(dir + "/empty.plist");
    EXPECT_FALSE(saved.contains("aMutableArray"));
    EXPECT_FALSE(saved.contains("nsStringValue"));
    EXPECT_EQ(saved["uint32Value"], 0);

    derivedClassForIntrospectorTest fresh;
    ASSERT_TRUE(loadObjectPropertiesFromFile(fresh, "empty.plist"));
    // The file has no key for the array, so loading leaves the three prefilled elements alone. An
    // array saved empty therefore does not come back empty in a new object.
    ASSERT_EQ(fresh.aMutableArray.size(), 3u);
    EXPECT_EQ(std::static_pointer_cast<baseClassForIntrospectorTest>(fresh.aMutableArray[2])->uint32Value, 3u);
}

TEST_F(Introspector, RoundTripFillsBaseAndDerivedPropertiesAndArrays)
{
    derivedClassForIntrospectorTest written;
    written.floatValue = 1.5f;
    // Above 2147483647, so a trip through a signed 32-bit integer would change it.
    written.uint32Value = 4000000000u;
    written.uint32DerivedValue = 7;
    // Holds a non-ASCII letter and the characters XML has to escape.
    written.nsStringValue = "héllo & <b>";
    // One fewer than the reader's prefilled three, so loading must shrink the array as well as
    // fill it. The second element keeps its prefilled 12.0.
    written.aMutableArray.resize(2);
    ASSERT_TRUE(saveObjectPropertiesToFile(written, "lists/roundtrip.plist"));

    derivedClassForIntrospectorTest read;
    // Set on the reader alone, to show that loading leaves undeclared fields as they were.
    read.hiddenUInt32Value = 5;
    ASSERT_TRUE(loadObjectPropertiesFromFile(read, "lists/roundtrip.plist"));
    EXPECT_EQ(read.floatValue, 1.5f);
    EXPECT_EQ(read.uint32Value, 4000000000u);
    EXPECT_EQ(read.uint32DerivedValue, 7u);
    EXPECT_EQ(read.nsStringValue, "héllo & <b>");
    EXPECT_EQ(read.hiddenUInt32Value, 5u);
    ASSERT_EQ(read.aMutableArray.size(), 2u);
    EXPECT_EQ(std::static_pointer_cast<baseClassForIntrospectorTest>(read.aMutableArray[1])->floatValue, 12.0f);
}

TEST_F(Introspector, WrongTypedEntriesAreIgnored)
{
    // Each scalar has a value of the wrong kind. In the array only the third entry is a
    // dictionary, and its 8 must land at index 2: the unusable entries before it still take up
    // their places.
    write_with_plistlib(dir + "/wrong.plist",
                        "{'uint32Value': 'abc', 'floatValue': [1], 'nsStringValue': 5, "
                        "'aMutableArray': [1, 'x', {'uint32Value': 8}], 'uint32DerivedValue': -1.5}");
    derivedClassForIntrospectorTest sample;
    // Values other than the defaults tell an ignored entry from one that was written as zero.
    sample.uint32Value = 11;
    sample.floatValue = 2.0f;
    ASSERT_TRUE(loadObjectPropertiesFromFile(sample, "wrong.plist"));
    EXPECT_EQ(sample.uint32Value, 11u);
    EXPECT_EQ(sample.floatValue, 2.0f);
    EXPECT_FALSE(sample.nsStringValue);
    EXPECT_EQ(sample.uint32DerivedValue, 0u);
    ASSERT_EQ(sample.aMutableArray.size(), 3u);
    EXPECT_EQ(std::static_pointer_cast<baseClassForIntrospectorTest>(sample.aMutableArray[2])->uint32Value, 8u);
}

TEST_F(Introspector, MalformedFilesFailAndLeaveTheObjectUntouched)
{
    std::ofstream(dir + "/junk.plist") << "this is not a property list";
    std::ofstream(dir + "/cut.plist") << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>uint32Value</key><inte";
    // Well-formed, but its root is an array, and an object's properties can only be loaded from a
    // dictionary.
    write_with_plistlib(dir + "/array.plist", "[1, 2]");
    for (const char* name : {"junk.plist", "cut.plist", "array.plist", "missing.plist"}) {
        derivedClassForIntrospectorTest sample;
        sample.uint32Value = 42;
        EXPECT_FALSE(loadObjectPropertiesFromFile(sample, name)) << name;
        EXPECT_EQ(sample.uint32Value, 42u) << name;
    }
}

TEST_F(Introspector, OverDeepAndExpandingFilesAreUnreadableNotACrash)
{
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"deep.plist", hostile_plist::deep_xml(1000000)},
        {"deep_binary.plist", hostile_plist::deep_binary(300000)},
        {"expanding.plist", hostile_plist::expanding_binary(21)},
    };
    // Surviving the loop is part of the check, since running out of stack or memory would end the
    // whole test program. The temporary stream closes at the end of its statement, so the file is
    // complete before it is loaded.
    for (const auto& c : cases) {
        std::ofstream(dir + "/" + c.name, std::ios::binary) << c.bytes;
        derivedClassForIntrospectorTest sample;
        sample.uint32Value = 42;
        EXPECT_FALSE(loadObjectPropertiesFromFile(sample, c.name)) << c.name;
        EXPECT_EQ(sample.uint32Value, 42u) << c.name;
    }
}

TEST_F(Introspector, NamesStayInsideTheDocumentsFolder)
{
    baseClassForIntrospectorTest sample;
    sample.uint32Value = 5;
    // The form a song's relative path takes is inside the folder too.
    ASSERT_TRUE(saveObjectPropertiesToFile(sample, "/songs/sample.plist"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/songs/sample.plist"));
    ASSERT_TRUE(loadObjectPropertiesFromFile(sample, "/songs/sample.plist"));
    // In the second name "songs/.." cancels out and the next ".." leaves the folder, so checking
    // only how a name begins would miss it. "/" names the folder itself and no file in it.
    for (const char* escaping : {"../outside.plist", "songs/../../outside.plist", "", "/"})
        EXPECT_FALSE(saveObjectPropertiesToFile(sample, escaping)) << escaping;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir).parent_path() / "outside.plist"));
}

TEST_F(Introspector, BinaryPropertyListsLoad)
{
    // The file name says nothing of the binary form, so the loader has to tell it from the
    // content.
    write_with_plistlib(dir + "/binary.plist", "{'uint32Value': 9, 'floatValue': 0.25, 'nsStringValue': 'b'}", true);
    derivedClassForIntrospectorTest sample;
    ASSERT_TRUE(loadObjectPropertiesFromFile(sample, "binary.plist"));
    EXPECT_EQ(sample.uint32Value, 9u);
    EXPECT_EQ(sample.floatValue, 0.25f);
    EXPECT_EQ(sample.nsStringValue, "b");
}

// A record holding a nested record and an array of numbers.
struct Holder : TQPersistable, TQAutoLoadObject {
    baseClassForIntrospectorTest inner;
    std::vector<TQNumber> numbers;
    std::optional<TQNumber> count;
    // This one declaration serves both saving and loading, so the names given here are the keys in
    // the file.
    void declareProperties(TQPropertyList& list) override
    {
        list.addNested("inner", &inner);
        list.add("numbers", numbers);
        list.add("count", count);
    }
    // Null is enough here: the only array holds plain numbers, which load without any record being
    // created for them.
    TQRecordArray* createObjectsForArray(std::int32_t, const char*) override { return nullptr; }
};

TEST_F(Introspector, NestedRecordsAndNumberArrays)
{
    Holder written;
    written.inner.uint32Value = 3;
    // Integer, real and boolean are spelled out because the kind must survive too: the JSON
    // comparison below tells true from 1.
    written.numbers = {TQNumber(std::int64_t{1}), TQNumber(2.5), TQNumber(true)};
    written.count = TQNumber(std::int64_t{12});
    ASSERT_TRUE(saveObjectPropertiesToFile(written, "holder.plist"));
    json saved = read_with_plistlib(dir + "/holder.plist");
    EXPECT_EQ(saved["inner"]["uint32Value"], 3);
    EXPECT_EQ(saved["numbers"], json::parse("[1, 2.5, true]"));
    EXPECT_EQ(saved["count"], 12);

    Holder read;
    ASSERT_TRUE(loadObjectPropertiesFromFile(read, "holder.plist"));
    EXPECT_EQ(read.inner.uint32Value, 3u);
    EXPECT_EQ(read.numbers.size(), 3u);
    // std::get throws if the number came back as another kind, so this checks the kind along with
    // the value.
    EXPECT_EQ(std::get<double>(read.numbers[1]), 2.5);
    EXPECT_EQ(std::get<std::int64_t>(*read.count), 12);
}

struct Named : TQNamedID {
};

TEST(AutoLoadLists, LoadingReplacesElementsInOrderAndLookupFindsTheFirst)
{
    TQNamedObjectsOf<Named> list;
    // An element already present shows that loading replaces the contents: three objects are
    // expected afterwards, not four.
    list.objects.push_back(std::make_shared<Named>());
    plist_t dict = nullptr;
    const std::string xml =
        "<plist version=\"1.0\"><dict><key>objects</key><array>"
        "<dict><key>objID</key><integer>5</integer><key>name</key><string>a</string></dict>"
        "<dict><key>objID</key><integer>6</integer><key>name</key><string>b</string></dict>"
        "<dict><key>objID</key><integer>5</integer><key>name</key><string>c</string></dict>"
        "</array></dict></plist>";
    plist_from_memory(xml.data(), static_cast<uint32_t>(xml.size()), &dict);
    ASSERT_TRUE(dict);
    setObjectPropertiesFromDictionary(dict, list);
    // The dictionary belongs to the test. It is freed before the checks, so the names read below
    // must be the list's own copies.
    plist_free(dict);
    ASSERT_EQ(list.objects.size(), 3u);
    EXPECT_EQ(list.getObjectByID(6)->getName(), "b");
    // Two entries share the ID 5, "a" and "c"; the earlier one wins.
    EXPECT_EQ(list.getObjectByID(5)->getName(), "a");
    EXPECT_EQ(list.getObjectByID(7), nullptr);
}

} // namespace
