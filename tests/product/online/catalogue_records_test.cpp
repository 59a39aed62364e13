// Catalogue records and lists: every record type loads from a list file and
// round-trips, lists find items by id, and the records' own rules (equality,
// the songName alias, song text paths, list age).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "JudgingSessionMetaData.h"
#include "PerformanceMetaData.h"
#include "SongMetaData.h"
#include "TQPropertyLists.h"
#include "UserStats.h"
#include "test_dir.h"

namespace {

// Gives each test its own empty documents and resources folders, found by the product code through
// environment variables. The subfolders are made beforehand because an output file stream does not
// create missing directories.
class Catalogue : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = fresh_test_dir();
        setenv("PETAL_HOME", (dir + "/documents").c_str(), 1);
        setenv("PETAL_RESOURCES", (dir + "/resources").c_str(), 1);
        std::filesystem::create_directories(dir + "/documents/lists");
        std::filesystem::create_directories(dir + "/documents/songs");
        std::filesystem::create_directories(dir + "/resources");
    }
    // The environment belongs to the whole process, so without this a later test would still look
    // for resources in this test's folder.
    void TearDown() override { unsetenv("PETAL_RESOURCES"); }

    // The items are pasted into the XML as they are, so a caller must escape characters such as
    // "&" in its texts itself.
    void writeList(const std::string& name, const std::string& items)
    {
        std::ofstream(dir + "/documents/lists/" + name)
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>objects</key><array>"
            << items << "</array></dict></plist>";
    }
    std::string dir;
};

// Saves the list under a second name, loads it into a fresh list and compares the two as XML text.
// This covers every property the dictionary copy writes, without naming the fields of each record
// type.
template <class List>
void expect_round_trip(List& list, const std::string& file)
{
    ASSERT_TRUE(saveObjectPropertiesToFile(list, "lists/copy-" + file));
    List again;
    ASSERT_TRUE(loadObjectPropertiesFromFile(again, "lists/copy-" + file));
    ASSERT_EQ(again.objects.size(), list.objects.size());
    // The C library leaves ownership with the caller: the two nodes need plist_free and the two
    // text buffers need plist_to_xml_free, as done below.
    plist_t a = plist_new_dict(), b = plist_new_dict();
    copyObjectPropertiesToDictionary(a, list);
    copyObjectPropertiesToDictionary(b, again);
    char *xa = nullptr, *xb = nullptr;
    uint32_t la = 0, lb = 0;
    plist_to_xml(a, &xa, &la);
    plist_to_xml(b, &xb, &lb);
    EXPECT_EQ(std::string(xa, la), std::string(xb, lb));
    plist_to_xml_free(xa);
    plist_to_xml_free(xb);
    plist_free(a);
    plist_free(b);
}

