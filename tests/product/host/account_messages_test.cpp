// What the application says to a player whose account or network fails, as
// the program starts it: every alert that asks the player to write to the
// maker, and the feedback mail, name one support address, the maker's own
// when the run names none (./scripts/run.sh names none); a password longer
// than the account service takes is refused before anything is sent.
#include "LocalUIController.h"
#include "UIKeyboard.h"
#include "UITextField.h"
#include "app_on_host.h"
#include "fake_opener.h"
#include "game_server.h"
#include "seeded_arena.h"
#include "test_dir.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kAppSecret = "0123456789abcdef0123456789abcdef01234567";
constexpr const char* kTarvoSecret = "fedcba9876543210fedcba9876543210fedcba98";

class AccountMessages : public AppOnHost {
protected:
    UIAlertView* alertOnTop()
    {
        const auto& views = window->subviews();
        for (auto view = views.rbegin(); view != views.rend(); ++view)
            if (auto* alert = dynamic_cast<UIAlertView*>(view->get()); alert && alert->isVisible())
                return alert;
        return nullptr;
    }
    // The alert showing, as "title: message".
    std::string alertShown()
    {
        UIAlertView* alert = alertOnTop();
        return alert ? alert->title() + ": " + alert->message() : "no alert";
    }
    void typeInto(UITextField& field, const std::string& text)
    {
        tap(middleInWindow(field));
        ASSERT_TRUE(UIKeyboard::shared().isVisible());
        UIKeyboard::shared().typeText(text);
        UIKeyboard::shared().pressReturn();
        settle();
    }
};

// Without a network and without PETAL_SUPPORT_EMAIL in the environment.
class SupportAddress : public AccountMessages {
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
class LongPassword : public AccountMessages {
protected:
    void SetUp() override
    {
        ASSERT_GT(server.port(), 0) << "the game's server did not start";
        AccountMessages::SetUp();
    }
    void configureNetwork(TQHttpSettings& settings) override
    {
        settings.appURL = server.baseURL();
        settings.judgingServerURLSetting = server.judgingURL();
        settings.deviceIdentifier = "LONGPASSWORD";
        settings.shaHashSecret = kAppSecret;
        settings.tarvoShaHashSecret = kTarvoSecret;
    }
    GameServer server{seededArena(fresh_test_dir("server")), kAppSecret, kTarvoSecret};
    const std::string tooLong = std::string(257, 'p');
};

// Signing in to a taken name with a password, and setting the password of
// a new account: 256 characters go to the server, one more is refused here
// with a message that says why, and the form stays as it was.
TEST_F(LongPassword, IsRefusedBeforeItIsSentWithAMessageThatSaysSo)
{
    const std::string refusal =
        "Password Too Long: A password can have at most 256 characters. Please enter a shorter one.";
    ASSERT_TRUE(tapButton("Arena"));
    ASSERT_TRUE(tapButton("Account"));
    ASSERT_EQ(topName(), "registerScreen");
    typeInto(*controller().registerUsernameTextField, "Aurora");
    ASSERT_TRUE(tapButton("Register"));
    settle();
    ASSERT_EQ(alertOnTop() ? alertOnTop()->title() : "", "Registration Failed"); // the name is taken
    answerPanels();
    ASSERT_EQ(topName(), "registerScreen");
    typeInto(*controller().registerPasswordField, tooLong);
    ASSERT_TRUE(tapButton("Register"));
    EXPECT_EQ(alertShown(), refusal);
    EXPECT_EQ(topName(), "registerScreen");
    answerPanels();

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
    typeInto(*controller().createPasswordTextField, tooLong);
    ASSERT_TRUE(tapButton("Save Password"));
    EXPECT_EQ(alertShown(), refusal);
    EXPECT_EQ(topName(), "createPassword");
    answerPanels();
    controller().createPasswordTextField->setText("");
    typeInto(*controller().createPasswordTextField, tooLong.substr(1));
    ASSERT_TRUE(tapButton("Save Password"));
    settle();
    settle();
    EXPECT_EQ(topName(), "loggedInAccountSettings") << alertShown();
}

} // namespace
