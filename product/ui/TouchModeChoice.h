// The player's choice of touch mode on the screens: the settings switch
// and the answer to "How will you play?".
#pragma once

class LocalUIAppDelegate;
class PSLPrefs;

// Takes the choice into the preferences, unless it is to blow while no
// microphone hears the player (the horn would stay mute): touch mode then
// stays on and the notice says why. Whether touch mode is on afterwards.
bool chooseTouchMode(bool touch, PSLPrefs& prefs, LocalUIAppDelegate& appDelegate);
