// The seven account screens: registration and its progress, signing in,
// the signed-in account settings, the password and the two alert settings.
#include "LocalUIController.h"

void LocalUIController::buildAccountScreens()
{
    screens.registerScreen = makePlainScreen("Register");
    screens.registerProgress = makePlainScreen("Registering");
    screens.signingInScreen = makePlainScreen("Signing In");
    screens.loggedInAccountSettings = makePlainScreen("Account");
    screens.createPassword = makePlainScreen("Password");
    screens.alertSettingsNoAccount = makePlainScreen("Alert Settings");
    screens.alertSettings = makePlainScreen("Alert Settings");
    registerUsernameTextField = std::make_shared<UITextField>();
    registerCountryTextField = std::make_shared<UITextField>();
    registerPasswordField = std::make_shared<UITextField>();
    registerPasswordView = std::make_shared<UIView>();
    linkedHandleMessageView = std::make_shared<UIView>();
    registerStandardPromptLabel = std::make_shared<UILabel>();
    registerPasswordPromptLabel = std::make_shared<UILabel>();
    registerAutoTweetCheckbox = std::make_shared<PSLCheckbox>();
    handleLabel = std::make_shared<UILabel>();
    createPasswordTextField = std::make_shared<UITextField>();
    alertSettingsScroll = std::make_shared<UIScrollView>();
    asTwiterAccount = std::make_shared<UITextField>();
    asTwiterPassword = std::make_shared<UITextField>();
    asEmailaddress = std::make_shared<UITextField>();
    asTwitterSwitch = std::make_shared<UISwitch>();
    asEmailMeSwitch = std::make_shared<UISwitch>();
}
