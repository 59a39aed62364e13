// The player's choice of touch mode on the screens.
#include "TouchModeChoice.h"

#include "LocalUIAppDelegate.h"
#include "PSLPrefs.h"

bool chooseTouchMode(bool touch, PSLPrefs& prefs, LocalUIAppDelegate& appDelegate)
{
    if (!touch && !appDelegate.canHearBreath()) {
        prefs.touchMode = 1;
        appDelegate.showNotice(kTouchModeStaysWithoutMicrophone);
        return true;
    }
    prefs.touchMode = touch ? 1 : 0;
    return touch;
}
