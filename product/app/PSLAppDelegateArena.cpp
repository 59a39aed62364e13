// The Arena prompts (become a judge, watch your judged performance, observe
// error), the network manager's alerts, and the start-up badge.
#include "PSLAppDelegate.h"

#include "PSLAccountManager.h"
#include "PSLController.h"
#include "PSLMainUIController.h"
#include "PSLServerEventBadge.h"

// Hands the answer to an alert the network manager asked for back to it.
class PSLAppDelegate::ArenaAlertLink final : public UIAlertViewDelegate {
public:
    // The delegate is not owned and may be null; the answer is then dropped.
    explicit ArenaAlertLink(PSLArenaAlertDelegate* delegate) : m_delegate(delegate) {}
    void clickedButtonAtIndex(UIAlertView*, int index) override
    {
        if (m_delegate)
            m_delegate->alertViewClickedButtonAtIndex(index);
    }
    // Cuts the way back while the link object itself stays in place, because the alert still holds
    // a plain pointer to it.
    void forget() { m_delegate = nullptr; }

private:
    PSLArenaAlertDelegate* m_delegate;
};

// Builds the alert around a link instead of the caller's delegate, since the two speak different
// interfaces. An empty otherButton leaves the list empty, so the alert has its cancel button
// alone; otherwise that button answers with index 1.
void PSLAppDelegate::showAlert(const PSLArenaAlert& arenaAlert, PSLArenaAlertDelegate* delegate)
{
    auto link = std::make_shared<ArenaAlertLink>(delegate);
    std::vector<std::string> others;
    if (!arenaAlert.otherButton.empty())
        others.push_back(arenaAlert.otherButton);
    auto alert = std::make_shared<UIAlertView>(arenaAlert.title, arenaAlert.message, link.get(),
                                               arenaAlert.cancelButton, others);
    // The alert was given only link.get(), so this list is what keeps the link alive. The move
    // empties the local pointer, so it must come after the alert is built.
    m_arenaAlertLinks.push_back(std::move(link));
    showAlert(alert);
}

// The request counts as made (the flag stays set) even when it is held
// back by the pause after a "no"; while an alert is up or the user is busy
// it is tried again in 3 s steps, one retry at a time.
bool PSLAppDelegate::promptMayShow(bool& activeFlag, double dontBugUntil, void (PSLAppDelegate::*retry)())
{
    // Set before either check, so killPopups can see that a prompt was asked for even if it is
    // still waiting.
    activeFlag = true;
    if (now() < dontBugUntil)
        return false;
    if (alertState != kAlertNone || PSLController::getInstance().isUserBusy()) {
        // The retry method tells which prompt is asking. The reference names a member, not a
        // local, so the delayed call may still write through it after this function has returned.
        bool& pending = retry == &PSLAppDelegate::askUserToBeJudge ? m_judgeRetryPending : m_performanceRetryPending;
        if (!pending) {
            pending = true;
            later(kPromptRetryDelay, [this, &pending, retry] {
                // Cleared before the retry runs: the retry comes back through this function and
                // could not book another step while the flag was still set.
                pending = false;
                (this->*retry)();
            });
        }
        return false;
    }
    return true;
}

void PSLAppDelegate::askUserToBeJudge()
{
    // Passes its own address as the retry, so a held-back request starts again from the top and
    // checks the pause and the busy state afresh.
    if (promptMayShow(m_alertJudgeActive, dontBugAboutJudgingTimer, &PSLAppDelegate::askUserToBeJudge))
        showPrompt(kJudgePrompt, "Judges needed", "Would you like to be a judge on the Arena?", "no", {"yes"});
}

void PSLAppDelegate::askUserToWatchPerformance()
{
    if (promptMayShow(m_alertPerformerActive, dontBugAboutPerformanceTimer,
                      &PSLAppDelegate::askUserToWatchPerformance))
        showPrompt(kPerformancePrompt, "Performance", "Your performance has been judged. Go to arena to view?", "no",
                   {"yes"});
}

void PSLAppDelegate::noPerformanceFoundInObserve()
{
    // The screen is told even when the message below cannot show. Unlike the two Arena questions,
    // this message is dropped, not retried, if another alert is up.
    if (PSLMainUIController* ui = mainController())
        ui->observedSessionNotFound();
    if (alertState != kAlertNone)
        return;
    showPrompt(kObservePrompt, "Observe Error", "Performance could not be found!", "ok", {});
}

