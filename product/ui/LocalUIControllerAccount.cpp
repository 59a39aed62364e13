// The main controller's account: start-up sign-in and list downloads,
// registration, sign-in, password and the alert settings.
#include "LocalUIController.h"

#include "LocalUIPlayAlerts.h"
#include "PSLDataManager.h"
#include "PSLPrefs.h"
#include "TQHttpRequest.h"
#include "TQHttpSettings.h"
#include "TQLog.h"

#include <algorithm>

namespace {

// Answers of the account manager are acted on this long after they arrive.
constexpr double kAnswerDelay = 1.0;
// The longest handle and password the account service takes, in characters.
constexpr std::size_t kMaxHandleLength = 30;
constexpr std::size_t kMaxPasswordLength = 256;
// Added to the view's resting y. Since y grows downwards, the negative value moves the
// registration form up.
constexpr CGFloat kPasswordFieldLift = -50;
constexpr double kPasswordFieldScroll = 0.25;

// The groups of the alert-settings view, by tag.
enum AlertSettingsGroup { kTwitterGroup = 1, kBothGroupsView = 2, kEmailGroup = 3, kSingleGroupView = 4 };

// Counts characters rather than bytes. In UTF-8 each continuation byte has the bit pattern
// 10xxxxxx, so bytes where c & 0xC0 equals 0x80 are skipped. An "é" takes two bytes and counts as
// one. The text must be valid UTF-8 for the count to be right.
std::size_t codePoints(const std::string& text)
{
    return std::size_t(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The characters the account service takes in a handle.
bool isHandleText(const std::string& text)
{
    // all_of is true for an empty range, so empty text passes. textFieldShouldChangeCharacters
    // needs that, because a deletion arrives there as an empty replacement.
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

std::string registrationFailure(int code, const std::string& handle)
{
    // Code 1 is also tested in _createAccountFailedWithError, which then opens the password field
    // this message asks the player to use. Keep the two in step.
    switch (code) {
    case 1:
        return "The username '" + handle +
               "' is already in use. If this is your username, please enter your password. Otherwise, please enter "
               "a different username.";
    case 2:
        return "The username you provided is not a valid username.";
    case 3:
        return "The username and password you provided are invalid.";
    default:
        return LocalUIPlayAlerts::contactSupport();
    }
}

// A password the account service would refuse for its length is said to be
// too long here, and never sent.
bool refusedAsTooLong(LocalUIController& controller, const std::string& password)
{
    // The limit is inclusive and counts characters: 256 pass and 257 are refused, however many
    // bytes they take. An empty password passes too.
    if (codePoints(password) <= kMaxPasswordLength)
        return false;
    controller.showOneButtonAlert("Password Too Long", "A password can have at most " +
                                                           std::to_string(kMaxPasswordLength) +
                                                           " characters. Please enter a shorter one.");
    // Both submit methods return on true before they touch the serial, the cancel flag or the
    // screens, so a refusal leaves the form as it was.
    return true;
}

// Changes only the vertical origin; x and size are read from the current frame and written back.
// The frame has to be set between beginAnimations and commitAnimations to be animated.
void moveViewTo(UIView& view, CGFloat y, const char* animation)
{
    UIView::beginAnimations(animation);
    UIView::setAnimationDuration(kPasswordFieldScroll);
    UIView::setAnimationCurve(UIViewAnimationCurve::EaseInOut);
    CGRect frame = view.frame();
    frame.origin.y = y;
    view.setFrame(frame);
    UIView::commitAnimations();
}

} // namespace

void LocalUIController::showOneButtonAlert(const std::string& title, const std::string& message,
                                           UIAlertViewDelegate* delegate)
{
    // A delegate passed here is told when the alert is dismissed. createAccountSucceeded uses that
    // to go on only after the player has read the message.
    ctx.appDelegate.showAlert(std::make_shared<UIAlertView>(title, message, delegate, "OK"));
}

// Start-up -----------------------------------------------------------------

void LocalUIController::postRuru()
{
    // Set before either request so that its answer finds this controller. While no account flow is
    // pending, signInWanted keeps a login answer from moving any screen.
    ctx.accountManager.setDelegate(this);
    if (ctx.accountManager.hasCachedAccountCredentials())
        ctx.accountManager.loginInBackground();
    else
        ctx.accountManager.checkHandleForDevice();
    PSLDataManager& data = ctx.dataManager;
    data.downloadTopRatedSongsListForDelegate(nullptr, true);
    data.downloadNewSongsListForDelegate(nullptr, true);
    data.downloadMySongsListForDelegate(nullptr, true);
    data.downloadTopRatedPerformancesListForDelegate(nullptr, true);
    data.downloadNewPerformancesListForDelegate(nullptr, true);
    data.downloadWorldRankingsJudgesListForDelegate(nullptr, true);
    data.downloadWorldRankingsPerformersListForDelegate(nullptr, true);
    data.downloadWorldRankingsPerformancesListForDelegate(nullptr, true);
    data.downloadWorldRankingsDebaclesListForDelegate(nullptr, true);
}

// Which flow needs the account -----------------------------------------------

void LocalUIController::startAccountFlow(AccountFlow flow)
{
    // Starting a flow replaces the one before it, so at most one of the three flags is set. They
    // outlive the sign-in and registration screens and tell continueToJudgeOrPerform where the
    // player was heading.
    registerForJudge = flow == AccountFlow::judge;
    registerForPerform = flow == AccountFlow::perform;
    registerForSettings = flow == AccountFlow::settings;
    if (ctx.accountManager.hasCachedAccountCredentials()) {
        // A login may already be running, for example the one from postRuru. No second one is
        // started then; the signing-in screen simply waits for the answer on its way.
        if (!ctx.accountManager.loggingIn()) {
            ctx.accountManager.setDelegate(this);
            ctx.accountManager.loginInBackground();
        }
        // A cancel from an earlier attempt would otherwise make signInWanted discard this
        // attempt's answer.
        cancelledSignin = false;
        // Drops any step still waiting from an earlier operation, which would otherwise pop or
        // push screens in the middle of this one.
        ++accountAnswerSerial;
        nav->pushViewController(screens.signingInScreen, true);
        return;
    }
    // The checkbox is loaded from the stored preference for the settings flow alone; the judge and
    // perform flows leave it as it stands.
    if (flow == AccountFlow::settings)
        registerAutoTweetCheckbox->setChecked(ctx.prefs.autoTweet != 0);
    enterRegistration();
}

void LocalUIController::accountSettings(UIControl*)
{
    // No flow flag is needed when already signed in. _loginSucceeded also comes through here to
    // show the signed-in screen once the settings flow has its login.
    if (ctx.accountManager.loggedIn()) {
        handleLabel->text = ctx.accountManager.handle().value_or("");
        nav->pushViewController(screens.loggedInAccountSettings, true);
        return;
    }
    startAccountFlow(AccountFlow::settings);
}

void LocalUIController::accountSettingsShortcut(UIControl* sender)
{
    // Popped without animation so that the player sees one transition, from the current screen to
    // the account screen that replaces it.
    nav->popViewController(false);
    accountSettings(sender);
}

void LocalUIController::alertSettings(UIControl*)
{
    ctx.outlets.trackFeature("click_alertsettings");
    // Cached credentials are enough here; the login itself need not have finished. Both groups are
    // shown, unlike after registration, where only the Twitter group is.
    if (ctx.accountManager.hasCachedAccountCredentials()) {
        configureAlertSettingsWithTwitter(true, true);
        nav->pushViewController(screens.alertSettings, true);
    } else {
        nav->pushViewController(screens.alertSettingsNoAccount, true);
    }
}

void LocalUIController::continueToJudgeOrPerform()
{
    // After registration the alert settings may have been put in between. They are taken off first
    // so that the next screen is pushed on the one beneath them.
    if (nav->topViewController() == screens.alertSettings.get())
        nav->popViewController(false);
    // With only the settings flag set neither branch runs, and the flow just ends when the flags
    // are cleared.
    if (registerForJudge) {
        enterArenaInteraction();
    } else if (registerForPerform) {
        nav->pushViewController(screens.performSubmitProgress, true);
        ctx.outlets.uploadPerformance(this);
    }
    // Ends the flow. With all three flags false, signInWanted turns away a login answer that comes
    // later.
    registerForJudge = registerForPerform = registerForSettings = false;
}

void LocalUIController::scheduleAccountStep(std::function<void()> step)
{
    // A cancel or a newer operation between the answer and its step changes
    // the serial, and the step is dropped; so it is when the controller is gone.
    const unsigned serial = accountAnswerSerial;
    // The step captures this, so the guard must be checked before any member is read. The && below
    // does that: once the controller is destroyed the lock fails and accountAnswerSerial is not
    // touched. With a live controller, a step scheduled at serial 4 is dropped if a cancel has
    // made it 5.
    std::weak_ptr<bool> alive = accountAnswerGuard;
    RunLoop::main().afterDelay(kAnswerDelay, [this, serial, alive, step = std::move(step)] {
        if (alive.lock() && serial == accountAnswerSerial)
            step();
    });
}

// Signing in ---------------------------------------------------------------

bool LocalUIController::signInWanted() const
{
    // Needs both a pending flow and no cancel. A start-up login that no flow is waiting for
    // therefore changes nothing on screen.
    return !cancelledSignin && (registerForJudge || registerForPerform || registerForSettings);
}

void LocalUIController::loginSucceeded()
{
    if (signInWanted())
        scheduleAccountStep([this] { _loginSucceeded(); });
}

void LocalUIController::loginFailed()
{
    if (signInWanted())
        scheduleAccountStep([this] { _loginFailed(); });
}

void LocalUIController::_loginSucceeded()
{
    // Checked again because the player can cancel during the delay between the answer and this
    // step.
    if (cancelledSignin)
        return;
    // Takes off the signing-in screen without animation, since the settings and judge or perform
    // branches go on to push a screen of their own.
    nav->popViewController(false);
    if (registerForSettings) {
        // The flags are cleared here because accountSettings leaves them alone; the other branch
        // has them cleared by continueToJudgeOrPerform.
        accountSettings(nullptr);
        registerForJudge = registerForPerform = registerForSettings = false;
    } else {
        continueToJudgeOrPerform();
    }
}

void LocalUIController::_loginFailed()
{
    if (cancelledSignin)
        return;
    // The registration form takes the place of the signing-in screen. The flow flags stay set, so
    // registering successfully still leads to what the player first asked for.
    nav->popViewController(false);
    enterRegistration();
}

void LocalUIController::signInCancel(UIControl*)
{
    // The flag turns away answers still to come, and the new serial drops a step already
    // scheduled. Both are set before the operation is cancelled, so an answer delivered during
    // that call is ignored as well.
    cancelledSignin = true;
    ++accountAnswerSerial;
    ctx.accountManager.cancelCurrentOperation();
    nav->popViewController(true);
}

// Registration -------------------------------------------------------------

void LocalUIController::enterRegistration()
{
    // Puts the form back to its plain state, undoing the password prompt that a handle in use
    // brings up. The password is emptied because registerSubmit sends the field's text even while
    // the field is hidden. The username is kept.
    registerStandardPromptLabel->setHidden(false);
    registerPasswordPromptLabel->setHidden(true);
    registerPasswordView->setHidden(true);
    registerPasswordField->setText("");
    nav->pushViewController(screens.registerScreen, true);
}

void LocalUIController::autoTweet(UIControl*)
{
    // Stored at once, without waiting for the form to be submitted. _createAccountSucceeded reads
    // it to decide whether to ask for a Twitter account.
    ctx.prefs.autoTweet = registerAutoTweetCheckbox->checked() ? 1 : 0;
}

void LocalUIController::deviceAttachedToHandle(const std::string& handle)
{
    TQLog::sharedTQLog().log("found handle '%s' for this device", handle.c_str());
    // A found handle is only a suggestion: it goes into an empty field that is not being edited,
    // so it cannot overwrite what the player types.
    if (registerUsernameTextField->text().empty() && !registerUsernameTextField->isEditing()) {
        registerUsernameTextField->setText(handle);
        linkedHandleMessageView->setHidden(false);
    }
}

void LocalUIController::countryPickerPickedCountry(PSLCountryPicker*, const std::string& country, const std::string&)
{
    // This is how the country field gets its text by hand of the player, as
    // textFieldShouldBeginEditing opens the picker instead of letting the field be edited.
    registerCountryTextField->setText(country);
    nav->popViewController(true);
}

void LocalUIController::registerSubmit(UIControl*)
{
    if (refusedAsTooLong(*this, registerPasswordField->text()))
        return;
    // Clears an earlier cancel, which would otherwise silence both the success and the failure of
    // this attempt.
    cancelledRegister = false;
    ++accountAnswerSerial;
    nav->pushViewController(screens.registerProgress, true);
    ctx.accountManager.setDelegate(this);
    // The country goes out as the picker's code, not as the name shown in the field. The password
    // is sent even when its field is hidden, in which case enterRegistration has left it empty.
    ctx.accountManager.createAccountWithHandle(registerUsernameTextField->text(),
                                               screens.countryPicker->selectedCountryCode(),
                                               registerPasswordField->text());
}

void LocalUIController::registerCancel(UIControl*)
{
    // Serves the progress screen for both registration and setting a password, since the two share
    // this flag. As in signInCancel, flag and serial change before the operation is cancelled.
    cancelledRegister = true;
    ++accountAnswerSerial;
    ctx.accountManager.cancelCurrentOperation();
    nav->popViewController(true);
}

void LocalUIController::createAccountFailedWithError(int error)
{
    // Only a cancel silences the answer; no flow flag is consulted, unlike for a login.
    if (cancelledRegister)
        return;
    scheduleAccountStep([this, error] { _createAccountFailedWithError(error); });
}

void LocalUIController::_createAccountFailedWithError(int error)
{
    if (cancelledRegister)
        return;
    showOneButtonAlert("Registration Failed", registrationFailure(error, registerUsernameTextField->text()));
    if (error == 1) {
        // The handle may be the player's own: its password signs in to it.
        registerStandardPromptLabel->setHidden(true);
        linkedHandleMessageView->setHidden(true);
        registerPasswordPromptLabel->setHidden(false);
        registerPasswordView->setHidden(false);
    }
    // Takes off the progress screen and returns to the form, which still holds the typed handle
    // for another try.
    nav->popViewController(true);
}

void LocalUIController::createAccountSucceeded()
{
    if (cancelledRegister)
        return;
    // No delayed step is used here. The progress screen stays beneath the alert, and the flow goes
    // on when dismissing it calls didDismissWithButtonIndex.
    showOneButtonAlert("Registration Succeeded",
                       "Registration for user '" + ctx.accountManager.handle().value_or("") + "' was successful",
                       this);
}

void LocalUIController::didDismissWithButtonIndex(UIAlertView* alert, int)
{
    // Zero is the tag a view has unless one is set, so the success alert matches without being
    // marked. Another alert given this controller as delegate needs a different tag, or dismissing
    // it would run the end of registration.
    if (alert && alert->tag == 0)
        _createAccountSucceeded();
}

void LocalUIController::_createAccountSucceeded()
{
    if (cancelledRegister)
        return;
    nav->popViewController(false); // the progress screen
    const bool twitterAccountKnown = ctx.prefs.twiterAccount && !ctx.prefs.twiterAccount->empty();
    // Tweeting was asked for but no account is stored, unset and empty counting alike. The form is
    // popped too and the alert settings appear with the Twitter group alone. The flow flags stay
    // set until twitterContinueButtonPressed resumes the flow.
    if (ctx.prefs.autoTweet && !twitterAccountKnown) {
        nav->popViewController(false);
        configureAlertSettingsWithTwitter(true, false);
        nav->pushViewController(screens.alertSettings, true);
    } else if (registerForSettings) {
        // The settings flow has nothing further to open, so it ends on the screen the form was
        // opened from.
        nav->popViewController(true);
        registerForJudge = registerForPerform = registerForSettings = false;
    } else {
        nav->popViewController(false);
        continueToJudgeOrPerform();
    }
}

void LocalUIController::twitterContinueButtonPressed(UIControl*)
{
    // Resumes the flow that _createAccountSucceeded held back; the call also pops the alert
    // settings.
    continueToJudgeOrPerform();
}

// Password -----------------------------------------------------------------

void LocalUIController::createPassword(UIControl*)
{
    nav->pushViewController(screens.createPassword, true);
}

void LocalUIController::createPasswordSubmit(UIControl*)
{
    if (refusedAsTooLong(*this, createPasswordTextField->text()))
        return;
    // Setting a password borrows the registration's cancel flag and progress screen, so a
    // registration cancelled earlier must not silence this answer.
    cancelledRegister = false;
    ++accountAnswerSerial;
    ctx.accountManager.setDelegate(this);
    ctx.accountManager.setAccountPassword(createPasswordTextField->text());
    nav->pushViewController(screens.registerProgress, true);
}

void LocalUIController::setPasswordSucceeded()
{
    if (!cancelledRegister)
        scheduleAccountStep([this] { _setPasswordSucceeded(); });
}

void LocalUIController::setPasswordFailed()
{
    if (!cancelledRegister)
        scheduleAccountStep([this] { _setPasswordFailed(); });
}

void LocalUIController::_setPasswordSucceeded()
{
    // Removes the progress and password screens in one move.
    if (!cancelledRegister)
        nav->popToViewController(screens.loggedInAccountSettings.get(), true);
}

void LocalUIController::_setPasswordFailed()
{
    // Only the progress screen goes, leaving the password form ready for another try.
    if (!cancelledRegister)
        nav->popToViewController(screens.createPassword.get(), true);
}

// Alert settings -----------------------------------------------------------

void LocalUIController::configureAlertSettingsWithTwitter(bool twitter, bool email)
{
    // Kept for the text field methods, which scroll the alert settings only when both groups are
    // showing.
    asShowTwitter = twitter;
    asShowEmail = email;
    asTwiterAccount->setText(ctx.prefs.twiterAccount.value_or(""));
    asTwiterPassword->setText(ctx.prefs.twiterPassword().value_or(""));
    asEmailaddress->setText(ctx.prefs.userEmail.value_or(""));
    asTwitterSwitch->setOn(ctx.prefs.autoTweet != 0);
    asEmailMeSwitch->setOn(ctx.prefs.autoMail != 0);
    layOutAlertSettingsGroups(twitter, email);
}

void LocalUIController::layOutAlertSettingsGroups(bool twitter, bool email)
{
    UIView& root = *screens.alertSettings->view();
    UIView* twitterGroup = root.viewWithTag(kTwitterGroup);
    UIView* emailGroup = root.viewWithTag(kEmailGroup);
    twitterGroup->setHidden(!twitter);
    // The views tagged 2 and 4 are opposites: the first shows when both groups do, the second in
    // every other case.
    root.viewWithTag(kBothGroupsView)->setHidden(!(twitter && email));
    emailGroup->setHidden(!email);
    root.viewWithTag(kSingleGroupView)->setHidden(twitter && email);
    CGRect frame = emailGroup->frame();
    // The conditional covers the whole subtraction. With both groups showing and a Twitter group
    // 200 points high, the e-mail group goes to y 179; otherwise it goes to 44.
    frame.origin.y = twitter && email ? twitterGroup->frame().size.height - 21 : 44;
    emailGroup->setFrame(frame);
}

bool LocalUIController::isAlertSettingsField(const UITextField* field) const
{
    return field == asTwiterAccount.get() || field == asTwiterPassword.get() || field == asEmailaddress.get();
}

void LocalUIController::accountSettingChanged(UIControl*)
{
    // The preferences are written before the upload, so the local settings hold whatever becomes
    // of the request.
    ctx.prefs.userEmail = asEmailaddress->text();
    ctx.prefs.autoTweet = asTwitterSwitch->isOn() ? 1 : 0;
    ctx.prefs.autoMail = asEmailMeSwitch->isOn() ? 1 : 0;
    // Address and both switches go out together, the switches as "0" or "1", even when only one of
    // them changed.
    TQRequestDict settings = {{"device", tqHttpSettings().deviceIdentifier},
                              {"email", asEmailaddress->text()},
                              {"autotweet", std::to_string(ctx.prefs.autoTweet)},
                              {"automail", std::to_string(ctx.prefs.autoMail)}};
    // The address is free text: hashed as typed, sent escaped.
    uploadToAppUrlInBackground(std::move(settings), "alertsettings", {}, {{"email", HTTP_UNFRIENDLY_CHARACTERS}});
}

// Text fields --------------------------------------------------------------

bool LocalUIController::textFieldShouldBeginEditing(UITextField* field)
{
    // Returning false keeps the keyboard away from this field. The username field gives up its own
    // so that it does not stay up over the picker.
    if (field == registerCountryTextField.get()) {
        nav->pushViewController(screens.countryPicker, true);
        registerUsernameTextField->resignFirstResponder();
        return false;
    }
    if (field == registerPasswordField.get()) {
        // The lift counts from where the view rests, under the navigation bar.
        UIView& view = *screens.registerScreen->view();
        // The rest position is taken once per edit. If editing began again while the form was
        // lifted, a fresh reading would lift it twice: from 44 to -6, then to -56.
        if (!registerViewRest)
            registerViewRest = view.frame().origin.y;
        moveViewTo(view, *registerViewRest + kPasswordFieldLift, "scroll up to password field");
    }
    if (asShowTwitter && asShowEmail && isAlertSettingsField(field)) {
        // The content must be taller than the view before it can scroll clear of the keyboard.
        // textFieldShouldReturn puts the size back.
        alertSettingsScroll->setContentSize({320, 680});
        if (field == asEmailaddress.get())
            alertSettingsScroll->setContentOffset({0, 200}, true);
    }
    return true;
}

bool LocalUIController::textFieldShouldChangeCharacters(UITextField* field, NSRange, const std::string& replacement)
{
    // Other fields accept any typing; password length is checked on submission instead.
    if (field != registerUsernameTextField.get())
        return true;
    // A deletion passes even in a full field, as its empty replacement adds nothing: 30 + 0 is
    // within 30.
    return isHandleText(replacement) && codePoints(field->text()) + codePoints(replacement) <= kMaxHandleLength;
}

bool LocalUIController::textFieldShouldEndEditing(UITextField*)
{
    return true;
}

bool LocalUIController::textFieldShouldReturn(UITextField* field)
{
    if (asShowTwitter && asShowEmail && isAlertSettingsField(field)) {
        alertSettingsScroll->setContentOffset({0, 0}, true);
        alertSettingsScroll->setContentSize({320, 480});
    }
    // Giving up the keyboard ends the edit and runs textFieldDidEndEditing, so the address is
    // stored and uploaded before the screen is popped below.
    field->resignFirstResponder();
    // Set by cancelJudgingWithAlert when it asks for an address. Clearing it keeps a later return
    // in the same field from popping a screen.
    if (askingEmailAfterPerform && field == asEmailaddress.get()) {
        nav->popViewController(true);
        askingEmailAfterPerform = false;
    }
    return false;
}

void LocalUIController::textFieldDidEndEditing(UITextField* field)
{
    if (field == registerPasswordField.get()) {
        UIView& view = *screens.registerScreen->view();
        // Without a stored rest position the view is moved to where it already is. The reset lets
        // the next edit read the position afresh.
        moveViewTo(view, registerViewRest.value_or(view.frame().origin.y), "scroll down from password field");
        registerViewRest.reset();
    } else if (field == asTwiterAccount.get() || field == asTwiterPassword.get()) {
        // Leaving either field stores and uploads both, so account and password go together.
        ctx.prefs.twiterAccount = asTwiterAccount->text();
        ctx.prefs.setTwiterPassword(asTwiterPassword->text());
        ctx.prefs.uploadTwitterInfo();
    } else if (field == asEmailaddress.get()) {
        accountSettingChanged(nullptr);
    }
}
