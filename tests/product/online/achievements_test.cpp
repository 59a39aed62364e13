// Achievements and tokens: the worked cases of previews, practices, Arena
// performances and judging, the server's replies, the achievements file,
// and the synchronisation against the game's server.
#include <gtest/gtest.h>

#include <fstream>

#include "PSLAchievementMgr.h"
#include "TQPropertyLists.h"
#include "game_server.h"
#include "online_managers.h"

namespace {

// Stands in for the carrier of achievements: each text the manager hands over is kept as one
// entry, so tests can check both its exact lines and how many times the manager sent anything.
struct RecordingSync : PSLAchievementSync {
    std::vector<std::string> sent;
    void synchAchievements(const std::string& lines) override { sent.push_back(lines); }
};

struct CountingVisuals : PSLAchievementVisuals {
    int updates = 0;
    void achievementsListUpdated() override { ++updates; }
};

// The members are destroyed in reverse order, so the manager goes first, before the data, the sync
// and the visuals it was given by reference or by pointer. Keep it declared last.
class Achievements : public ::testing::Test
{
protected:
    void SetUp() override { makeManager(); }
    // Tests call this a second time to play the next run of the program: the new manager gets the
    // same data and documents, so whatever it knows must come from what the former one saved.
    void makeManager()
    {
        achievements = std::make_unique<PSLAchievementMgr>(*rig.data);
        achievements->setAchievementSync(&sync);
        achievements->setVisuals(&visuals);
    }
    // The ids come out in the order of the table, not in the order of completion, so the expected
    // vectors below are written in ascending order.
    std::vector<std::uint32_t> completed()
    {
        std::vector<std::uint32_t> aids;
        for (const auto& item : achievements->userAchievementList().objects)
            if (auto& a = static_cast<UserAchievement&>(*item); a.completed)
                aids.push_back(a.aid);
        return aids;
    }
    UserStats& stats() { return *rig.data->getMainUserStats(); }

