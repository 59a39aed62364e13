// Script lines for the Arena's screens, as a player goes through them: to
// the judging globe from the start screen, fingers on the turned globe, a
// comment entered.
#pragma once

#include <string>

// From a first launch's start screen (the tutorial question declined) to
// the Arena's judging, registered on the way with `handle`; the lines after
// it count from the judging globe.
inline std::string judgeFromHome(const std::string& handle)
{
    return R"(# the first launch's tutorial question declined, then to the Arena's judging, registered on the way
0 await screen home
0 await alert Would you like to see a tutorial?
0.5 answer No
1.2 tap 160 306              # Arena
0 await screen arena
0.8 tap 88 236               # Judge: not signed in, so the registration comes
0 await screen registerScreen 30
0.8 tap 210 119
1.0 text )" +
           handle + R"(
1.2 key return
1.4 tap 160 315              # Register
0 await alert Registration Succeeded 60
0.5 tap 160 282              # OK: on to judging
0 await screen arenaInteraction 60
)";
}

// Landscape points of the globe (X to the right, Y down, 480 x 320) as the
// portrait window the script taps: x = 320 - Y, y = X.
inline std::string globePoint(int X, int Y) { return std::to_string(320 - Y) + " " + std::to_string(X); }

// A finger down and up a few frames later, at a landscape point: the globe
// reads the fingers once a frame.
inline std::string touch(double time, int X, int Y, const char* what)
{
    const std::string point = globePoint(X, Y);
    return std::to_string(time) + " down 1 " + point + "  # " + what + "\n" + std::to_string(time + 0.15) + " up 1 " +
           point + "\n";
}

// The own comment bubble, then, once the keyboard is up (an await from
// after the touch: one from earlier may find the last entry's keyboard),
// the lines that enter a comment (they count from the keyboard), and return.
inline std::string comment(double time, const std::string& entry)
{
    return touch(time, 390, 244, "the comment bubble: the keyboard comes") + std::to_string(time + 0.2) +
           " await keyboard 20\n" + entry + "0.7 key return\n";
}
