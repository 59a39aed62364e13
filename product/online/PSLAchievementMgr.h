// The user's nine achievements and the Petal Tokens: practising and judging
// earn tokens, performing on the Arena costs them, and the achievements are
// kept in achievements.txt and in step with the server. The counters live
// in the main user's statistics, which the data manager owns. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "PSLServerPrefs.h"
#include "UserAchievement.h"

class PSLDataManager;

inline constexpr const char* ACHIEVEMENTS_FILENAME = "achievements.txt";
inline constexpr std::size_t ACHIEVEMENT_COUNT = 9;

// Carries the completed achievements to the server; the reply goes back to
// updateFromServer on the main thread (the Arena network manager does it in
// the application).
class PSLAchievementSync
{
public:
    virtual ~PSLAchievementSync() = default;
    virtual void synchAchievements(const std::string& lines) = 0;
};

// The screens that show the achievements.
class PSLAchievementVisuals
{
public:
    virtual ~PSLAchievementVisuals() = default;
    virtual void achievementsListUpdated() = 0;
};

class PSLAchievementMgr
{
public:
    // The application's manager, on the default data manager.
    static PSLAchievementMgr& defaultInstance();

    // Reads achievements.txt; a missing, unreadable or short file gives way
    // to the built-in table, which is written at once.
    explicit PSLAchievementMgr(PSLDataManager& dataManager);
    PSLAchievementMgr(const PSLAchievementMgr&) = delete;
    PSLAchievementMgr& operator=(const PSLAchievementMgr&) = delete;

    // The token settings (tokenPracticeNeeded, tokenJudgeSessionNeeded); the
    // built-in defaults without.
    void setServerPrefs(const PSLServerPrefs* prefs) { mServerPrefs = prefs; }
    // Without a carrier the manager posts syncachievements itself.
    void setAchievementSync(PSLAchievementSync* sync) { mSync = sync; }
    void setVisuals(PSLAchievementVisuals* visuals) { mVisuals = visuals; }
    // Forgets the screens when they are these (they are going).
    void clearVisuals(const PSLAchievementVisuals* visuals)
    {
        if (mVisuals == visuals)
            mVisuals = nullptr;
    }

    UserAchievementList& userAchievementList() { return mList; }

    void playerDidPreviewSong(std::uint32_t songId);
    // True when the practice earned a token.
    bool playerDidPracticeSong(std::uint32_t songId);
    void playerDidPerformOnAR();
    // True when the judged session earned a token.
    bool playerDidJudgeSession();
    std::uint32_t currentTokens();
    // Takes n tokens (never below none); always true.
    bool takeTokensAway(std::uint32_t n);

    // Completes the achievement at `position` (0 to 8) unless it is already.
    void achievementCompleted(std::size_t position);
    // Sends "<aid>:1\n" for every completed achievement, in list order.
    void synchWithServer();
    // Completes what the server's "<aid>:1" lines name; sends nothing back.
    void updateFromServer(const std::string& reply);
    bool writeAchievementList();
    void synchVisuals();

private:
    UserAchievement& at(std::size_t position);
    void useBuiltInTable();
    const PSLServerPrefs& serverPrefs() const { return mServerPrefs ? *mServerPrefs : mDefaultServerPrefs; }

    PSLDataManager& mDataManager;
    UserAchievementList mList;
    const PSLServerPrefs* mServerPrefs = nullptr;
    PSLServerPrefs mDefaultServerPrefs;
    PSLAchievementSync* mSync = nullptr;
    PSLAchievementVisuals* mVisuals = nullptr;
};
