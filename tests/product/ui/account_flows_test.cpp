// The account flows of the main controller against the game's server:
// signing in with cached credentials on the way to judging, registration
// with each failure and its success (through the Twitter settings, or back
// to where the settings flow started), the handle field's limits, the
// alert-settings groups and their upload, and answers that come after a
// cancel.
#include <gtest/gtest.h>

#include "account_flows_fixture.h"

namespace {

using AccountFlows = AccountFlowTest;

// The network is checked before anything else changes: the click is tracked and the alert raised,
// but no request is remembered and no screen is pushed.
TEST_F(AccountFlows, JudgeWithoutNetworkAlertsAndLeavesNothingPending)
{
    openArena();
    outlets.reachable = false;
    controller.judge(nullptr);
    EXPECT_TRUE(logged("track click_ar_judge"));
    EXPECT_TRUE(logged("alertNetworkRequired"));
    EXPECT_FALSE(modeController.judgeRequested);
    settle();
    EXPECT_EQ(top(), controller.screens.arena.get());
    EXPECT_FALSE(controller.inJudging);
}

TEST_F(AccountFlows, JudgeWhenSignedInEntersTheJudgeScreenInLandscape)
{
    // The account has to exist on the server before login, which takes its handle from the
    // preferences and returns 0 on success. With the player already signed in, judge skips the
    // signing-in screen and needs no remembered request.
    prefs.tarvoUserHandle = "amy";
    ASSERT_EQ(PSLHttpClient::createAccountWithHandle("amy", "SE", ""), 0);
    ASSERT_EQ(accounts.login(), 0);
    openArena();
    controller.judge(nullptr);
    EXPECT_TRUE(logged("killPopups"));
    EXPECT_FALSE(modeController.judgeRequested);
    EXPECT_TRUE(controller.inJudging);
    EXPECT_EQ(top(), controller.screens.arenaInteraction.get());
    EXPECT_EQ(UIApplication::sharedApplication().statusBarOrientation, UIInterfaceOrientationLandscapeRight);
    // Entering the judge screen already counts one bailed performance, before anything has been
    // judged.
    EXPECT_EQ(data.getMainUserStats()->performancesBailed, 1u);
    EXPECT_EQ(controller.fakeNavBar->transform().b, 1.0); // turned a quarter for landscape
}

// Only the handle is stored here and no login has been made, so judge remembers the request, shows
// the signing-in screen and goes on when the answer arrives.
TEST_F(AccountFlows, CachedCredentialsSignInAndEnterTheJudgeScreenOneSecondAfterTheAnswer)
{
    ASSERT_EQ(PSLHttpClient::createAccountWithHandle("amy", "SE", ""), 0);
    prefs.tarvoUserHandle = "amy";
    openArena();
    controller.judge(nullptr);
    EXPECT_TRUE(modeController.judgeRequested);
    EXPECT_TRUE(controller.registerForJudge);
    EXPECT_EQ(top(), controller.screens.signingInScreen.get());
    // Delivering the answer does not move the manual clock, so the one-second step is measured
    // from this point: nothing after 0.99 s, the judge screen after 1.01 s.
    deliverAnswers();
    EXPECT_TRUE(accounts.loggedIn());
    loop.runFor(0.99);
    EXPECT_EQ(top(), controller.screens.signingInScreen.get());
    loop.runFor(0.02);
    EXPECT_EQ(top(), controller.screens.arenaInteraction.get());
    // The signing-in screen is gone from the stack, so going back from the judge screen leads to
    // the Arena menu.
    EXPECT_EQ(stack(), (std::vector<UIViewController*>{controller.screens.home.get(), controller.screens.arena.get(),
                                                       controller.screens.arenaInteraction.get()}));
    EXPECT_FALSE(modeController.judgeRequested);
    EXPECT_FALSE(controller.registerForJudge);
    EXPECT_TRUE(appDelegate.alerts.empty());
}

// The same sign-in as for judging, but the flag set by accountSettings decides which screen
// follows. When the flow ends all three flow flags must be clear, or a later answer would be taken
// for this flow's.
TEST_F(AccountFlows, SettingsWithCachedCredentialsSignInThenShowTheAccount)
{
    ASSERT_EQ(PSLHttpClient::createAccountWithHandle("amy", "SE", ""), 0);
    prefs.tarvoUserHandle = "amy";
    openArena();
    controller.accountSettings(nullptr);
    EXPECT_TRUE(controller.registerForSettings);
    EXPECT_EQ(top(), controller.screens.signingInScreen.get());
    deliverAnswers();
    loop.runFor(1.01);
    settle();
    EXPECT_EQ(stack(), (std::vector<UIViewController*>{controller.screens.home.get(), controller.screens.arena.get(),
                                                       controller.screens.loggedInAccountSettings.get()}));
    EXPECT_EQ(controller.handleLabel->text, "amy");
    EXPECT_FALSE(controller.registerForSettings || controller.registerForJudge || controller.registerForPerform);
}

// The start-up sign-in and handle check open nothing: only a flow's own
// sign-in is acted on. A device with a handle on the server gets it filled in.
TEST_F(AccountFlows, StartUpSignsInSilentlyOrFillsInTheDevicesHandle)
{
    tqHttpSettings().deviceIdentifier = "DEV1";
    // The account is made under DEV1 while the preferences hold no handle, so start-up can only
    // find it by the device and offers it in the registration form.
    ASSERT_EQ(PSLHttpClient::createAccountWithHandle("amy", "SE", ""), 0);
    controller.postRuru();
    deliverAnswers();
    // Twice the one-second delay of a flow's step, so a step scheduled by mistake would have run
    // by now.
    loop.runFor(2.0);
    EXPECT_EQ(top(), controller.screens.home.get());
    EXPECT_EQ(controller.registerUsernameTextField->text(), "amy");
    EXPECT_FALSE(controller.linkedHandleMessageView->isHidden());

    // With a stored handle the second start-up signs in instead, and still leaves the home screen
    // on top.
    prefs.tarvoUserHandle = "amy";
    controller.postRuru();
    deliverAnswers();
    loop.runFor(2.0);
    EXPECT_TRUE(accounts.loggedIn());
    EXPECT_EQ(top(), controller.screens.home.get());
    EXPECT_TRUE(appDelegate.alerts.empty());
}

// Calls the failure callback directly for each code, so the server is not needed to provoke them.
// Codes 4 and 5 share the support text, whose address comes from the application hooks.
TEST_F(AccountFlows, EachRegistrationFailureHasItsMessageAndReturnsToTheForm)
{
    const std::string support =
        "Please make sure you have network access, and contact Tarvo Support (help@tarvo.test) if this issue persists.";
    const struct {
        int code;
        std::string message;
    } cases[] = {
        {1, "The username 'amy' is already in use. If this is your username, please enter your password. Otherwise, "
            "please enter a different username."},
        {2, "The username you provided is not a valid username."},
        {3, "The username and password you provided are invalid."},
        {4, support},
        {5, support},
    };
    for (const auto& c : cases) {
        controller.enterRegistration();
        // Shown beforehand so that the code 1 case can be seen to hide it, and the others to leave
        // it.
        controller.linkedHandleMessageView->setHidden(false);
        controller.registerUsernameTextField->setText("amy");
        // Puts up the progress screen as a real submission would, since the failure has to lead
        // back from it to the form.
        controller.nav->pushViewController(controller.screens.registerProgress, true);
        settle();
        appDelegate.alerts.clear();
        controller.createAccountFailedWithError(c.code);
        // The alert waits one second after the failure: none at 0.99 s, exactly one at 1.01 s.
        loop.runFor(0.99);
        EXPECT_TRUE(appDelegate.alerts.empty()) << c.code;
        loop.runFor(0.02);
        ASSERT_EQ(appDelegate.alerts.size(), 1u) << c.code;
        EXPECT_EQ(appDelegate.alerts[0]->title(), "Registration Failed");
        EXPECT_EQ(appDelegate.alerts[0]->message(), c.message) << c.code;
        EXPECT_EQ(appDelegate.alerts[0]->buttonTitleAtIndex(0), "OK");
        settle();
        EXPECT_EQ(top(), controller.screens.registerScreen.get()) << c.code;
        // Only a taken handle brings up the password field and its prompt, in place of the
        // standard prompt and the linked handle message.
        const bool taken = c.code == 1;
        EXPECT_EQ(controller.registerPasswordView->isHidden(), !taken) << c.code;
        EXPECT_EQ(controller.registerPasswordPromptLabel->isHidden(), !taken) << c.code;
        EXPECT_EQ(controller.registerStandardPromptLabel->isHidden(), taken) << c.code;
        EXPECT_EQ(controller.linkedHandleMessageView->isHidden(), taken) << c.code;
        EXPECT_EQ(controller.registerUsernameTextField->text(), "amy") << "the form stays filled";
        // Back to the home screen, so that each case starts from the same stack.
        controller.nav->popToRootViewController(false);
        settle();
    }
}

// A taken handle from the server switches the form to its password; the
// right password then signs this device into it.
TEST_F(AccountFlows, ATakenHandleAsksForItsPasswordWhichThenRegisters)
{
    // The account belongs to another device, so DEV1 gets the taken-handle answer. No handle is
    // stored locally, which is why judge opens the registration form and not a sign-in.
    accountElsewhere("amy", "s3cret");
    openArena();
    controller.judge(nullptr);
    settle();
    ASSERT_EQ(top(), controller.screens.registerScreen.get());
    controller.registerUsernameTextField->setText("amy");
    controller.registerSubmit(nullptr);
    EXPECT_EQ(top(), controller.screens.registerProgress.get());
    deliverAnswers();
    loop.runFor(1.01);
    ASSERT_EQ(appDelegate.alerts.size(), 1u);
    EXPECT_EQ(appDelegate.alerts[0]->title(), "Registration Failed");
    settle();
    EXPECT_EQ(top(), controller.screens.registerScreen.get());
    EXPECT_FALSE(controller.registerPasswordView->isHidden());

    controller.registerPasswordField->setText("s3cret");
    controller.registerSubmit(nullptr);
    deliverAnswers();
    // The success alert comes with the answer itself; unlike a failure it does not wait for the
    // clock to move.
    ASSERT_EQ(appDelegate.alerts.size(), 2u);
    EXPECT_EQ(appDelegate.alerts[1]->title(), "Registration Succeeded");
    EXPECT_EQ(appDelegate.alerts[1]->message(), "Registration for user 'amy' was successful");
    // The judge request survived both submissions, so dismissing the success alert resumes it and
    // opens the judge screen.
    controller.didDismissWithButtonIndex(appDelegate.alerts[1].get(), 0);
    settle();
    EXPECT_EQ(top(), controller.screens.arenaInteraction.get());
    EXPECT_EQ(prefs.tarvoUserHandle, "amy");
}

TEST_F(AccountFlows, RegistrationWithAutoTweetAndNoTwitterAccountGoesThroughTheTwitterSettings)
{
    // Tweeting is switched on but no Twitter account is stored; together these put the Twitter
    // settings between the registration and the judge screen.
    prefs.autoTweet = 1;
    openArena();
    controller.judge(nullptr);
    settle();
    ASSERT_EQ(top(), controller.screens.registerScreen.get());
    EXPECT_TRUE(controller.registerStandardPromptLabel->isHidden() == false);
    controller.registerUsernameTextField->setText("newbie");
    controller.registerSubmit(nullptr);
    deliverAnswers();
    ASSERT_EQ(appDelegate.alerts.size(), 1u);
    EXPECT_EQ(appDelegate.alerts[0]->message(), "Registration for user 'newbie' was successful");
    // The alert reports back to the controller, so calling its dismissal method by hand follows
    // the same path as a tap.
    EXPECT_EQ(appDelegate.alerts[0]->delegate, &controller);
    controller.didDismissWithButtonIndex(appDelegate.alerts[0].get(), 0);
    settle();
    // The form and the progress screen have left the stack, and judging has not begun: it waits
    // for the continue button.
    EXPECT_EQ(stack(), (std::vector<UIViewController*>{controller.screens.home.get(), controller.screens.arena.get(),
                                                       controller.screens.alertSettings.get()}));
    EXPECT_TRUE(controller.asShowTwitter);
    EXPECT_FALSE(controller.asShowEmail);
    EXPECT_FALSE(controller.inJudging);

    // Continue takes up the judge request that the Twitter step interrupted.
    controller.twitterContinueButtonPressed(nullptr);
    settle();
    EXPECT_EQ(stack(), (std::vector<UIViewController*>{controller.screens.home.get(), controller.screens.arena.get(),
                                                       controller.screens.arenaInteraction.get()}));
    EXPECT_TRUE(controller.inJudging);
    EXPECT_EQ(server.rows("SELECT handle FROM users"), (std::vector<nlohmann::json>{{"newbie"}}));
}

TEST_F(AccountFlows, ARegistrationStartedFromTheSettingsReturnsWhereItStarted)
{
    prefs.autoTweet = 1;
    prefs.twiterAccount = "bird"; // so no Twitter step
    openArena();
    controller.accountSettings(nullptr);
    settle();
    ASSERT_EQ(top(), controller.screens.registerScreen.get());
    EXPECT_TRUE(controller.registerAutoTweetCheckbox->checked());
    EXPECT_TRUE(controller.registerForSettings);
    controller.registerUsernameTextField->setText("setter");
    controller.registerSubmit(nullptr);
    deliverAnswers();
    ASSERT_EQ(appDelegate.alerts.size(), 1u);
    controller.didDismissWithButtonIndex(appDelegate.alerts[0].get(), 0);
    settle();
    // The flow began at the Arena menu for the settings, so it ends there and not in the judge
    // screen.
    EXPECT_EQ(stack(), (std::vector<UIViewController*>{controller.screens.home.get(), controller.screens.arena.get()}));
    EXPECT_FALSE(controller.registerForSettings || controller.registerForJudge || controller.registerForPerform);
    EXPECT_FALSE(controller.inJudging);

    // Signed in now, the same button shows the account with its handle.
    controller.accountSettings(nullptr);
    // The flow flags were cleared, yet the login remains, so the account screen opens without
    // another sign-in.
    settle();
    EXPECT_EQ(top(), controller.screens.loggedInAccountSettings.get());
    EXPECT_EQ(controller.handleLabel->text, "setter");
}

TEST_F(AccountFlows, TheHandleFieldTakesOnlyLettersAndDigitsUpToThirty)
{
    controller.enterRegistration();
    settle();
    UITextField& field = *controller.registerUsernameTextField;
    ASSERT_TRUE(field.becomeFirstResponder());
    const std::string twentyNine(29, 'a');
    // The limit is approached exactly: 29 letters and the "Z" make 30, and the next digit is
    // refused.
    field.pasteText(twentyNine);
    field.insertText("Z");
    EXPECT_EQ(field.text(), twentyNine + "Z");
    field.insertText("9"); // the 31st
    EXPECT_EQ(field.text(), twentyNine + "Z");
    // Back to 29, so there is room for one more character and the single ones below are refused
    // for what they are, not for the length. In "ab c" the space spoils the whole insertion.
    field.deleteBackward();
    for (const char* refused : {" ", "!", "-", "_", ".", "@", "\xC3\xA9" /* é */, "ab c"}) {
        field.insertText(refused);
        EXPECT_EQ(field.text(), twentyNine) << refused;
    }
    field.setText("");
    field.pasteText(std::string(31, 'b'));
    EXPECT_EQ(field.text(), "") << "a paste beyond 30 is refused whole";
    field.pasteText("Ab3");
    // 3 + 28 = 31 is refused and leaves the text as it was, while 3 + 27 = 30 below just fits.
    field.pasteText(std::string(28, 'c'));
    EXPECT_EQ(field.text(), "Ab3");
    field.pasteText(std::string(27, 'c'));
    EXPECT_EQ(field.text(), "Ab3" + std::string(27, 'c'));
    // Other fields take anything.
    field.resignFirstResponder();
    controller.registerPasswordView->setHidden(false);
    ASSERT_TRUE(controller.registerPasswordField->becomeFirstResponder());
    controller.registerPasswordField->insertText("p w!");
    EXPECT_EQ(controller.registerPasswordField->text(), "p w!");
    controller.registerPasswordField->resignFirstResponder();
}

TEST_F(AccountFlows, TheCountryFieldOpensThePickerAndTakesItsChoice)
{
    controller.enterRegistration();
    settle();
    ASSERT_TRUE(controller.registerUsernameTextField->becomeFirstResponder());
    // The country field refuses the focus and opens the picker instead. The handle field must lose
    // its focus too, or it would stay in editing beneath the picker.
    EXPECT_FALSE(controller.registerCountryTextField->becomeFirstResponder());
    EXPECT_FALSE(controller.registerUsernameTextField->isFirstResponder());
    settle();
    EXPECT_EQ(top(), controller.screens.countryPicker.get());
    // The picker's callback is called directly; it takes the name for display and the country
    // code.
    controller.countryPickerPickedCountry(controller.screens.countryPicker.get(), "Sweden", "SE");
    settle();
    EXPECT_EQ(top(), controller.screens.registerScreen.get());
    EXPECT_EQ(controller.registerCountryTextField->text(), "Sweden");
}

TEST_F(AccountFlows, ThePasswordFieldLiftsTheFormWhileItIsEdited)
{
    controller.enterRegistration();
    settle();
    controller.registerPasswordView->setHidden(false);
    UIView& form = *controller.screens.registerScreen->view();
    // The resting position is measured, not assumed to be zero, so the test catches a form that is
    // put back at the top instead of where it was.
    const CGFloat rest = form.frame().origin.y; // under the navigation bar
    ASSERT_TRUE(controller.registerPasswordField->becomeFirstResponder());
    // The frame holds the final position at once, 50 points higher, while the animation is still
    // running.
    EXPECT_EQ(form.frame().origin.y, rest - 50);
    EXPECT_TRUE(form.isAnimating(loop.now()));
    loop.runFor(0.3);
    controller.registerPasswordField->resignFirstResponder();
    EXPECT_EQ(form.frame().origin.y, rest) << "the form goes back where it rests, not above it";
}

TEST_F(AccountFlows, AlertSettingsShowTheirGroupsForEachCase)
{
    UIView& root = *controller.screens.alertSettings->view();
    // The groups are found by their tags. One group is for Twitter, one for e-mail, and the other
    // two depend on whether both or just one of them is shown.
    UIView* twitter = root.viewWithTag(1);
    UIView* both = root.viewWithTag(2);
    UIView* email = root.viewWithTag(3);
    UIView* single = root.viewWithTag(4);
    ASSERT_TRUE(twitter && both && email && single);
    const struct {
        bool t, e;
        bool twitterShown, bothShown, emailShown, singleShown;
        CGFloat emailY;
    } cases[] = {
        {true, true, true, true, true, false, twitter->frame().size.height - 21},
        {true, false, true, false, false, true, 44},
        {false, true, false, false, true, true, 44},
    };
    // Taken before the first case, since only the vertical position may change between cases.
    const CGRect emailFrame = email->frame();
    for (const auto& c : cases) {
        controller.configureAlertSettingsWithTwitter(c.t, c.e);
        EXPECT_EQ(controller.asShowTwitter, c.t);
        EXPECT_EQ(controller.asShowEmail, c.e);
        EXPECT_EQ(!twitter->isHidden(), c.twitterShown) << c.t << c.e;
        EXPECT_EQ(!both->isHidden(), c.bothShown) << c.t << c.e;
        EXPECT_EQ(!email->isHidden(), c.emailShown) << c.t << c.e;
        EXPECT_EQ(!single->isHidden(), c.singleShown) << c.t << c.e;
        const CGRect frame = email->frame();
        EXPECT_EQ(frame.origin.y, c.emailY) << c.t << c.e;
        EXPECT_EQ(frame.origin.x, emailFrame.origin.x);
        EXPECT_EQ(frame.size.width, emailFrame.size.width);
        EXPECT_EQ(frame.size.height, emailFrame.size.height);
    }
}

TEST_F(AccountFlows, AlertSettingsTakeThePreferencesAndPostTheirFourKeys)
{
    // The account exists and its handle is stored, but there is no login: the stored handle alone
    // decides which alert settings screen opens, as the end of the test shows by removing it.
    ASSERT_EQ(PSLHttpClient::createAccountWithHandle("amy", "SE", ""), 0);
    prefs.tarvoUserHandle = "amy";
    prefs.userEmail = "old@example.com";
    prefs.autoTweet = 1;
    prefs.twiterAccount = "bird";
    openArena();
    controller.alertSettings(nullptr);
    settle();
    EXPECT_TRUE(logged("track click_alertsettings"));
    ASSERT_EQ(top(), controller.screens.alertSettings.get());
    EXPECT_EQ(controller.asEmailaddress->text(), "old@example.com");
    EXPECT_EQ(controller.asTwiterAccount->text(), "bird");
    EXPECT_TRUE(controller.asTwitterSwitch->isOn());
    EXPECT_FALSE(controller.asEmailMeSwitch->isOn());

    // Editing with both groups: a taller content, scrolled to the e-mail field.
    UIScrollView& scroll = *controller.alertSettingsScroll;
    ASSERT_TRUE(controller.asEmailaddress->becomeFirstResponder());
    EXPECT_EQ(scroll.contentSize().height, 680);
    EXPECT_EQ(scroll.contentOffset().y, 200);
    // The plus, ampersand and equals signs would split or alter a form body that is not escaped,
    // so finding the address unchanged on the server proves the encoding.
    controller.asEmailaddress->setText("a+b&c=d@example.com");
    controller.asEmailMeSwitch->setOn(true);
    controller.asTwitterSwitch->setOn(false);
    // Return does more than end the editing: it scrolls the content back, stores the fields and
    // switches in the preferences and posts them. The false only tells the text field not to
    // handle the key itself.
    EXPECT_FALSE(controller.textFieldShouldReturn(controller.asEmailaddress.get()));
    EXPECT_FALSE(controller.asEmailaddress->isFirstResponder());
    EXPECT_EQ(scroll.contentSize().height, 480);
    EXPECT_EQ(scroll.contentOffset().y, 0);
    EXPECT_EQ(top(), controller.screens.alertSettings.get()) << "only the e-mail request pops";
    EXPECT_EQ(prefs.userEmail, "a+b&c=d@example.com");
    EXPECT_EQ(prefs.autoMail, 1u);
    EXPECT_EQ(prefs.autoTweet, 0u);
    // The server takes the post only with exactly its four keys, signed.
    ASSERT_TRUE(wait_until([&] {
        // The post runs in the background, so the table is polled. It may still be empty, hence
        // the check before the first row is read; column 1 is the e-mail address.
        auto rows = server.rows("SELECT device, email, autotweet, automail FROM devices");
        return !rows.empty() && rows[0][1] == "a+b&c=d@example.com";
    }));
    EXPECT_EQ(server.rows("SELECT device, email, autotweet, automail FROM devices")[0],
              (nlohmann::json{"DEV1", "a+b&c=d@example.com", 0, 1}));

    // Without an account the other screen shows.
    prefs.tarvoUserHandle.reset();
    controller.alertSettings(nullptr);
    settle();
    EXPECT_EQ(top(), controller.screens.alertSettingsNoAccount.get());
}

// A sign-in answer is dropped when the player cancelled before it came,
// before its step, or cancelled and started again before the old step.
// The stored handle is another device's, so every sign-in fails.
TEST_F(AccountFlows, SignInAnswersAfterACancelAreDropped)
{
    // Made under another device, so that a sign-in from DEV1 with this handle fails and, unless
    // cancelled, would open the registration form.
    accountElsewhere("amy");
    prefs.tarvoUserHandle = "amy";
    openArena();
    const std::vector<UIViewController*> arenaOnly{controller.screens.home.get(), controller.screens.arena.get()};

    // Cancelled before the answer: whatever comes is dropped.
    controller.judge(nullptr);
    // Cancelled while the request is still under way. The callbacks are then also called by hand,
    // so the controller itself has to ignore them even if the account manager does not hold them
    // back.
    controller.signInCancel(nullptr);
    deliverAnswers();
    controller.loginFailed(); // as if the manager let one through
    controller.loginSucceeded();
    loop.runFor(2.0);
    EXPECT_EQ(stack(), arenaOnly);

    // Cancelled after the answer, before its step.
    controller.judge(nullptr);
    deliverAnswers();
    // Half of the one-second delay: the answer has been taken but its step is still waiting when
    // the cancel comes.
    loop.runFor(0.5);
    controller.signInCancel(nullptr);
    loop.runFor(2.0);
    EXPECT_EQ(stack(), arenaOnly);

    // Cancelled and started again: the first answer's step is not the new
    // one's. The new answer is taken at once, half a second after the first,
    // so that each step has a moment of its own whenever the server answers.
    controller.judge(nullptr);
    deliverAnswers();
    // With the first answer at time T its step would fall at T + 1. The second answer comes at T +
    // 0.5, so its own step is due at T + 1.5.
    loop.runFor(0.5);
    controller.signInCancel(nullptr);
    controller.judge(nullptr);
    deliverAnswers();
    // Now at T + 1.1, past the cancelled step. The next two runs reach T + 1.49 and T + 1.51, on
    // either side of the new one.
    loop.runFor(0.6);
    EXPECT_EQ(top(), controller.screens.signingInScreen.get()) << "the old failure opened registration";
    loop.runFor(0.39);
    EXPECT_EQ(top(), controller.screens.signingInScreen.get());
    loop.runFor(0.02);
    EXPECT_EQ(top(), controller.screens.registerScreen.get());
    // One registration form only: a cancelled step that still ran would have left a second trace
    // in the stack or an earlier change of screen.
    EXPECT_EQ(stack(), (std::vector<UIViewController*>{controller.screens.home.get(), controller.screens.arena.get(),
                                                       controller.screens.registerScreen.get()}));
    EXPECT_TRUE(appDelegate.alerts.empty()) << "a failed sign-in shows no alert";
}

TEST_F(AccountFlows, RegistrationAndPasswordAnswersAfterACancelAreDropped)
{
    // Registration is opened from the home screen with no flow behind it, so the expected stack
    // has no Arena menu.
    controller.enterRegistration();
    settle();
    const std::vector<UIViewController*> form{controller.screens.home.get(), controller.screens.registerScreen.get()};

    // Cancelled before the answer: whatever comes is dropped.
    controller.registerUsernameTextField->setText("gone");
    controller.registerSubmit(nullptr);
    // Cancelled before the answer is delivered. Success and failure are then both called by hand,
    // and neither may raise an alert, move the stack or store the handle.
    controller.registerCancel(nullptr);
    deliverAnswers();
    controller.createAccountSucceeded(); // answers the manager might let through
    controller.createAccountFailedWithError(2);
    loop.runFor(2.0);
    EXPECT_TRUE(appDelegate.alerts.empty());
    EXPECT_EQ(stack(), form);
    EXPECT_FALSE(prefs.tarvoUserHandle) << "a cancelled creation stores no handle";

    // Cancelled after the answer and started again before the old step:
    // only the new answer's step runs. (An empty handle is refused.)
    controller.registerUsernameTextField->setText("");
    controller.registerSubmit(nullptr);
    deliverAnswers();
    // The first refusal came at T, so its step was due at T + 1. The form is cancelled and sent
    // again at T + 0.5.
    loop.runFor(0.5);
    controller.registerCancel(nullptr);
    controller.registerSubmit(nullptr);
    // At T + 1.1 the old step would have shown its alert. Even if the second answer arrives during
    // this run, its step cannot come before T + 1.5.
    loop.runFor(0.6);
    EXPECT_TRUE(appDelegate.alerts.empty()) << "the cancelled failure's step ran";
    deliverAnswers();
    loop.runFor(1.01);
    // Exactly one alert for two submissions, and it belongs to the second.
    ASSERT_EQ(appDelegate.alerts.size(), 1u);
    EXPECT_EQ(appDelegate.alerts[0]->message(), "The username you provided is not a valid username.");
    settle();
    EXPECT_EQ(stack(), form);

    // The success alert of a registration cancelled meanwhile leads nowhere.
    controller.registerUsernameTextField->setText("late");
    controller.registerSubmit(nullptr);
    deliverAnswers();
    ASSERT_EQ(appDelegate.alerts.size(), 2u);
    EXPECT_EQ(appDelegate.alerts[1]->title(), "Registration Succeeded");
    // The alert is already on screen when the flow is cancelled, so the dismissal must check that
    // its registration is still the current one.
    controller.registerCancel(nullptr);
    controller.didDismissWithButtonIndex(appDelegate.alerts[1].get(), 0);
    settle();
    EXPECT_EQ(stack(), form);

    // The password: success goes back to the account screen, failure to
    // the password screen, a cancel anywhere drops the answer.
    controller.nav->setViewControllers({controller.screens.home, controller.screens.loggedInAccountSettings}, false);
    controller.createPassword(nullptr);
    settle();
    controller.createPasswordTextField->setText("s3cret");
    controller.createPasswordSubmit(nullptr);
    // Setting a password shares the progress screen and its cancel button with registration, so
    // registerCancel serves both.
    EXPECT_EQ(top(), controller.screens.registerProgress.get());
    deliverAnswers();
    // The step after a password answer waits the same second as a failed registration.
    loop.runFor(1.01);
    settle();
    EXPECT_EQ(top(), controller.screens.loggedInAccountSettings.get());

    controller.createPassword(nullptr);
    controller.createPasswordSubmit(nullptr);
    settle();
    // The failure is reported by hand, and after its second the password screen is back on top for
    // another try.
    controller.setPasswordFailed();
    loop.runFor(1.01);
    settle();
    EXPECT_EQ(top(), controller.screens.createPassword.get());
    controller.createPasswordSubmit(nullptr);
    deliverAnswers();
    // The answer has been taken but its step has not run. The cancel has to stop that step, and
    // the success reported by hand afterwards must not bring up the account screen either.
    controller.registerCancel(nullptr);
    controller.setPasswordSucceeded();
    loop.runFor(2.0);
    EXPECT_EQ(top(), controller.screens.createPassword.get());
    // Still the two from registration: one refusal and one success.
    EXPECT_EQ(appDelegate.alerts.size(), 2u) << "password answers show no alert";
}

} // namespace
