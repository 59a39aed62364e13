// The product's server-driven settings: judging server, token costs, Arena
// poll intervals and the words for a judge's alignment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "TQServerPrefs.h"

class PSLServerPrefs : public TQServerPrefs
{
public:
    PSLServerPrefs() { setDefaultValues(); }

    void setDefaultValues() override;
    bool getUseDictionary() override { return true; }
    void declareProperties(TQPropertyList& list) override;

    // "Fierce" below 33, "Fair" below 66, else "Friendly" (as the settings say).
    std::string getAlignmentDescription(std::uint32_t alignment) const;

    std::string judgingServerUrl() const;
    void setJudgingServerUrl(std::string url);
    std::uint32_t tokensToPerform() const { return read(mTokensToPerform); }
    std::uint32_t tokenJudgeSessionNeeded() const { return read(mTokenJudgeSessionNeeded); }
    std::uint32_t tokenPracticeNeeded() const { return read(mTokenPracticeNeeded); }
    std::uint32_t serverUpdatePollTime() const { return read(mServerUpdatePollTime); }
    std::uint32_t serverEventPollTime() const { return read(mServerEventPollTime); }
    std::string judgeAlign1() const { return read(mJudgeAlign1).value_or(""); }
    std::string judgeAlign2() const { return read(mJudgeAlign2).value_or(""); }
    std::string judgeAlign3() const { return read(mJudgeAlign3).value_or(""); }
    // judgeAlign1, 2 or 3 for the index 0, 1 or 2 (above 2: the third).
    std::string judgeAlign(int index) const;

private:
    template <class T>
    T read(const T& field) const
    {
        std::lock_guard<std::recursive_mutex> lock(mValuesLock);
        return field;
    }

    std::optional<std::string> mJudgingServerUrl;
    std::uint32_t mTokensToPerform = 0;
    std::uint32_t mTokenJudgeSessionNeeded = 0;
    std::uint32_t mTokenPracticeNeeded = 0;
    std::optional<std::string> mJudgeAlign1, mJudgeAlign2, mJudgeAlign3;
    std::uint32_t mServerUpdatePollTime = 0;
    std::uint32_t mServerEventPollTime = 0;
};
