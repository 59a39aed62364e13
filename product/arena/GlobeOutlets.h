// What the Arena globe calls outside itself: the network manager's session
// operations, the main controller's judging menu button and cancel, the
// application delegate's comment keyboard, the alignment words of the
// server settings and the country-flag table. The application's outlets
// (GlobeAppOutlets) reach the process's network manager; tests hand the
// globe stand-ins that record the calls. Every call comes on the main thread.
#pragma once

#include <string>

class PSLServerPrefs;

class GlobeOutlets {
public:
    virtual ~GlobeOutlets() = default;

    // The network manager.
    virtual void startReadyCheck() {}
    virtual void judgeEmoticonUpdate(const std::string& /*handle*/, int /*emoticonId*/) {}
    virtual void judgeCommentUpdate(const std::string& /*handle*/, const std::string& /*comment*/) {}
    virtual void finalScoreSubmit(int /*score*/, const std::string& /*comment*/) {}
    virtual void reportAbuse(const std::string& /*handle*/) {}
    virtual void observerHeart() {}
    virtual void sessionCancelledJudge() {}
    virtual void sessionCancelledPerformer() {}
    virtual void sessionCancelledObserver() {}
    virtual void sessionCancelledAlert() {}
    virtual std::string shortSessionId() const { return ""; }

    // The main controller and the application delegate.
    virtual void showJudgingMenuButton(bool /*show*/) {}
    virtual void pingJudgingMenuButton(bool /*ping*/) {}
    virtual void cancelJudgingWithAlert(bool /*alert*/) {}
    virtual void showCommentKeyboard() {}

    // The words for a judge's alignment (index 0, 1, 2: below 33, below 66, else).
    virtual std::string judgeAlign(int index) const;
    // The flag atlas cell of a country code, -1 when the table has none.
    virtual int flagIndexForCode(const std::string& /*code*/) const { return -1; }
};

// The application's outlets: the process's network manager (getNetworkMgr,
// nothing while there is none), the main controller and the built-in
// server settings.
class GlobeAppOutlets final : public GlobeOutlets {
public:
    void startReadyCheck() override;
    void judgeEmoticonUpdate(const std::string& handle, int emoticonId) override;
    void judgeCommentUpdate(const std::string& handle, const std::string& comment) override;
    void finalScoreSubmit(int score, const std::string& comment) override;
    void reportAbuse(const std::string& handle) override;
    void observerHeart() override;
    void sessionCancelledJudge() override;
    void sessionCancelledPerformer() override;
    void sessionCancelledObserver() override;
    void sessionCancelledAlert() override;
    std::string shortSessionId() const override;
    // The application delegate's main controller, nothing while there is none.
    void showJudgingMenuButton(bool show) override;
    void pingJudgingMenuButton(bool ping) override;
    void cancelJudgingWithAlert(bool alert) override;
};
