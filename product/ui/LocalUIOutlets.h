// What the main controller calls outside the screens: the mode controller's
// mode switches, the engine's soft pause, the Arena timer, the usage
// statistics and the platform's web addresses. LocalUIAppOutlets reaches the
// process's objects; tests hand the controller stand-ins that record the
// calls. Every call comes on the main thread.
#pragma once

#include <array>
#include <string>

class PSLController;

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

    // ---- judging and observing ----

    // ---- account ----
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

    // ---- judging and observing ----

    // ---- account ----

protected:
    PSLController& m_mode;
};
