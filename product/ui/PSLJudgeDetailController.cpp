// The judge detail screen's own parts: alignment and judging sessions.
#include "PSLJudgeDetailController.h"

#include "PSLArenaListSource.h"
#include "PSLArenaRows.h"
#include "PSLServerPrefs.h"

// Supplies the judge's side of a user detail screen by overriding the steps of
// PSLUserDetailController. It adds the alignment label and two captions to the base view, fetches
// and holds the judging sessions list, and turns its entries into row texts and tap actions. Rows
// and choices both read m_judgingSessions, so takeHeldList has to run before they have anything to
// show.
void PSLJudgeDetailController::loadView()
{
    // The base goes first because the labels below are added to userStatsMainView, which it has to
    // have made.
    PSLUserDetailController::loadView();
    alignmentLabel = std::make_shared<UILabel>(CGRectMake(10, 80, 120, 20));
    alignmentLabel->textColor = UIColor::whiteColor();
    alignmentLabel->backgroundColor = UIColor::clearColor();
    userStatsMainView->addSubview(alignmentLabel);
    for (auto [text, y] : {std::pair{"Judged:", 80.0}, std::pair{"Bailed:", 100.0}}) {
        auto caption = std::make_shared<UILabel>(CGRectMake(130, y, 100, 20));
        caption->text = text;
        caption->textColor = UIColor::white(0.8);
        caption->backgroundColor = UIColor::clearColor();
        userStatsMainView->addSubview(caption);
    }
}

void PSLJudgeDetailController::viewDidLoad()
{
    PSLUserDetailController::viewDidLoad();
    alignmentLabel->text.clear();
}

int PSLJudgeDetailController::takeHeldList()
{
    m_judgingSessions = lists()->judgingSessionsListForUser(*user());
    // -1 means that no list is held, as distinct from 0 for a list that is there but empty. A user
    // must be set, since it is dereferenced above.
    return m_judgingSessions ? listCount(m_judgingSessions.get()) : -1;
}

void PSLJudgeDetailController::requestList()
{
    lists()->downloadJudgingSessionsListForUser(user(), this, false);
}

void PSLJudgeDetailController::fillStatistics(const UserStats& user)
{
    titleLabel->text = user.name.value_or("");
    levelLabel->text = user.judgeLevelDescription.value_or("");
    // Only the bailed count is written here; the judged count is offered to the base class through
    // recordCount.
    secondCountLabel->text = std::to_string(user.performancesBailed);
    alignmentLabel->text = serverPrefs ? serverPrefs->getAlignmentDescription(user.alignmentValue) : "";
}

void PSLJudgeDetailController::fillItemRow(PSLPerformanceCellView& row, int item)
{
    auto session = listItem<JudgingSessionMetaData>(m_judgingSessions.get(), item);
    if (!session)
        return;
    row.setTopText(textOf(session->songName));
    row.setBottomText("ID# " + std::to_string(session->objID));
    row.setDateText("");
    row.setStars(starsForRating(session->rating));
}

std::function<void()> PSLJudgeDetailController::choiceForItem(int item)
{
    auto session = listItem<JudgingSessionMetaData>(m_judgingSessions.get(), item);
    if (!session)
        return nullptr;
    // The shared session is captured rather than its index, so the choice still means the tapped
    // entry if the list is replaced before it runs.
    return [this, session] {
        if (userDetailDelegate)
            userDetailDelegate->userDetailControllerDidSelectJudgingSession(this, session);
    };
}
