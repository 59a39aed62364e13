// A user as a performer: level, performance and chicken-exit counts, and
// the user's performances.
#pragma once

#include "PSLUserDetailController.h"

// Specialises the user detail screen for performances: it supplies the caption, the log text, the
// record count and the list calls, and passes the data manager's answers on to the base class. The
// named label accessors return the base's general labels, so they show whatever the base puts
// there.
class PSLPerformerDetailController : public PSLUserDetailController {
public:
    // `lists` outlives the screen.
    explicit PSLPerformerDetailController(PSLArenaListSource& lists) : PSLUserDetailController(&lists) {}
    const char* className() const override { return "PSLPerformerDetailController"; }
    void loadView() override;

    UILabel* numPerformancesLabel() const { return firstCountLabel.get(); }
    UILabel* numChickenExitsLabel() const { return secondCountLabel.get(); }
    UILabel* performancesLabel() const { return listLabel.get(); }
    UIActivityIndicatorView* performancesLoadingIndicator() const { return loadingIndicator.get(); }
    const std::shared_ptr<PerformanceList>& performances() const { return m_performances; }

    // The user the answer is for is not looked at here; the base is just told that a list arrived.
    void dataManagerCompletedPerformancesListDownload(PSLDataManager*, const std::shared_ptr<UserStats>&) override
    {
        listDownloaded();
    }
    void dataManagerFailedPerformancesListDownload(PSLDataManager*, const std::shared_ptr<UserStats>&) override
    {
        listFailed();
    }

protected:
    std::string listCaption(bool mine) const override { return mine ? "My Performances" : "Performances"; }
    const char* loadingLogFormat() const override { return "loading performances for user %s"; }
    int takeHeldList() override;
    void requestList() override;
    // Returns a reference into the user, so the caller can also write the count.
    std::uint32_t& recordCount(UserStats& user) override { return user.performances; }
    void fillStatistics(const UserStats& user) override;
    void fillItemRow(PSLPerformanceCellView& row, int item) override;
    std::function<void()> choiceForItem(int item) override;

private:
    // Replaced at each takeHeldList call, by null when no list is held.
    std::shared_ptr<PerformanceList> m_performances;
};
