// The alerts of the song, play and perform flows: each a title and a
// message shown with the single button "OK". The support address and the
// maker's web domain come from the settings SUPPORT_EMAIL_ADDRESS and
// MAKER_WEB_DOMAIN; without them, the online settings' support address (the
// one the feedback mail goes to) and the maker's own domain.
#pragma once

#include <cstdint>
#include <string>

struct LocalUIAlertText {
    std::string title;
    std::string message;
    bool operator==(const LocalUIAlertText&) const = default;
};

namespace LocalUIPlayAlerts {
std::string supportEmailAddress();
std::string makerWebDomain();
// "Please make sure you have network access, and contact Tarvo Support
// (<address>) if this issue persists.", which the account screens say too.
std::string contactSupport();

LocalUIAlertText networkError();
LocalUIAlertText downloadFailed(const std::string& songName);
// The song-loading alert.
LocalUIAlertText songLoading(const std::string& songName);
LocalUIAlertText unableToPerform();
LocalUIAlertText notEnoughTokens(std::uint32_t price);
LocalUIAlertText uploadFailed();
} // namespace LocalUIPlayAlerts