TEST_F(Catalogue, EveryRecordTypeLoadsFromAListAndRoundTrips)
{
    // The first id, 3000000000, is above 2147483647, the largest signed 32-bit value, so a signed
    // read anywhere on the way would lose the record. The second song sets published to 0, to set
    // against the first, which leaves the key out.
    writeList("songs.plist",
              "<dict><key>objID</key><integer>3000000000</integer><key>name</key><string>Ode</string>"
              "<key>artist</key><string>B</string><key>genre</key><integer>2</integer><key>rank</key><real>4.5</real>"
              "<key>publishDate</key><string>2010-01-01</string></dict>"
              "<dict><key>objID</key><integer>4</integer><key>published</key><integer>0</integer></dict>");
    SongsList songs;
    ASSERT_TRUE(loadObjectPropertiesFromFile(songs, "lists/songs.plist"));
    auto ode = std::static_pointer_cast<SongMetaData>(songs.getObjectByID(3000000000u));
    ASSERT_TRUE(ode);
    EXPECT_EQ(ode->artist, "B");
    EXPECT_EQ(ode->genre, 2u);
    // 4.5 has an exact binary form, so comparing floats for equality is sound here.
    EXPECT_EQ(ode->rank, 4.5f);
    EXPECT_EQ(ode->published, 1u); // absent key keeps the new record's 1
    EXPECT_EQ(std::static_pointer_cast<SongMetaData>(songs.getObjectByID(4))->published, 0u);
    expect_round_trip(songs, "songs.plist");

    writeList("perf.plist", "<dict><key>objID</key><integer>9</integer><key>songName</key><string>Ode</string>"
                            "<key>rating</key><real>7.5</real><key>performer</key><integer>12</integer></dict>");
    PerformanceList performances;
    ASSERT_TRUE(loadObjectPropertiesFromFile(performances, "lists/perf.plist"));
    // The file has only the key songName and no name, so the value must have come through the
    // alias.
    EXPECT_EQ(performances.getObjectByID(9)->name, "Ode");
    expect_round_trip(performances, "perf.plist");

    writeList("judged.plist", "<dict><key>objID</key><integer>1</integer><key>judge2Name</key><string>j</string>"
                              "<key>judge3</key><integer>33</integer></dict>");
    JudgingSessionList sessions;
    ASSERT_TRUE(loadObjectPropertiesFromFile(sessions, "lists/judged.plist"));
    auto session = std::static_pointer_cast<JudgingSessionMetaData>(sessions.getObjectByID(1));
    EXPECT_EQ(session->judge2Name, "j");
    EXPECT_EQ(session->judge3, 33u);
    expect_round_trip(sessions, "judged.plist");

    writeList("users.plist", "<dict><key>objID</key><integer>2</integer><key>tokens</key><integer>4</integer>"
                             "<key>countryCode</key><string>FI</string><key>playerARJudges</key><integer>6</integer></dict>");
    UserStatsList users;
    ASSERT_TRUE(loadObjectPropertiesFromFile(users, "lists/users.plist"));
    auto user = std::static_pointer_cast<UserStats>(users.getObjectByID(2));
    EXPECT_EQ(user->tokens, 4u);
    EXPECT_EQ(user->playerARJudges, 6u);
    expect_round_trip(users, "users.plist");

    // Ode has genre 2, so its name is looked up in this list by that id and gives "Folk".
    writeList("genres.plist", "<dict><key>objID</key><integer>2</integer><key>name</key><string>Folk</string></dict>");
    // Ode's dictionary mentions no creator, and the lookup still has to find this record with id
    // 0.
    writeList("creators.plist", "<dict><key>objID</key><integer>0</integer><key>rank</key><real>1.5</real>"
                                "<key>name</key><string>me</string></dict>");
    GenresList genres;
    CreatorsList creators;
    ASSERT_TRUE(loadObjectPropertiesFromFile(genres, "lists/genres.plist"));
    ASSERT_TRUE(loadObjectPropertiesFromFile(creators, "lists/creators.plist"));
    EXPECT_EQ(ode->getGenreName(genres), "Folk");
    EXPECT_EQ(ode->getCreatorName(creators), "me");
    expect_round_trip(creators, "creators.plist");
}

// Songs a and b share id 7 but have different names and are still equal, while a performance with
// id 7 is not. The comparison with the performance is made both ways round, since equality has to
// be symmetric, and equal records must also have equal hashes.
TEST_F(Catalogue, EqualityIsByClassAndId)
{
    SongMetaData a, b;
    a.objID = b.objID = 7;
    a.name = "x";
    b.name = "y";
    PerformanceMetaData p;
    p.objID = 7;
    EXPECT_TRUE(a.isEqual(b));
    EXPECT_FALSE(a.isEqual(p));
    EXPECT_FALSE(p.isEqual(a));
    EXPECT_EQ(a.hash(), b.hash());
}

// The song's name has no storage of its own in a performance: setting it writes the name field
// that the lists use.
TEST_F(Catalogue, SongNameOfAPerformanceIsItsName)
{
    PerformanceMetaData p;
    p.setSongName("Ode");
    EXPECT_EQ(p.name, "Ode");
}

TEST_F(Catalogue, SongTextsArePreferredFromTheResources)
{
    SongMetaData song;
    song.objID = 3000000000u; // above the signed range: the path keeps the unsigned id
    EXPECT_EQ(song.getRelativePath(), "/songs/song3000000000.txt");
    // Neither folder holds the text yet, so the song does not count as being in the library.
    EXPECT_FALSE(song.isInLibrary());
    std::ofstream(song.getFullDocumentPath()) << "{}";
    // With a copy only in the documents, that copy is the one to read.
    EXPECT_EQ(song.getDataPath(), dir + "/documents/songs/song3000000000.txt");
    std::ofstream(dir + "/resources/prod-song3000000000.txt") << "{}";
    // The documents copy still exists at this point. The resource file, whose name carries the
    // prefix "prod-", wins over it.
    EXPECT_EQ(song.getDataPath(), dir + "/resources/prod-song3000000000.txt");
    EXPECT_TRUE(song.isInLibrary());
}

TEST_F(Catalogue, JudgingListAgeIsZeroUntilStamped)
{
    JudgingSessionList list;
    EXPECT_EQ(list.age(), 0.0);
    list.updateTimestamp();
    // Once stamped, the age may be zero or negative but not positive, so time that passes between
    // the two calls does not upset the check. Code that compares ages has to allow for this sign.
    EXPECT_LE(list.age(), 0.0);
}

} // namespace
