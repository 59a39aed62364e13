// The seven account screens as they show, each against its golden picture,
// and the controls the flows find on them.
#include <gtest/gtest.h>

#include "account_flows_fixture.h"
#include "png_compare.h"

namespace {

using AccountScreens = AccountFlowTest;

std::string golden(const std::string& name)
{
    return std::string(UI_CELLS_GOLDEN_DIR) + "/" + name;
}

TEST_F(AccountScreens, EachScreenMatchesItsGolden)
{
    prefs.twiterAccount = "bird";
    prefs.userEmail = "me@example.com";
    prefs.autoTweet = 1;
    controller.registerUsernameTextField->setText("amy");
    controller.registerCountryTextField->setText("United States");
    controller.registerAutoTweetCheckbox->setChecked(true);
    controller.handleLabel->text = "amy";
    controller.configureAlertSettingsWithTwitter(true, true);
    const struct {
        std::shared_ptr<UIViewController> screen;
        const char* file;
    } cases[] = {
        {controller.screens.registerScreen, "account_register.png"},
        {controller.screens.registerProgress, "account_register_progress.png"},
        {controller.screens.signingInScreen, "account_signing_in.png"},
        {controller.screens.loggedInAccountSettings, "account_settings.png"},
        {controller.screens.createPassword, "account_password.png"},
        {controller.screens.alertSettingsNoAccount, "account_alert_settings_no_account.png"},
        {controller.screens.alertSettings, "account_alert_settings.png"},
    };
    // Each is reached from the Arena menu, whose name the back button shows.
    openArena();
    for (const auto& c : cases) {
        controller.nav->pushViewController(c.screen, false);
        settle();
        EXPECT_TRUE(matchesGolden(golden(c.file), 320, 480, draw())) << c.file;
        controller.nav->popToViewController(controller.screens.arena.get(), false);
        settle();
    }
}

// The registration form after "already in use": the password prompt and
// field in place of the standard prompt, nothing overlapping.
TEST_F(AccountScreens, TheTakenHandleFormMatchesItsGolden)
{
    openArena();
    controller.enterRegistration();
    controller.registerUsernameTextField->setText("amy");
    controller.registerCountryTextField->setText("Sweden");
    controller.nav->pushViewController(controller.screens.registerProgress, false);
    settle();
    controller.createAccountFailedWithError(1);
    loop.runFor(1.01);
    settle();
    controller.registerPasswordField->setText("secret");
    EXPECT_TRUE(matchesGolden(golden("account_register_taken.png"), 320, 480, draw()));
}

} // namespace
