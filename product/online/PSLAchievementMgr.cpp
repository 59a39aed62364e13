// Achievements, tokens and the achievements' synchronisation.
#include "PSLAchievementMgr.h"

#include <cstdlib>
#include <vector>

#include "PSLDataManager.h"
#include "TQHttpRequest.h"
#include "TQHttpSettings.h"
#include "TQLog.h"
#include "TQPropertyLists.h"

namespace {

// Turns the player's previews, practices, Arena performances and judged sessions into counters,
// tokens and completed achievements. The counters belong to the main user's statistics and change
// in memory here without being saved, while the achievement list is this class's own and is
// written on each change of a completed flag. A new completion passes through
// achievementCompleted, which marks it, writes the list, tells the screens and sends the completed
// set to the server. The reply comes back through updateFromServer, which may complete more but
// sends nothing, so the two sides cannot keep triggering each other.
struct BuiltInAchievement {
    const char* title;
    const char* description;
};

// Position = badge id, aid = position + 1. Positions 5 to 8 are earned on the server only.
const BuiltInAchievement kAchievements[ACHIEVEMENT_COUNT] = {
    {"Getting Started", "Preview and practice the same song"},
    {"First Time Performer", "Perform on the arena"},
    {"Persistent Performer", "Perform on the arena 25 times"},
    {"First Time Judge", "Judge on the arena"},
    {"Expert Judge", "Judge on the arena 100 times"},
    {"Composer", "Compose a song that's performed on the arena 10 times"},
    {"Expert Composer", "Compose a song that's performed on the arena 100 times"},
    {"Epic Performance", "Perform on the arena and achieve an average score of 8 or higher"},
    {"Legendary Performance", "Perform on the arena and achieve a perfect score (3 x 10)"},
};

// These values index both kAchievements and mList, so reordering the table means changing them
// too. ExpertJudge is position 4, hence aid 5, and travels to the server as "5:1".
enum Position : std::size_t {
    GettingStarted = 0,
    FirstTimePerformer = 1,
    PersistentPerformer = 2,
    FirstTimeJudge = 3,
    ExpertJudge = 4,
};

// The leading integer of a text, as the server's lines are read: leading
// blanks skipped, digits up to the first other character, 0 without any.
long integer_value(const std::string& text)
{
    return std::strtol(text.c_str(), nullptr, 10);
}

// Keeps empty pieces: n separators give n + 1 pieces, so "3:1\n" split at the newline gives "3:1"
// and "". Callers must expect the empty last one.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        pieces.push_back(text.substr(start, at - start));
    pieces.push_back(text.substr(start));
    return pieces;
}

} // namespace

// The data manager is created while the argument is evaluated, before this object is complete, so
// at exit it is destroyed after it and mDataManager stays valid.
PSLAchievementMgr& PSLAchievementMgr::defaultInstance()
{
    static PSLAchievementMgr instance(PSLDataManager::defaultInstance());
    return instance;
}

// A stored list longer than the table is cut to nine entries. Badge ids are set again from the
// positions, whatever the file says, while the other stored properties are kept.
PSLAchievementMgr::PSLAchievementMgr(PSLDataManager& dataManager) : mDataManager(dataManager)
{
    UserAchievementList stored;
    if (loadObjectPropertiesFromFile(stored, ACHIEVEMENTS_FILENAME) && stored.objects.size() >= ACHIEVEMENT_COUNT) {
        stored.objects.resize(ACHIEVEMENT_COUNT);
        mList = std::move(stored);
        for (std::size_t position = 0; position < ACHIEVEMENT_COUNT; ++position)
            at(position).badgeId = static_cast<std::uint32_t>(position);
    } else {
        useBuiltInTable();
        writeAchievementList();
    }
}

// The cast and the index are unchecked: mList must hold UserAchievement objects only, and the
// caller keeps position below its size.
UserAchievement& PSLAchievementMgr::at(std::size_t position)
{
    return static_cast<UserAchievement&>(*mList.objects[position]);
}

void PSLAchievementMgr::useBuiltInTable()
{
    mList.objects.clear();
    for (std::size_t position = 0; position < ACHIEVEMENT_COUNT; ++position) {
        auto achievement = std::make_shared<UserAchievement>();
        achievement->aid = static_cast<std::uint32_t>(position + 1);
        achievement->badgeId = static_cast<std::uint32_t>(position);
        achievement->title = kAchievements[position].title;
        achievement->description = kAchievements[position].description;
        mList.objects.push_back(std::move(achievement));
    }
}

// Actions ------------------------------------------------------------------

void PSLAchievementMgr::playerDidPreviewSong(std::uint32_t songId)
{
    std::shared_ptr<UserStats> stats = mDataManager.getMainUserStats();
    // Only the latest preview and the latest practice are remembered. Previewing 12, then 15, then
    // practising 12 completes nothing; the order of the two actions on one song does not matter.
    stats->playerLastPreview = songId;
    if (stats->playerLastPractice == stats->playerLastPreview)
        achievementCompleted(GettingStarted);
}

