// Defaults, declared keys and alignment words of the product's server settings.
#include "PSLServerPrefs.h"

#include "TQHttpSettings.h"

// Gives the server-driven settings their starting values, names the keys they are loaded under,
// and turns an alignment number into one of three words. The constructor runs the defaults, so the
// getters have values before anything is loaded. Writes here hold mValuesLock and the getters copy
// a field under the same lock, while declareProperties takes no lock itself.
void PSLServerPrefs::setDefaultValues()
{
    std::lock_guard<std::recursive_mutex> lock(mValuesLock);
    mJudgingServerUrl = tqHttpSettings().judgingServerURL();
    mTokensToPerform = 1;
    mTokenJudgeSessionNeeded = 1;
    mTokenPracticeNeeded = 5;
    mJudgeAlign1 = "Fierce";
    mJudgeAlign2 = "Fair";
    mJudgeAlign3 = "Friendly";
    mServerUpdatePollTime = 3;
    mServerEventPollTime = 20;
}

void PSLServerPrefs::declareProperties(TQPropertyList& list)
{
    list.add("judgingServerUrl", mJudgingServerUrl);
    list.add("tokensToPerform", mTokensToPerform);
    list.add("tokenJudgeSessionNeeded", mTokenJudgeSessionNeeded);
    list.add("tokenPracticeNeeded", mTokenPracticeNeeded);
    list.add("judgeAlign1", mJudgeAlign1);
    list.add("judgeAlign2", mJudgeAlign2);
    list.add("judgeAlign3", mJudgeAlign3);
    list.add("serverUpdatePollTime", mServerUpdatePollTime);
    list.add("serverEventPollTime", mServerEventPollTime);
}

std::string PSLServerPrefs::getAlignmentDescription(std::uint32_t alignment) const
{
    float value = static_cast<float>(alignment);
    // The bounds belong to the upper group: 32 gives index 0, 33 and 65 give 1, 66 gives 2.
    return judgeAlign(value < 33.0f ? 0 : value < 66.0f ? 1 : 2);
}

std::string PSLServerPrefs::judgeAlign(int index) const
{
    switch (index) {
    case 0:
        return judgeAlign1();
    case 1:
        return judgeAlign2();
    // A negative index ends up here too.
    default:
        return judgeAlign3();
    }
}

std::string PSLServerPrefs::judgingServerUrl() const
{
    // An unset address reads as an empty string.
    return read(mJudgingServerUrl).value_or("");
}

void PSLServerPrefs::setJudgingServerUrl(std::string url)
{
    std::lock_guard<std::recursive_mutex> lock(mValuesLock);
    mJudgingServerUrl = std::move(url);
}