    ManagerRig rig;
    RecordingSync sync;
    CountingVisuals visuals;
    std::unique_ptr<PSLAchievementMgr> achievements;
};

TEST_F(Achievements, TheBuiltInTableIsWrittenOnAFirstRun)
{
    auto& list = achievements->userAchievementList().objects;
    ASSERT_EQ(list.size(), 9u);
    auto& last = static_cast<UserAchievement&>(*list[8]);
    EXPECT_EQ(last.aid, 9u);
    EXPECT_EQ(last.badgeId, 8u);
    EXPECT_EQ(last.title, "Legendary Performance");
    EXPECT_EQ(last.description, "Perform on the arena and achieve a perfect score (3 x 10)");
    UserAchievementList saved;
    // Reading the file into a separate list shows that the table reached the disk and does not
    // only live in the manager.
    ASSERT_TRUE(loadObjectPropertiesFromFile(saved, ACHIEVEMENTS_FILENAME));
    EXPECT_EQ(saved.objects.size(), 9u);
}

TEST_F(Achievements, PreviewingAndPractisingTheSameSongCompletesGettingStarted)
{
    // Song 12 is previewed and song 7 practised, so no song has both yet. The preview of 7 then
    // makes the pair, which shows that practice may come before preview.
    achievements->playerDidPreviewSong(12);
    achievements->playerDidPracticeSong(7);
    EXPECT_TRUE(completed().empty());
    achievements->playerDidPreviewSong(7);
    EXPECT_EQ(completed(), (std::vector<std::uint32_t>{1}));
    // One line goes out for each completed achievement, as the id, a colon, 1 and a newline.
    EXPECT_EQ(sync.sent, (std::vector<std::string>{"1:1\n"}));
    EXPECT_EQ(visuals.updates, 1);
    // Completing it again changes and sends nothing.
    achievements->playerDidPracticeSong(7);
    achievements->achievementCompleted(0);
    EXPECT_EQ(sync.sent.size(), 1u);
    EXPECT_EQ(visuals.updates, 1);
}

TEST_F(Achievements, PracticeAndJudgingEarnTokensAtTheServersCounts)
{
    PSLServerPrefs prefs; // 5 practices or 1 judged session per token
    achievements->setServerPrefs(&prefs);
    const std::uint32_t start = achievements->currentTokens();
    EXPECT_EQ(start, 4u);
    std::vector<bool> granted;
    for (int practice = 1; practice <= 6; ++practice)
        granted.push_back(achievements->playerDidPracticeSong(3));
    // The fifth practice grants the token and starts the count again, so the sixth grants nothing
    // and leaves the count at 1.
    EXPECT_EQ(granted, (std::vector<bool>{false, false, false, false, true, false}));
    EXPECT_EQ(stats().tokenPracticeCount, 1u);
    EXPECT_EQ(achievements->currentTokens(), start + 1);
    EXPECT_TRUE(achievements->playerDidJudgeSession());
    EXPECT_TRUE(achievements->playerDidJudgeSession());
    // The start of 4 tokens gains one from the practices and one from each of the two judged
    // sessions, which makes 7.
    EXPECT_EQ(achievements->currentTokens(), start + 3);
    // Song 3 was practised six times but never previewed, so achievement 1 stays open and only the
    // judging one is completed.
    EXPECT_EQ(completed(), (std::vector<std::uint32_t>{4}));
}

TEST_F(Achievements, ThePersistentPerformerNeedsTheTwentySixthPerformance)
{
    // Twenty-five performances complete achievement 2 but not 3. The limit has to be exceeded, not
    // just reached, so the next performance is the one that counts.
    for (int i = 0; i < 25; ++i)
        achievements->playerDidPerformOnAR();
    EXPECT_EQ(completed(), (std::vector<std::uint32_t>{2}));
    achievements->playerDidPerformOnAR();
    EXPECT_EQ(completed(), (std::vector<std::uint32_t>{2, 3}));
    // A send carries the lines of all completed achievements, not just the new one, so the line of
    // achievement 2 is repeated here.
    EXPECT_EQ(sync.sent.back(), "2:1\n3:1\n");
    // The same boundary holds for judging: after 100 sessions only achievement 4 has been added,
    // and the 101st session completes 5.
    for (int i = 0; i < 100; ++i)
        achievements->playerDidJudgeSession();
    EXPECT_EQ(completed(), (std::vector<std::uint32_t>{2, 3, 4}));
    achievements->playerDidJudgeSession();
    EXPECT_EQ(completed(), (std::vector<std::uint32_t>{2, 3, 4, 5}));
}

TEST_F(Achievements, TakingMoreTokensThanAreHeldLeavesNone)
{
    EXPECT_TRUE(achievements->takeTokensAway(3));
    EXPECT_EQ(achievements->currentTokens(), 1u);
    // Only 1 token is left when 5 are taken. The count is unsigned, so it has to stop at 0 instead
    // of wrapping round, and the call still reports success.
    EXPECT_TRUE(achievements->takeTokensAway(5));
    EXPECT_EQ(achievements->currentTokens(), 0u);
}

TEST_F(Achievements, TheServersLinesCompleteOnlyWhatTheyMarkDone)
{
    achievements->updateFromServer("6:1\n7:0\n");
    EXPECT_EQ(completed(), (std::vector<std::uint32_t>{6}));
    // The visuals are told once, for the one achievement that changed. The line "7:0" completes
    // nothing.
    EXPECT_EQ(visuals.updates, 1);
    // Lines that do not parse or name no achievement are ignored; nothing is sent back.
    achievements->updateFromServer("junk\n42:1\n:1\n8\n6:1\n");
    EXPECT_EQ(completed(), (std::vector<std::uint32_t>{6}));
    EXPECT_EQ(visuals.updates, 1);
    EXPECT_TRUE(sync.sent.empty());
    // What the server completed is kept for the next run.
    makeManager();
    EXPECT_EQ(completed(), (std::vector<std::uint32_t>{6}));
}

// The four entries are all marked completed, so any of them that survived into the new table would
// show up in completed().
TEST_F(Achievements, AShortAchievementsFileGivesWayToTheBuiltInTable)
{
    UserAchievementList shortList;
    for (std::uint32_t aid = 1; aid <= 4; ++aid) {
        auto item = std::make_shared<UserAchievement>();
        item->aid = aid;
        item->completed = 1;
        shortList.objects.push_back(item);
    }
    ASSERT_TRUE(saveObjectPropertiesToFile(shortList, ACHIEVEMENTS_FILENAME));
    makeManager();
    EXPECT_EQ(achievements->userAchievementList().objects.size(), 9u);
    EXPECT_TRUE(completed().empty());
    UserAchievementList saved;
    ASSERT_TRUE(loadObjectPropertiesFromFile(saved, ACHIEVEMENTS_FILENAME));
    EXPECT_EQ(saved.objects.size(), 9u);

    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the next manager reads it.
    std::ofstream(rig.documentPath(ACHIEVEMENTS_FILENAME)) << "not a property list";
    makeManager();
    EXPECT_EQ(achievements->userAchievementList().objects.size(), 9u);
}

class AchievementsAgainstServer : public GameServerTest
{
};

TEST_F(AchievementsAgainstServer, WithoutACarrierTheManagerSynchronisesItselfAndTakesTheServersAnswer)
{
    ManagerRig rig;
    PSLAchievementMgr achievements(*rig.data);
    // Completing achievement 4 through the server's lines sends nothing by itself. It leaves the
    // server without a row for 4 until the next performance sends the whole set.
    achievements.updateFromServer("4:1\n");
    achievements.playerDidPerformOnAR(); // completes aid 2 and sends 2 and 4
    auto stored = [&] { return server->rows("SELECT aid FROM achievements ORDER BY aid"); };
    runMainLoopUntil([&] { return stored().size() == 2; });
    // The size is asserted before any row is indexed, so a wait that ended without the rows fails
    // here.
    ASSERT_EQ(stored().size(), 2u);
    EXPECT_EQ(stored()[0][0], 2);
    EXPECT_EQ(stored()[1][0], 4);
    // The server remembers more than this device does (an achievement only
    // the server awards, never taken from a client): its next answer
    // completes it here.
    server->execute("INSERT INTO achievements (owner, aid) VALUES (?, ?)", {"dDEV1", "8"});
    achievements.synchWithServer();
    // Index 7 holds achievement 8, as the table runs from 1. The value is read afresh on each
    // call, so the wait sees the change once the answer has been handled.
    auto aid8 = [&] { return static_cast<UserAchievement&>(*achievements.userAchievementList().objects[7]).completed; };
    runMainLoopUntil([&] { return aid8() == 1; });
    EXPECT_EQ(aid8(), 1u);
}

} // namespace
