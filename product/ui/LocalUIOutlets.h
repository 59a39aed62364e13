// What the main controller calls outside the screens: the mode controller's
// mode switches, the engine's soft pause, the Arena timer, the usage
// statistics and the platform's web addresses. LocalUIAppOutlets reaches the
// process's objects; tests hand the controller stand-ins that record the
// calls. Every call comes on the main thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class PSLController;
class PSLDataManager;
class PSLDataManagerDelegate;
class PSLServerPrefs;
class TarvoVCRUploaderDelegate;

class LocalUIOutlets {
public:
    virtual ~LocalUIOutlets() = default;

    // ---- screens and navigation ----
    virtual void goPlayMode() {}
    virtual void goPerformSongMode() {}
    virtual void goGlobeMode() {}
    virtual void goJudgeSongMode() {}
    virtual void goObserveJudgeSongMode() {}
    virtual void goPerformerObserveSongMode() {}
    // The engine bridge: silence without stopping the audio, and back.
    virtual void softPauseRuru() {}
    virtual void softResumeRuru() {}
    // The Arena network manager's one-second timer.
    virtual void startArenaTimer() {}
    virtual void stopArenaTimer() {}
    // Usage statistics.
    virtual void trackFeature(const std::string& /*key*/) {}
    virtual void startCountingTime(const std::string& /*name*/) {}
    virtual void stopCountingTime(const std::string& /*name*/) {}
    // The platform: an address opened in the browser (refused unless it is
    // a valid http or https address), the system version (3, 0, ...).
    virtual bool openURL(const std::string& /*url*/) { return false; }
    virtual std::array<int, 6> osVersion() const { return {3, 0, 0, 0, 0, 0}; }
    // A line of the system log (the application log is TQLog's).
    virtual void systemLog(const std::string& /*line*/) {}

    // ---- song choice and instrument flows ----
    // The machine's hardware code (3 and 4 are the two old handheld models).
    virtual int hardwareId() const { return 0; }
    // Usage statistics: a key's count so far; a value added to a list.
    virtual std::int32_t getUsage(const std::string& /*key*/) const { return 0; }
    virtual void appendUint32ValueToList(std::uint32_t /*value*/, const std::string& /*list*/) {}
    // The data manager's song download; the answer goes to the delegate.
    virtual void downloadSong(std::uint32_t /*songId*/, PSLDataManagerDelegate* /*delegate*/, bool /*saveToFile*/) {}
    // The engine bridge: the song loaded from a file or a text, the commands.
    virtual bool loadSong(const std::string& /*path*/) { return false; }
    virtual bool loadSongFromSongData(const std::string& /*text*/) { return false; }
    virtual void bridgePreviewCurrentSong() {}
    virtual void bridgePracticeCurrentSong() {}
    virtual void bridgePerformCurrentSong() {}
    // The mode controller.
    virtual void previewCurrentSong() {}
    virtual void practiceCurrentSong() {}
    virtual void enterInstrument() {}
    // The song id the snippet recorder writes into recordings.
    virtual void setCurrentSongId(std::uint32_t /*songId*/) {}
    // The uploader of the last recording (its sending is uploadPerformance).
    virtual void cancelUpload() {}
    virtual void clearData() {}

    // ---- judging and observing ----
    // Whether the application server can be reached (isTarvoReachable).
    virtual bool isTarvoReachable() const { return true; }
    // The engine bridge back to free playing, and the end of the mode
    // controller's Arena session.
    virtual void enterFreeform() {}
    virtual void terminateArenaSession() {}
    // The state of the mode controller's globe session (GlobeState).
    virtual int globeSessionState() const { return 0; }
    // The globe's drawn Cancel pressed, while it waits for the session's
    // other players.
    virtual void pressGlobeCancel() {}
    // The server setting tokensToPerform.
    virtual std::uint32_t tokensToPerform() const;

    // ---- account ----
    // The prepared performance's upload, reporting to the delegate.
    virtual void uploadPerformance(TarvoVCRUploaderDelegate* /*delegate*/) {}
};

// The process's objects: the mode controller given, the engine bridge and
// the network manager when they exist, the usage statistics.
class LocalUIAppOutlets : public LocalUIOutlets {
public:
    explicit LocalUIAppOutlets(PSLController& modeController) : m_mode(modeController) {}

    // ---- screens and navigation ----
    void goPlayMode() override;
    void goPerformSongMode() override;
    void goGlobeMode() override;
    void goJudgeSongMode() override;
    void goObserveJudgeSongMode() override;
    void goPerformerObserveSongMode() override;
    void softPauseRuru() override;
    void softResumeRuru() override;
    void startArenaTimer() override;
    void stopArenaTimer() override;
    void trackFeature(const std::string& key) override;
    void startCountingTime(const std::string& name) override;
    void stopCountingTime(const std::string& name) override;
    bool openURL(const std::string& url) override;
    std::array<int, 6> osVersion() const override;
    void systemLog(const std::string& line) override;

    // ---- song choice and instrument flows ----
    int hardwareId() const override;
    std::int32_t getUsage(const std::string& key) const override;
    void appendUint32ValueToList(std::uint32_t value, const std::string& list) override;
    std::uint32_t tokensToPerform() const override;
    void downloadSong(std::uint32_t songId, PSLDataManagerDelegate* delegate, bool saveToFile) override;
    bool loadSong(const std::string& path) override;
    bool loadSongFromSongData(const std::string& text) override;
    void bridgePreviewCurrentSong() override;
    void bridgePracticeCurrentSong() override;
    void bridgePerformCurrentSong() override;
    void previewCurrentSong() override;
    void practiceCurrentSong() override;
    void enterInstrument() override;
    void setCurrentSongId(std::uint32_t songId) override;
    void cancelUpload() override;
    void clearData() override;
    // The server settings and the data manager (not owned); without them,
    // the settings' defaults and the application's data manager.
    const PSLServerPrefs* serverPrefs = nullptr;
    PSLDataManager* dataManager = nullptr;

    // ---- judging and observing ----
    bool isTarvoReachable() const override;
    void enterFreeform() override;
    void terminateArenaSession() override;
    int globeSessionState() const override;
    void pressGlobeCancel() override;

    // ---- account ----
    void uploadPerformance(TarvoVCRUploaderDelegate* delegate) override;

protected:
    PSLController& m_mode;
};
