// The application's own objects as the Arena network manager reaches them:
// the product bridge, the achievements manager and the data manager's song
// download, each behind the manager's small interface.
#pragma once

#include "PSLDataManagerDelegate.h"
#include "PSLNetworkMgrDelegates.h"

#include <atomic>

class PSLRuruBridge;

class PSLArenaBridgeLink final : public PSLArenaBridge {
public:
    // The bridge may come later (the engine starts after the splash) and go
    // first (termination); null meanwhile.
    std::atomic<PSLRuruBridge*> bridge{nullptr};

    void loadSnippet(const std::vector<uint8_t>& snippet) override;
    bool loadSongFromSongData(const std::string& songText) override;
    void playbackCurrentRecording() override;
    float currentSnippetDuration() const override;
    int32_t lastPerformanceId() const override;
    uint32_t currentSongId() const override;
};

// The main controller's observe selection; the screens come after the
// manager and go before it, so the choice is null meanwhile (no selection).
class PSLArenaObserveChoiceLink final : public PSLArenaUIController {
public:
    std::atomic<PSLArenaUIController*> choice{nullptr};

    bool selectedRandomJudgingSession() const override
    {
        PSLArenaUIController* c = choice.load();
        return c && c->selectedRandomJudgingSession();
    }
    uint32_t selectedJudgingSessionId() const override
    {
        PSLArenaUIController* c = choice.load();
        return c ? c->selectedJudgingSessionId() : 0;
    }
    void setSelectedJudgingSessionId(uint32_t sessionId) override
    {
        if (PSLArenaUIController* c = choice.load())
            c->setSelectedJudgingSessionId(sessionId);
    }
};

class PSLArenaAchievementsLink final : public PSLArenaAchievements {
public:
    void updateFromServer(const std::string& reply) override;
};

// Passes the data manager's answers to the song download on to the manager.
class PSLArenaSongsLink final : public PSLArenaSongSource, private PSLDataManagerDelegate {
public:
    void downloadSong(uint32_t songId, PSLArenaSongDelegate* delegate, bool saveToFile) override;

private:
    void dataManagerCompletedSongDownload(PSLDataManager* manager, std::uint32_t songId) override;
    void dataManagerCompletedSongDownloadWithData(PSLDataManager*, std::uint32_t songId,
                                                  const std::string& data) override;
    void dataManagerSongDownloadFailed(PSLDataManager*, std::uint32_t songId) override;
    std::atomic<PSLArenaSongDelegate*> m_delegate{nullptr};
};
