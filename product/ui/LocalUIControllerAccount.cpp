// The main controller's account: start-up sign-in and list downloads,
// registration, sign-in, password and the alert settings.
#include "LocalUIController.h"

void LocalUIController::postRuru()
{
}

void LocalUIController::accountSettings(UIControl*)
{
}

void LocalUIController::accountSettingsShortcut(UIControl*)
{
}

void LocalUIController::alertSettings(UIControl*)
{
}

void LocalUIController::registerSubmit(UIControl*)
{
}

void LocalUIController::registerCancel(UIControl*)
{
}

void LocalUIController::signInCancel(UIControl*)
{
}

void LocalUIController::createPassword(UIControl*)
{
}

void LocalUIController::createPasswordSubmit(UIControl*)
{
}

void LocalUIController::autoTweet(UIControl*)
{
}

void LocalUIController::accountSettingChanged(UIControl*)
{
}

void LocalUIController::twitterContinueButtonPressed(UIControl*)
{
}

void LocalUIController::loginSucceeded()
{
}

void LocalUIController::loginFailed()
{
}

void LocalUIController::createAccountSucceeded()
{
}

void LocalUIController::createAccountFailedWithError(int)
{
}

void LocalUIController::deviceAttachedToHandle(const std::string&)
{
}

void LocalUIController::setPasswordSucceeded()
{
}

void LocalUIController::setPasswordFailed()
{
}

void LocalUIController::_loginSucceeded()
{
}

void LocalUIController::_loginFailed()
{
}

void LocalUIController::_createAccountSucceeded()
{
}

void LocalUIController::_createAccountFailedWithError(int)
{
}

void LocalUIController::_setPasswordSucceeded()
{
}

void LocalUIController::_setPasswordFailed()
{
}

void LocalUIController::didDismissWithButtonIndex(UIAlertView*, int)
{
}

void LocalUIController::countryPickerPickedCountry(PSLCountryPicker*, const std::string&, const std::string&)
{
}

bool LocalUIController::textFieldShouldBeginEditing(UITextField*)
{
    return true;
}

bool LocalUIController::textFieldShouldChangeCharacters(UITextField*, NSRange, const std::string&)
{
    return true;
}

bool LocalUIController::textFieldShouldEndEditing(UITextField*)
{
    return true;
}

bool LocalUIController::textFieldShouldReturn(UITextField*)
{
    return true;
}

void LocalUIController::textFieldDidEndEditing(UITextField*)
{
}

void LocalUIController::enterRegistration()
{
}

void LocalUIController::continueToJudgeOrPerform()
{
}

void LocalUIController::configureAlertSettingsWithTwitter(bool, bool)
{
}
