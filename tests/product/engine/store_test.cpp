// The embedded program store: deciphering, the temporary files and their
// folder, the purge, and the four stored engine programs.
#include <cstring>

#include "PSLRuruBridge.h"
#include "TQOB_File.h"
#include "bridge_fixture.h"
#include "own_process.h"

namespace {

// Four different bytes, so a wrong key index gives a wrong byte and shows up in the comparisons
// below.
const unsigned char kKey[4] = {0x11, 0x22, 0x33, 0x44};

// A record over enciphered text, as a generated unit makes one.
struct Stored {
    // Copies the text and enciphers the copy in place, so the record starts out the way a stored
    // program does. The caller's text stays plain for comparing.
    explicit Stored(const char* name, const std::string& text) : bytes(text.begin(), text.end())
    {
        xor_crypt(bytes.data(), static_cast<uint32_t>(bytes.size()), kKey, sizeof kKey);
        file = std::make_unique<TQOB_File>(name, bytes.data(), static_cast<uint32_t>(bytes.size()), kKey,
                                           static_cast<uint32_t>(sizeof kKey));
    }
    // Declared before file, so it is destroyed after it: the pointer handed to the record stays
    // valid for the record's whole life. Don't resize it once the record is made.
    std::vector<unsigned char> bytes;
    std::unique_ptr<TQOB_File> file;
};

class StoreTest : public PrivateHome {};

// The key repeats from its start every four bytes, so bytes 4 and 5 meet 0x11 and 0x22: 0xFF
// becomes 0xEE and 0x0F becomes 0x2D. XOR undoes itself, so a second pass with the same key must
// restore the input.
TEST(XorCrypt, PartialLastBlockUsesTheKeysFirstBytes)
{
    unsigned char data[6] = {0, 0, 0, 0, 0xFF, 0x0F};
    EXPECT_EQ(xor_crypt(data, 6, kKey, 4), 6u);
    const unsigned char expected[6] = {0x11, 0x22, 0x33, 0x44, 0xFF ^ 0x11, 0x0F ^ 0x22};
    EXPECT_EQ(std::memcmp(data, expected, 6), 0);
    xor_crypt(data, 6, kKey, 4);
    const unsigned char plain[6] = {0, 0, 0, 0, 0xFF, 0x0F};
    EXPECT_EQ(std::memcmp(data, plain, 6), 0);
}

TEST_F(StoreTest, SecondWriteGivesTheSamePathAndOneDecipheredFile)
{
    Stored s("store_same.rr", "<<< \"hello\" >>>;\n// odd length: 33");
    // Without this the test could pass on a record that was plain from the start.
    ASSERT_NE(std::string(reinterpret_cast<const char*>(s.file->data()), 5), "<<< \"");
    const char* first = s.file->write_to_tmpfile();
    ASSERT_NE(first, nullptr);
    // Copied before the second call, so the paths are compared by content, whatever that call does
    // with the returned pointer.
    std::string path = first;
    const char* second = s.file->write_to_tmpfile();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(path, second);
    // Read after both writes: deciphering the same bytes twice would bring the cipher text back.
    EXPECT_EQ(read_file(path), "<<< \"hello\" >>>;\n// odd length: 33");
    EXPECT_EQ(entries(tmp_dir()).size(), 1u);
    EXPECT_EQ(path.rfind(tmp_dir() + "/temp.", 0), 0u) << path;
}

TEST_F(StoreTest, FolderIsMadeOwnerOnlyAndFilesAreOwnerOnly)
{
    Stored s("store_modes.rr", "1::second => now;\n");
    // The folder must be missing here, so that the mode checked below is the one the write gave
    // it.
    ASSERT_FALSE(std::filesystem::exists(tmp_dir()));
    const char* path = s.file->write_to_tmpfile();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(mode_of(tmp_dir()), 0700u);
    EXPECT_EQ(mode_of(path), 0600u);
}

TEST_F(StoreTest, AWiderExistingFolderIsNarrowed)
{
    std::filesystem::create_directories(tmp_dir());
    // Set by chmod because the umask can take bits away from a newly created folder's mode.
    chmod(tmp_dir().c_str(), 0777);
    Stored s("store_narrow.rr", "x");
    ASSERT_NE(s.file->write_to_tmpfile(), nullptr);
    EXPECT_EQ(mode_of(tmp_dir()), 0700u);
}

TEST_F(StoreTest, ALinkedTmpFolderLeadingOutIsRefused)
{
    // Beside the home folder, not in it, so the test removes it itself. The checks before that are
    // non-fatal, so a failed one still reaches the removal.
    std::string outside = home + "_outside";
    std::filesystem::create_directories(outside);
    std::filesystem::create_symlink(outside, tmp_dir());
    Stored s("store_link.rr", "secret program");
    EXPECT_EQ(s.file->write_to_tmpfile(), nullptr);
    EXPECT_TRUE(entries(outside).empty());
    // Nor does the purge reach through the link.
    write_file(outside + "/keep.txt", "mine");
    // The purge empties the real folder whatever the names in it, so following the link would
    // delete keep.txt.
    TQOB_cleanUpTempfiles();
    EXPECT_EQ(entries(outside), std::vector<std::string>{"keep.txt"});
    std::filesystem::remove_all(outside);
}

// In the home folder only the prefix "temp." counts: "mytemp.txt" has it in the wrong place and
// "tempo.plist" lacks the dot.
TEST_F(StoreTest, PurgeEmptiesTheTmpFolderAndRemovesOnlyTempDotEntries)
{
    std::filesystem::create_directories(tmp_dir() + "/old_dir");
    write_file(tmp_dir() + "/temp.left1", "a");
    write_file(tmp_dir() + "/old_dir/inner", "b");
    write_file(home + "/temp.abc123", "c");
    write_file(home + "/mytemp.txt", "d");
    write_file(home + "/tempo.plist", "e");
    TQOB_cleanUpTempfiles();
    EXPECT_TRUE(entries(tmp_dir()).empty());
    EXPECT_FALSE(std::filesystem::exists(home + "/temp.abc123"));
    EXPECT_TRUE(std::filesystem::exists(home + "/mytemp.txt"));
    EXPECT_TRUE(std::filesystem::exists(home + "/tempo.plist"));
    EXPECT_TRUE(std::filesystem::is_directory(tmp_dir()));
}

// Constructing a record is enough to register it, and the lookup returns that same object.
TEST_F(StoreTest, LookupIsByExactName)
{
    Stored s("Lookup.rr", "x");
    EXPECT_EQ(TQOB_File::get_file_with_filename("Lookup.rr"), s.file.get());
    EXPECT_EQ(TQOB_File::get_file_with_filename("lookup.rr"), nullptr);
    EXPECT_EQ(TQOB_File::get_file_with_filename(nullptr), nullptr);
}

// The generated units register the four programs; each deciphers to its source.
TEST_F(StoreTest, StoredProgramsDecipherToTheirSources)
{
    // The records are the process's, written out once in its life.
    if (ran_in_a_process_of_its_own()) return;
    const TQOB_File* const* records = nullptr;
    ASSERT_EQ(tqob_stored_programs(&records), 4u);
    for (const char* name : {"iPhone.rr", "Portal.rr", "slidehorn.rr", "PetalSlidehorn.rr"}) {
        SCOPED_TRACE(name);
        TQOB_File* file = TQOB_File::get_file_with_filename(name);
        ASSERT_NE(file, nullptr);
        std::string source = read_file(std::string(PROGRAMS_SOURCE_DIR) + "/" + name);
        ASSERT_EQ(file->size(), source.size());
        // Once a record is deciphered its data may equal the source, so the cipher text is checked
        // only before that.
        if (!file->deciphered()) {
            EXPECT_NE(std::string(reinterpret_cast<const char*>(file->data()), file->size()), source);
        }
        const char* path = file->write_to_tmpfile();
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(read_file(path), source);
    }
}

} // namespace
