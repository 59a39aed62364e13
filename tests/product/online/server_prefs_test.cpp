// Server-driven settings: defaults without file or network, the server's
// dictionary overlaid and saved whole, the list form, and alignment words.
#include <gtest/gtest.h>

#include <fstream>

#include "PSLServerPrefs.h"
#include "loopback_fixture.h"

namespace {

// Checks how the preferences settle from three sources: built-in defaults, the saved file and the
// server's reply. The fixture points PETAL_HOME at an empty folder, so a test begins with no saved
// file. The network tests call initFromFile() and then downloadValuesFromServer(), and judge the
// result by the getters and by whether a file was written. The alignment test needs neither folder
// nor server, so it stands outside the fixture.
class ServerPrefs : public LoopbackTest
{
protected:
    void SetUp() override
    {
        // Overriding SetUp() hides the base fixture's, so it has to be called by name.
        LoopbackTest::SetUp();
        documents = fresh_test_dir("documents");
        // The final 1 makes setenv replace a folder left there by an earlier test in the same
        // process.
        setenv("PETAL_HOME", documents.c_str(), 1);
    }
    std::string documents;
};

TEST_F(ServerPrefs, FirstStartWithoutFileOrNetworkKeepsTheDefaults)
{
    tqHttpSettings().appURL = "http://127.0.0.1:1";
    PSLServerPrefs prefs;
    prefs.initFromFile();
    prefs.downloadValuesFromServer();
    EXPECT_EQ(prefs.serverEventPollTime(), 20u);
    EXPECT_EQ(prefs.serverUpdatePollTime(), 3u);
    EXPECT_EQ(prefs.tokensToPerform(), 1u);
    EXPECT_EQ(prefs.tokenJudgeSessionNeeded(), 1u);
    EXPECT_EQ(prefs.tokenPracticeNeeded(), 5u);
    // Joining the three words checks each of them and their order in one comparison.
    EXPECT_EQ(prefs.judgeAlign1() + prefs.judgeAlign2() + prefs.judgeAlign3(), "FierceFairFriendly");
    EXPECT_EQ(prefs.judgingServerUrl(), "http://127.0.0.1:13000");
    // A failed download must not write the defaults out: a stream on a missing file is not good().
    EXPECT_FALSE(std::ifstream(prefs.getFilePath()).good());
}

TEST_F(ServerPrefs, OneServerKeyChangesOneValueAndTheFileHoldsAllNine)
{
    server->setRoutes({{"/psl/getconfigplist/",
                        {{"mode", "deflate"},
                         {"body", "<plist version=\"1.0\"><dict><key>tokensToPerform</key><integer>2</integer>"
                                  "<key>unknownKey</key><string>x</string></dict></plist>"}}}});
    PSLServerPrefs prefs;
    prefs.initFromFile();
    prefs.downloadValuesFromServer();
    EXPECT_EQ(prefs.tokensToPerform(), 2u);
    EXPECT_EQ(prefs.tokenPracticeNeeded(), 5u);
    EXPECT_EQ(server->requests().at(0)["body"], "device=DEV1");

    std::ifstream file(prefs.getFilePath());
    std::string saved((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The reply named one known key, so the other eight must have been saved from their defaults.
    for (const char* key : {"judgingServerUrl", "tokensToPerform", "tokenJudgeSessionNeeded", "tokenPracticeNeeded",
                            "judgeAlign1", "judgeAlign2", "judgeAlign3", "serverUpdatePollTime", "serverEventPollTime"})
        EXPECT_NE(saved.find(std::string("<key>") + key + "</key>"), std::string::npos) << key;
    EXPECT_EQ(saved.find("unknownKey"), std::string::npos);

    PSLServerPrefs next; // the next run starts from the saved file
    next.initFromFile();
    EXPECT_EQ(next.tokensToPerform(), 2u);
}

TEST_F(ServerPrefs, AReplyThatIsNotAPropertyListChangesNothing)
{
    server->setRoutes({{"/psl/getconfigplist/", {{"body", "<html>oops</html>"}}}});
    PSLServerPrefs prefs;
    prefs.initFromFile();
    prefs.downloadValuesFromServer();
    EXPECT_EQ(prefs.tokensToPerform(), 1u);
    EXPECT_FALSE(std::ifstream(prefs.getFilePath()).good());
}

// Each threshold is tried from both sides: 32 is still Fierce and 33 already Fair, 65 is still
// Fair and 66 Friendly.
TEST(ServerPrefsAlignment, WordsByThreshold)
{
    PSLServerPrefs prefs;
    struct {
        std::uint32_t alignment;
        const char* word;
    } cases[] = {{0, "Fierce"}, {32, "Fierce"}, {33, "Fair"}, {65, "Fair"}, {66, "Friendly"}, {100, "Friendly"}};
    for (const auto& c : cases)
        EXPECT_EQ(prefs.getAlignmentDescription(c.alignment), c.word) << c.alignment;
}

} // namespace
