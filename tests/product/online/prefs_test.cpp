// Preferences: defaults, the file round trip without passwords, legacy
// password migration into a 0600 credential file, favourites, the statistics
// addendum and the twitter upload's flag and escaping.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "PSLPrefs.h"
#include "TQCredentialStore.h"
#include "TQHttpRequest.h"
#include "hostile_plists.h"
#include "log_lines.h"
#include "loopback_fixture.h"
#include "scratch_documents.h"

namespace {

// The tests write an appPrefs.plist into a scratch documents folder, load or save a PSLPrefs
// there, and check what became of it. They look at the raw text of the file, at a second PSLPrefs
// that loads it afresh, or at the credential store, since passwords belong in the store and
// everything else in the file. The Twitter test instead sends its uploads to the loopback server
// and compares the request body. Reading a file that cannot be opened gives an empty string.
std::string read_text(const std::string& path)
{
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

class Prefs : public LoopbackTest
{
protected:
    // The scratch folder is made after the server fixture is up and released before it goes down,
    // so each test starts without a preferences file.
    void SetUp() override
    {
        LoopbackTest::SetUp();
        scratch = std::make_unique<ScratchDocuments>();
        documents = scratch->folder;
    }
    void TearDown() override
    {
        scratch.reset();
        LoopbackTest::TearDown();
    }
    // Replaces the whole file. The entries go in as they are, so callers pass complete key and
    // value elements with any escaping already done.
    void writePrefs(const std::string& entries)
    {
        std::ofstream(documents + "/appPrefs.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" << entries << "</dict></plist>";
    }
    std::unique_ptr<ScratchDocuments> scratch;
    std::string documents;
};

TEST_F(Prefs, DefaultsAndAFileWithoutRoot)
{
    PSLPrefs prefs;
    EXPECT_EQ(prefs.touchMode, 0u); // not one of the touch-only handhelds
    EXPECT_EQ(prefs.pitchRadius, 10.0f);
    EXPECT_EQ(prefs.selectedSong.rank, 1.0f);
    EXPECT_GT(prefs.timestampLastServerEvent, 1700000000u);
    // The file lacks a root and gives pitchRadius as a string. Loading still succeeds: root
    // becomes 60, the wrongly typed value is ignored and 10.0 stays, and the valid touchMode is
    // taken.
    writePrefs("<key>touchMode</key><integer>1</integer><key>pitchRadius</key><string>wrong type</string>");
    ASSERT_TRUE(prefs.load());
    EXPECT_EQ(prefs.root, 60u);
    EXPECT_EQ(prefs.touchMode, 1u);
    EXPECT_EQ(prefs.pitchRadius, 10.0f);
}

TEST_F(Prefs, PasswordsNeverReachThePreferencesFile)
{
    PSLPrefs prefs;
    prefs.tarvoUserHandle = "me";
    prefs.setTwiterPassword("s3cret&=");
    prefs.selectedSong.objID = 12;
    ASSERT_TRUE(prefs.save());
    std::string saved = read_text(documents + "/appPrefs.plist");
    EXPECT_EQ(saved.find("s3cret"), std::string::npos);
    // Not even the key of a password entry may appear, so an entry with an empty value would fail
    // too.
    EXPECT_EQ(saved.find("Password"), std::string::npos);

    PSLPrefs next;
    ASSERT_TRUE(next.load());
    EXPECT_EQ(next.tarvoUserHandle, "me");
    EXPECT_EQ(next.selectedSong.objID, 12u);
    // The preferences file does not contain the password, so this value, with its & and = intact,
    // comes from the credential store.
    EXPECT_EQ(next.twiterPassword(), "s3cret&=");
    struct stat info{};
    ASSERT_EQ(stat((documents + "/credentials.plist").c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: the owner may read and write,
    // nobody else anything.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(Prefs, LegacyPasswordsMoveToTheCredentialStore)
{
    // The root entry stands beside the passwords to show that the rewrite drops only them.
    writePrefs("<key>tarvoUserPassword</key><string>old-pass</string><key>twiterPassword</key><string>tw</string>"
               "<key>root</key><integer>62</integer>");
    PSLPrefs prefs;
    ASSERT_TRUE(prefs.load());
    EXPECT_EQ(prefs.root, 62u);
    EXPECT_EQ(prefs.tarvoUserPassword(), "old-pass");
    EXPECT_EQ(prefs.twiterPassword(), "tw");
    // No save was called: loading moves the passwords and rewrites the file by itself.
    std::string rewritten = read_text(documents + "/appPrefs.plist");
    EXPECT_EQ(rewritten.find("old-pass"), std::string::npos);
    EXPECT_NE(rewritten.find("<key>root</key>"), std::string::npos);
}

// A store that takes nothing: a keyring that refuses, a folder that cannot be written.
struct RefusingStore : TQCredentialStore {
    // False says the password was not taken, so the caller still has the only copy and must keep
    // it.
    bool store(const std::string&, const std::string&) override { return false; }
    std::optional<std::string> lookup(const std::string&) override { return std::nullopt; }
    bool remove(const std::string&) override { return true; }
};

TEST_F(Prefs, ALegacyPasswordLeavesTheFileOnlyOnceAStoreHasIt)
{
    writePrefs("<key>tarvoUserPassword</key><string>old-pass</string><key>root</key><integer>62</integer>");
    RefusingStore refusing;
    // Set before the load, because loading already tries to move the password.
    TQCredentialStore::setShared(&refusing);
    PSLPrefs prefs;
    ASSERT_TRUE(prefs.load());
    EXPECT_EQ(prefs.tarvoUserPassword(), "old-pass");
    ASSERT_TRUE(prefs.save());
    // Saving writes the password back to the file while the store refuses it, or it would be lost
    // with this object.
    EXPECT_NE(read_text(documents + "/appPrefs.plist").find("old-pass"), std::string::npos);

    // A later save with a store that works moves it there.
    TQCredentialStore::setShared(scratch->credentials.get());
    prefs.root = 63;
    ASSERT_TRUE(prefs.save());
    // The store is asked directly, then the file is searched: the password must have arrived in
    // the one before it is gone from the other.
    EXPECT_EQ(scratch->credentials->lookup("tarvoUserPassword"), "old-pass");
    EXPECT_EQ(read_text(documents + "/appPrefs.plist").find("old-pass"), std::string::npos);
    PSLPrefs next;
    ASSERT_TRUE(next.load());
    EXPECT_EQ(next.root, 63u);
    EXPECT_EQ(next.tarvoUserPassword(), "old-pass");
}

TEST_F(Prefs, AnUnreadableFileIsSetAsideNotOverwritten)
{
    const std::string path = documents + "/appPrefs.plist";
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"damaged", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>root</key><integ"},
        {"not a dictionary", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>"},
        {"nested a million deep", hostile_plist::deep_xml(1000000)},
        {"binary nested deep", hostile_plist::deep_binary(300000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy left by the previous round would otherwise be there before this round has set
        // anything aside.
        std::filesystem::remove(path + ".bad");
        // Binary mode keeps the bytes as given, so the copy can be compared with them exactly.
        std::ofstream(path, std::ios::binary) << c.bytes;
        // Only lines logged after this mark are searched, so a message from an earlier round
        // cannot satisfy the check.
        const size_t mark = log_lines().size();
        PSLPrefs prefs;
        EXPECT_FALSE(prefs.load());
        EXPECT_EQ(read_text(path + ".bad"), c.bytes);
        // The file is moved, not copied, which leaves its name free for the save below.
        EXPECT_FALSE(std::filesystem::exists(path));
        std::vector<std::string> logged = log_lines_since(mark);
        EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const std::string& line) {
            return line == "appPrefs.plist cannot be read: kept as appPrefs.plist.bad, the preferences start from their defaults";
        }));
        ASSERT_TRUE(prefs.save()); // the defaults go to a new file beside it
        EXPECT_EQ(read_text(path + ".bad"), c.bytes);
    }
    // No file at all is a first start, not a damaged file.
    std::filesystem::remove(path);
    std::filesystem::remove(path + ".bad");
    PSLPrefs fresh;
    // Loading returns false for a missing file as well as a damaged one; only the damaged one
    // leaves a .bad file.
    EXPECT_FALSE(fresh.load());
    EXPECT_FALSE(std::filesystem::exists(path + ".bad"));
}

TEST_F(Prefs, FavouritesFromTheFileReplaceWhatWasHeld)
{
    writePrefs("<key>favoriteSongs</key><array>"
               "<dict><key>objID</key><integer>1</integer></dict><dict><key>objID</key><integer>2</integer></dict>"
               "<dict><key>objID</key><integer>3</integer></dict></array>");
    PSLPrefs prefs;
    // Five songs are held before the load. Three afterwards means they were replaced; appending
    // would give eight.
    for (int i = 0; i < 5; ++i)
        prefs.mutableFavoriteSongs().push_back(std::make_shared<SongMetaData>());
    ASSERT_TRUE(prefs.load());
    ASSERT_EQ(prefs.favoriteSongs().size(), 3u);
    // The third song has id 3, so the order of the file is kept.
    EXPECT_EQ(std::static_pointer_cast<SongMetaData>(prefs.favoriteSongs()[2])->objID, 3u);
    // An array without a name, or with one the preferences do not know, gets no objects.
    EXPECT_EQ(prefs.createObjectsForArray(1, nullptr), nullptr);
    EXPECT_EQ(prefs.createObjectsForArray(1, "other"), nullptr);
}

TEST_F(Prefs, StatisticsAddendum)
{
    PSLPrefs prefs;
    prefs.touchMode = 1;
    prefs.pitchRadius = 7.9f;
    TQStatsRecord addendum = *prefs.getStatsAddendum();
    EXPECT_EQ(std::get<std::uint32_t>(addendum.at("touchmode")), 1u);
    // The radius loses its fraction and is not rounded: 7.9 gives 7, not 8.
    EXPECT_EQ(std::get<std::uint32_t>(addendum.at("snaptopitches")), 7u);
}

TEST_F(Prefs, TwitterUploadEscapesThePasswordAndTheLastAnswerSetsTheFlag)
{
    // Only the first request is answered with "ok".
    server->setRoutes({{"/tarvo/updatetwitterinfo/", {{"body", "ok"}, {"succeed_times", 1}}}});
    PSLPrefs prefs;
    prefs.twiterAccount = "bird";
    prefs.setTwiterPassword("p&w=d");
    prefs.uploadTwitterInfo();
    prefs.uploadTwitterInfo();
    // Both uploads count as soon as they are called, before the main loop has run; the count falls
    // while the loop below runs.
    EXPECT_EQ(prefs.twitterUploadsInProgress(), 2);
    while (prefs.twitterUploadsInProgress() > 0)
        mainLoop.runFor(0.05);
    EXPECT_EQ(prefs.twitterInfoNeedsReupload, 1u); // the second, last to finish, got no answer

    auto requests = server->requests();
    ASSERT_EQ(requests.size(), 2u);
    // The hash is taken over the raw password, while the body carries it escaped: "p&w=d" is sent
    // as "p%26w%3Dd". The fields go out in alphabetical order, with the hash added last as d.
    TQRequestDict raw = {{"device", "DEV1"}, {"username", "bird"}, {"password", "p&w=d"}};
    std::string hash = tarvoHashForSharedSecret(raw, tqHttpSettings().tarvoShaHashSecret);
    EXPECT_EQ(requests[0]["body"], "device=DEV1&password=p%26w%3Dd&username=bird&d=" + hash);
}

} // namespace