// Takes over the alert state without looking at it, so callers must first make sure that no alert
// is up. The mode set here decides how clickedButtonAtIndex reads the answer.
void PSLAppDelegate::showPrompt(int mode, const std::string& title, const std::string& message,
                                const std::string& cancel, const std::vector<std::string>& others)
{
    alertState = kAlertShown;
    alertMode = mode;
    // m_prompt owns the alert; currentAlertView is a plain pointer to the same object and is
    // cleared together with it in resetPrompt.
    m_prompt = std::make_shared<UIAlertView>(title, message, this, cancel, others);
    currentAlertView = m_prompt.get();
    m_prompt->show();
}

// Index 0 is the "no" button and 1 is "yes". A "no" at time 1000 holds that question back until
// 1000 + kPromptPause. A "yes" while the user is busy, or with no main controller, neither jumps
// nor starts a pause.
void PSLAppDelegate::clickedButtonAtIndex(UIAlertView* alert, int index)
{
    const bool busy = PSLController::getInstance().isUserBusy();
    switch (alertMode) {
    case kJudgePrompt:
        if (index == 1 && !busy && mainController())
            mainController()->jumpToJudging();
        else if (index == 0)
            dontBugAboutJudgingTimer = now() + kPromptPause;
        break;
    case kPerformancePrompt:
        if (index == 1 && !busy && mainController())
            mainController()->jumpToObserving();
        else if (index == 0)
            dontBugAboutPerformanceTimer = now() + kPromptPause;
        break;
    case kObservePrompt:
        PSLController::getInstance().globe.simulateHitCancel();
        break;
    default:
        // Alerts not raised by showPrompt go to the base class, which chooses by alertState. The
        // reset must therefore come afterwards.
        TQAppDelegate::clickedButtonAtIndex(alert, index);
        break;
    }
    resetPrompt();
}

// A cancel without a button sets no pause, so the same question may come again at the next
// request.
void PSLAppDelegate::alertViewCancel(UIAlertView*) { resetPrompt(); }

// Clears both request flags, whichever prompt was up, so that the state is the same after an
// answer, a cancel or a dismissal.
void PSLAppDelegate::resetPrompt()
{
    currentAlertView = nullptr;
    m_prompt.reset();
    m_alertJudgeActive = false;
    m_alertPerformerActive = false;
    alertState = kAlertNone;
    alertMode = kNoPrompt;
}

// Dismissing from code tells the alert's delegate only that it went, so the
// states are put back here: later alerts must not be held back.
void PSLAppDelegate::killPopups()
{
    if (!(m_alertJudgeActive || m_alertPerformerActive) || !currentAlertView)
        return;
    // A request flag can be set while a different alert is showing, for example a judge request
    // held back by the observe error. Such an alert must stay, so the mode is checked as well.
    if (alertMode != kJudgePrompt && alertMode != kPerformancePrompt)
        return;
    // A second owner keeps the alert alive through the dismissal, whatever happens to m_prompt
    // meanwhile.
    std::shared_ptr<UIAlertView> prompt = m_prompt;
    // Detached first, so that button index 0 below is not taken for the user's "no" and starts no
    // pause.
    prompt->delegate = nullptr;
    prompt->dismissWithClickedButtonIndex(0, false);
    resetPrompt();
}

double PSLAppDelegate::badgeWidth(int number) { return PSLServerEventBadge::widthForNumber(number); }

void PSLAppDelegate::showServerStartupEvent(int count)
{
    // With no cached account the call changes nothing: the number and a badge already shown stay
    // as they were.
    if (!PSLAccountManager::defaultInstance().hasCachedAccountCredentials())
        return;
    serverEventNr = count;
    // The old badge must leave its view before serverEventImageView is pointed at the new one, or
    // nothing here could take it down later.
    hideServerEvent();
    auto badge = std::make_shared<PSLServerEventBadge>(count);
    badge->setFrame(CGRectMake(292, 418, 128, 64));
    serverEventImageView = badge;
    // Without a main controller or home view the badge is kept but not placed. The inbox is
    // switched on even if the home view does not exist yet.
    if (PSLMainUIController* ui = mainController()) {
        if (UIView* home = ui->homeView()) {
            home->addSubview(badge);
            home->bringSubviewToFront(badge.get());
        }
        ui->setShowAlertInbox(true);
    }
}

void PSLAppDelegate::hideServerEvent()
{
    if (serverEventImageView)
        serverEventImageView->removeFromSuperview();
}
