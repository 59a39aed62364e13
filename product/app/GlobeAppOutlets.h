// The globe's outlets in the application: the process's network manager
// (getNetworkMgr, nothing while there is none), the application delegate's
// main controller and comment keyboard, and the server settings the
// application delegate holds. The application delegate hands them to the
// process's mode controller's globe.
#pragma once

#include "GlobeOutlets.h"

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
    // The application's country-flag table.
    int flagIndexForCode(const std::string& code) const override;
    // The application delegate's main controller, nothing while there is none.
    void showJudgingMenuButton(bool show) override;
    void pingJudgingMenuButton(bool ping) override;
    void cancelJudgingWithAlert(bool alert) override;
    void showCommentKeyboard() override;
    // The host's display, through the application delegate.
    bool displayTurnsWithGlobe() const override;
    // The alignment words of the server's settings.
    std::string judgeAlign(int index) const override;
};