bool PSLAchievementMgr::playerDidPracticeSong(std::uint32_t songId)
{
    std::shared_ptr<UserStats> stats = mDataManager.getMainUserStats();
    stats->playerLastPractice = songId;
    if (stats->playerLastPractice == stats->playerLastPreview)
        achievementCompleted(GettingStarted);
    ++stats->tokenPracticeCount;
    // With 5 needed, four practices return false and the fifth adds a token and starts again from
    // 0. A setting of 0 or 1 earns a token for each practice.
    if (stats->tokenPracticeCount < serverPrefs().tokenPracticeNeeded())
        return false;
    ++stats->tokens;
    stats->tokenPracticeCount = 0;
    return true;
}

void PSLAchievementMgr::playerDidPerformOnAR()
{
    std::shared_ptr<UserStats> stats = mDataManager.getMainUserStats();
    ++stats->playerARPerformances;
    // Called on every performance; achievementCompleted ignores repeats, so no check is needed
    // here.
    achievementCompleted(FirstTimePerformer);
    if (stats->playerARPerformances > 25)
        achievementCompleted(PersistentPerformer);
}

bool PSLAchievementMgr::playerDidJudgeSession()
{
    std::shared_ptr<UserStats> stats = mDataManager.getMainUserStats();
    ++stats->playerARJudges;
    achievementCompleted(FirstTimeJudge);
    if (stats->playerARJudges > 100)
        achievementCompleted(ExpertJudge);
    // Token progress has its own counter because it goes back to 0 with each token, whereas
    // playerARJudges keeps the running total the achievement depends on.
    ++stats->tokenJudgeSessionCount;
    if (stats->tokenJudgeSessionCount < serverPrefs().tokenJudgeSessionNeeded())
        return false;
    ++stats->tokens;
    stats->tokenJudgeSessionCount = 0;
    tqConsoleLog("got token");
    return true;
}

std::uint32_t PSLAchievementMgr::currentTokens()
{
    return mDataManager.getMainUserStats()->tokens;
}

bool PSLAchievementMgr::takeTokensAway(std::uint32_t n)
{
    // Tokens are unsigned: taking more than are held leaves none rather
    // than wrapping round to billions.
    std::shared_ptr<UserStats> stats = mDataManager.getMainUserStats();
    stats->tokens = n > stats->tokens ? 0 : stats->tokens - n;
    return true;
}

// Achievements -------------------------------------------------------------

void PSLAchievementMgr::achievementCompleted(std::size_t position)
{
    if (position >= mList.objects.size() || at(position).completed)
        return;
    // The flag comes first because the file, the screens and the lines sent are all taken from
    // mList.
    at(position).completed = 1;
    writeAchievementList();
    synchVisuals();
    synchWithServer();
}

void PSLAchievementMgr::synchWithServer()
{
    // The whole completed set goes out each time, not just the newest entry, so a later call makes
    // up for a request that failed. With positions 0 and 3 completed the text is "1:1\n4:1\n".
    std::string lines;
    for (std::size_t position = 0; position < mList.objects.size(); ++position)
        if (at(position).completed)
            lines += std::to_string(at(position).aid) + ":1\n";
    if (mSync) {
        mSync->synchAchievements(lines);
        return;
    }
    uploadToAppUrlInBackground({{"achievements", lines}, {"device", tqHttpSettings().deviceIdentifier}},
                               "syncachievements", [this](std::optional<std::string> answer) {
                                   if (answer)
                                       updateFromServer(*answer);
                               });
}

void PSLAchievementMgr::updateFromServer(const std::string& reply)
{
    bool changed = false;
    for (const std::string& line : split(reply, '\n')) {
        std::vector<std::string> fields = split(line, ':');
        // For "2:1\n7:1\n4:0\n" this lets aids 2 and 7 through; "4:0" and the empty last line are
        // skipped. A completed achievement is never taken back.
        if (fields.size() < 2 || integer_value(fields[1]) != 1)
            continue;
        long aid = integer_value(fields[0]);
        for (std::size_t position = 0; position < mList.objects.size(); ++position) {
            UserAchievement& achievement = at(position);
            if (!achievement.completed && achievement.aid == aid) {
                achievement.completed = 1;
                changed = true;
            }
        }
    }
    // A reply that only repeats what is already completed causes no file write and no redraw.
    if (!changed)
        return;
    writeAchievementList();
    synchVisuals();
}

bool PSLAchievementMgr::writeAchievementList()
{
    if (saveObjectPropertiesToFile(mList, ACHIEVEMENTS_FILENAME))
        return true;
    tqConsoleLog("error saving achievements list");
    return false;
}

void PSLAchievementMgr::synchVisuals()
{
    if (mVisuals)
        mVisuals->achievementsListUpdated();
}
