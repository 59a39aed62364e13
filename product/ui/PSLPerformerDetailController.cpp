// The performer detail screen's own parts: the user's performances.
#include "PSLPerformerDetailController.h"

#include "PSLArenaListSource.h"
#include "PSLArenaRows.h"

// Fills the hooks of the shared user detail screen with a user's performances: it takes or
// requests the list, writes the statistics, fills a row and builds the action for a chosen one.
// Rows and choices read m_performances, so takeHeldList must have run before they find anything.
void PSLPerformerDetailController::loadView()
{
    // The base goes first: the captions are added to userStatsMainView, which this class does not
    // make.
    PSLUserDetailController::loadView();
    for (auto [text, y] : {std::pair{"Performed:", 80.0}, std::pair{"Chickened:", 100.0}}) {
        auto caption = std::make_shared<UILabel>(CGRectMake(130, y, 100, 20));
        caption->text = text;
        caption->textColor = UIColor::white(0.8);
        caption->backgroundColor = UIColor::clearColor();
        userStatsMainView->addSubview(caption);
    }
}

// Returns -1 when no list is held, which the caller can tell from 0, a held but empty list.
int PSLPerformerDetailController::takeHeldList()
{
    m_performances = lists()->performancesListForUser(*user());
    return m_performances ? listCount(m_performances.get()) : -1;
}

void PSLPerformerDetailController::requestList()
{
    lists()->downloadPerformancesListForUser(user(), this, false);
}

void PSLPerformerDetailController::fillStatistics(const UserStats& user)
{
    titleLabel->text = user.name.value_or("");
    levelLabel->text = user.performerLevelDescription.value_or("");
    secondCountLabel->text = std::to_string(user.chickenExits);
}

void PSLPerformerDetailController::fillItemRow(PSLPerformanceCellView& row, int item)
{
    auto performance = listItem<PerformanceMetaData>(m_performances.get(), item);
    if (!performance)
        return;
    row.setTopText(textOf(performance->songName()));
    row.setBottomText("");
    row.setDateText("");
    row.setStars(starsForRating(performance->rating));
}

std::function<void()> PSLPerformerDetailController::choiceForItem(int item)
{
    auto performance = listItem<PerformanceMetaData>(m_performances.get(), item);
    if (!performance)
        return nullptr;
    // The action holds the performance itself, so it does not depend on the list still being there
    // when it runs.
    return [this, performance] {
        if (userDetailDelegate)
            userDetailDelegate->userDetailControllerDidSelectPerformance(this, performance);
    };
}
