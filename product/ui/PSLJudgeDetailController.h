// A user as a judge: level, judged and bailed counts, alignment, and the
// judging sessions the user judged.
#pragma once

#include "PSLUserDetailController.h"

// Adapts the general user detail screen to judging. The base class owns the labels, the loading
// indicator and the user, while this class names them for judging, words the captions and holds
// the list of sessions. Download results arrive through the two data manager callbacks and are
// passed on to the base class.
class PSLServerPrefs;

class PSLJudgeDetailController : public PSLUserDetailController {
public:
    // `lists` outlives the screen.
    explicit PSLJudgeDetailController(PSLArenaListSource& lists) : PSLUserDetailController(&lists) {}
    const char* className() const override { return "PSLJudgeDetailController"; }

    void loadView() override;
    void viewDidLoad() override;

    // The settings that word the alignment; none: no alignment text.
    const PSLServerPrefs* serverPrefs = nullptr;
    std::shared_ptr<UILabel> alignmentLabel;
    // The next four accessors lend out widgets the base class holds, so the pointers are good only
    // as long as the base keeps those widgets.
    UILabel* numJudgingSessionsLabel() const { return firstCountLabel.get(); }
    UILabel* numBailsLabel() const { return secondCountLabel.get(); }
    UILabel* judgingSessionsLabel() const { return listLabel.get(); }
    UIActivityIndicatorView* judgingSessionsLoadingIndicator() const { return loadingIndicator.get(); }
    const std::shared_ptr<JudgingSessionList>& judgingSessions() const { return m_judgingSessions; }

    void dataManagerCompletedJudgingSessionsListDownload(PSLDataManager*, const std::shared_ptr<UserStats>&) override
    {
        // The user in the notice is not looked at; the base class is told only that a download has
        // ended.
        listDownloaded();
    }
    void dataManagerFailedJudgingSessionsListDownload(PSLDataManager*, const std::shared_ptr<UserStats>&) override
    {
        listFailed();
    }

protected:
    std::string listCaption(bool mine) const override { return mine ? "My Judging Sessions" : "Judging Sessions"; }
    const char* loadingLogFormat() const override { return "loading judging sessions for user %s"; }
    int takeHeldList() override;
    void requestList() override;
    // Returned by reference, so the caller can change the count in the user's record itself and
    // not just read it.
    std::uint32_t& recordCount(UserStats& user) override { return user.performancesJudged; }
    void fillStatistics(const UserStats& user) override;
    void fillItemRow(PSLPerformanceCellView& row, int item) override;
    std::function<void()> choiceForItem(int item) override;

private:
    // Null until takeHeldList finds a list, and null again if a later call finds none.
    std::shared_ptr<JudgingSessionList> m_judgingSessions;
};
