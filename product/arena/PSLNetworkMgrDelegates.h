// What the Arena network manager calls outside itself: the globe, the engine
// bridge, the application delegate, the main controller, the achievements
// manager and the data manager's song download. The application hands the
// manager its implementations; tests hand it stand-ins that record the calls.
// Unless a line says otherwise every call comes on the main thread, and every
// operation with a body is optional (the default does nothing).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "JudgeSession.h"

class PSLServerPrefs;

// The Arena globe.
class PSLArenaGlobe
{
public:
    virtual ~PSLArenaGlobe() = default;
    // A session to show; the globe may keep the record as long as it likes.
    virtual void newJudgeSession(std::shared_ptr<const JudgeSession> /*session*/) {}
    virtual void loadingCompleted() {}
    virtual void updateNrOfJudges(int /*judges*/) {}
    virtual void updateJudgeEmoticon(const std::string& /*handle*/, int /*emoticonId*/) {}
    virtual void updateJudgeComment(const std::string& /*handle*/, const std::string& /*comment*/) {}
    virtual void updateJudgeFinalScore(const std::string& /*handle*/, int /*score*/) {}
    virtual void showFinalScore() {}
    virtual void setSongTime(float /*seconds*/) {}
    virtual void resetMelody(double /*mediaTime*/) {}
};

// The engine bridge and the recorder's state.
class PSLArenaBridge
{
public:
    virtual ~PSLArenaBridge() = default;
    virtual void loadSnippet(const std::vector<uint8_t>& /*snippet*/) {}
    virtual bool loadSongFromSongData(const std::string& /*songText*/) { return false; }
    virtual void playbackCurrentRecording() {}
    virtual float currentSnippetDuration() const { return 0.0f; }
    // Read on the manager's thread: the performance id the server gave the
    // last upload, and the song id written into recordings.
    virtual int32_t lastPerformanceId() const { return 0; }
    virtual uint32_t currentSongId() const { return 0; }
};

// An alert with a cancel button (index 0) and one other (index 1).
struct PSLArenaAlert {
    std::string title;
    std::string message;
    std::string cancelButton;
    std::string otherButton;
};

class PSLArenaAlertDelegate
{
public:
    virtual ~PSLArenaAlertDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(int buttonIndex) = 0;
};

// The application delegate: the Arena invitations, alerts and settings.
class PSLArenaAppDelegate
{
public:
    virtual ~PSLArenaAppDelegate() = default;
    virtual bool alertJudgeActive() const { return false; }
    virtual void askUserToBeJudge() {}
    virtual bool alertPerformerActive() const { return false; }
    virtual void askUserToWatchPerformance() {}
    virtual void noPerformanceFoundInObserve() {}
    virtual void showServerStartupEvent(int /*count*/) {}
    // Shows the alert when none is showing (else later); the answer goes to
    // the delegate, which must outlive the alert.
    virtual void showAlert(const PSLArenaAlert& /*alert*/, PSLArenaAlertDelegate* /*delegate*/) {}
    // The preference: when the last notifications list was asked for
    // (whole seconds since 1970).
    virtual uint32_t timestampLastServerEvent() const { return 0; }
    // The server-driven settings (read from any thread), or null for their
    // built-in defaults.
    virtual PSLServerPrefs* serverPrefs() { return nullptr; }
    // The country code of the player's account, empty when none is known:
    // a start request without a position places the player in its middle.
    virtual std::string accountCountryCode() const { return ""; }
};

// The main controller's choice of the session to observe.
class PSLArenaUIController
{
public:
    virtual ~PSLArenaUIController() = default;
    virtual bool selectedRandomJudgingSession() const { return false; }
    virtual uint32_t selectedJudgingSessionId() const { return 0; }
    virtual void setSelectedJudgingSessionId(uint32_t /*sessionId*/) {}
};

// The achievements manager: takes the server's answer to an upload.
class PSLArenaAchievements
{
public:
    virtual ~PSLArenaAchievements() = default;
    virtual void updateFromServer(const std::string& /*reply*/) {}
};

// The data manager's song download and its two answers.
class PSLArenaSongDelegate
{
public:
    virtual ~PSLArenaSongDelegate() = default;
    virtual void completedSongDownload(uint32_t songId, const std::string& songData) = 0;
    virtual void songDownloadFailed(uint32_t songId) = 0;
};

class PSLArenaSongSource
{
public:
    virtual ~PSLArenaSongSource() = default;
    // Called on the manager's thread; the answer comes on the main thread.
    virtual void downloadSong(uint32_t songId, PSLArenaSongDelegate* delegate, bool saveToFile) = 0;
};

// Everything the manager reaches; any may be null (nothing is called then).
struct PSLArenaServices {
    PSLArenaGlobe* globe = nullptr;
    PSLArenaBridge* bridge = nullptr;
    PSLArenaAppDelegate* appDelegate = nullptr;
    PSLArenaUIController* uiController = nullptr;
    PSLArenaAchievements* achievements = nullptr;
    PSLArenaSongSource* songs = nullptr;
};
