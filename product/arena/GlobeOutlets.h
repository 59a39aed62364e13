// What the Arena globe calls outside itself: the network manager's session
// operations, the main controller's judging menu button and cancel, the
// application delegate's comment keyboard, the alignment words of the
// server settings and the country-flag table. The application hands the
// process's globe its outlets (GlobeAppOutlets, product/app); a globe
// without them has these idle ones, and tests hand it stand-ins that record
// the calls. Every call comes on the main thread.
#pragma once

#include <string>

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
    // Whether the display turns with the globe's landscape screens (a
    // desktop window), so that they stand upright from the start.
    virtual bool displayTurnsWithGlobe() const { return false; }

    // The words for a judge's alignment (index 0, 1, 2: below 33, below 66,
    // else), from the built-in server settings.
    virtual std::string judgeAlign(int index) const;
    // The flag atlas cell of a country code, -1 when the table has none.
    virtual int flagIndexForCode(const std::string& /*code*/) const { return -1; }
};
