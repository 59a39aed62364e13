// What the application says to a player whose account or network fails, as
// the program starts it: every alert that asks the player to write to the
// maker, and the feedback mail, name one support address, the maker's own
// when the run names none (./scripts/run.sh names none); a password longer
// than the account service takes is refused before anything is sent.
#include "LocalUIController.h"
#include "app_on_seeded_server.h"
#include "fake_opener.h"

#include <gtest/gtest.h>

namespace {

// Without a network and without PETAL_SUPPORT_EMAIL in the environment.
class SupportAddress : public AppOnHost {
protected:
    void configureNetwork(TQHttpSettings& settings) override
    {
        unsetenv("PETAL_SUPPORT_EMAIL");
        settings.supportEmailAddress = tqHttpSettingsFromEnvironment().supportEmailAddress;
        settings.appURL.clear(); // no server: the Arena asks for a network
        settings.judgingServerURLSetting = kNoServer;
    }
};

TEST_F(SupportAddress, EveryAlertAndTheFeedbackMailNameTheMakersAddress)
{
    if (ran_in_a_process_of_its_own())
        return;
    const std::string address = "support@tarvo.example";
    const std::string contact =
        "Please make sure you have network access, and contact Tarvo Support (" + address + ") if this issue persists.";
    ASSERT_TRUE(tapButton("Arena"));
    ASSERT_TRUE(tapButton("Judge"));
    EXPECT_EQ(alertShown(), "Network Error: This feature requires network access. " + contact);
    answerPanels();

    // A registration the server never answers.
    ASSERT_TRUE(tapButton("Account"));
    ASSERT_EQ(topName(), "registerScreen");
    typeInto(*controller().registerUsernameTextField, "piper");
    ASSERT_TRUE(tapButton("Register"));
    settle();
    EXPECT_EQ(alertShown(), "Registration Failed: " + contact);
    answerPanels();

    // Help's "Report a Problem" writes the mail to the same address.
    FakeOpener mail;
    mail.install(true);
    controller().nav->popToRootViewController(false);
    settle();
    ASSERT_TRUE(tapButton("Help"));
    ASSERT_TRUE(tapButton("Report a Problem"));
    UIAlertView* ask = alertOnTop();
    ASSERT_NE(ask, nullptr);
    UIButton* yes = buttonTitled(*ask, "Yes");
    ASSERT_NE(yes, nullptr);
    tap(middleInWindow(*yes));
    EXPECT_EQ(mail.argument().rfind("mailto:" + address + "?subject=Petal%20Slidehorn%20Feedback&body=", 0), 0u)
        << mail.argument();
}

// Against the game's server seeded with an Arena, on a device of its own.
class LongPassword : public AppOnSeededServer {
protected:
    LongPassword() : AppOnSeededServer("LONGPASSWORD") {}
    const std::string tooLong = std::string(257, 'p');
};

// Signing in to a taken name with a password, and setting the password of
// a new account: 256 characters go to the server, one more is refused here
// with a message that says why, and the form stays as it was.
TEST_F(LongPassword, IsRefusedBeforeItIsSentWithAMessageThatSaysSo)
{
    if (ran_in_a_process_of_its_own())
        return;
    // A password one character too long, typed into `field` and sent with
    // `submit`: refused with a message, the form still showing.
    auto refusedOn = [this](UITextField& field, const std::string& submit, const std::string& form) {
        typeInto(field, tooLong);
        ASSERT_TRUE(tapButton(submit));
        EXPECT_EQ(alertShown(),
                  "Password Too Long: A password can have at most 256 characters. Please enter a shorter one.");
        EXPECT_EQ(topName(), form);
        answerPanels();
    };
    ASSERT_TRUE(tapButton("Arena"));
    ASSERT_TRUE(tapButton("Account"));
    ASSERT_EQ(topName(), "registerScreen");
    typeInto(*controller().registerUsernameTextField, "Aurora");
    ASSERT_TRUE(tapButton("Register"));
    settle();
    ASSERT_EQ(alertOnTop() ? alertOnTop()->title() : "", "Registration Failed"); // the name is taken
    answerPanels();
    ASSERT_EQ(topName(), "registerScreen");
    refusedOn(*controller().registerPasswordField, "Register", "registerScreen");

    // A new name of one's own, then its password.
    controller().registerPasswordField->setText("");
    controller().registerUsernameTextField->setText("");
    typeInto(*controller().registerUsernameTextField, "piper");
    ASSERT_TRUE(tapButton("Register"));
    settle();
    ASSERT_EQ(alertOnTop() ? alertOnTop()->title() : "", "Registration Succeeded");
    answerPanels();
    controller().nav->popToRootViewController(false);
    settle();
    ASSERT_TRUE(tapButton("Arena"));
    ASSERT_TRUE(tapButton("Account"));
    ASSERT_EQ(topName(), "loggedInAccountSettings");
    ASSERT_TRUE(tapButton("Set Password"));
    ASSERT_EQ(topName(), "createPassword");
    refusedOn(*controller().createPasswordTextField, "Save Password", "createPassword");
    controller().createPasswordTextField->setText("");
    typeInto(*controller().createPasswordTextField, tooLong.substr(1));
    ASSERT_TRUE(tapButton("Save Password"));
    settle();
    settle();
    EXPECT_EQ(topName(), "loggedInAccountSettings") << alertShown();
}

} // namespace
