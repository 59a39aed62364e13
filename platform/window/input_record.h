// What the player does to the application, as one record per change: the
// window's events (mouse, touch screen, keys, text, minimising, closing)
// and a script's lines both come as these records, in the portrait points
// of the application's 320 x 480 screen, so a window run and a headless run
// go through the same handling.
#pragma once

#include <string>
#include <utility>

struct InputRecord {
    enum class Kind {
        fingerDown, // finger, x, y
        fingerMove,
        fingerUp,
        wheel, // x, y: where the pointer is; wheel: notches turned, away from the player above 0
        keyDown, // key (a name: "escape", "return", "backspace", "a" to "z", ...), repeat
        keyUp,
        text,  // text typed
        paste, // text pasted at once
        minimized,
        restored,
        quit, // the window was closed
    };

    Kind kind = Kind::quit;
    int finger = 0;      // which finger: the mouse is 0, a touch screen's fingers 100 and up
    double x = 0, y = 0; // portrait points
    std::string key;
    double wheel = 0;
    bool repeat = false; // a key held down, sent again
    std::string text;

    static InputRecord fingerAt(Kind kind, int finger, double x, double y)
    {
        InputRecord r;
        r.kind = kind;
        r.finger = finger;
        r.x = x;
        r.y = y;
        return r;
    }
    static InputRecord wheelAt(double x, double y, double notches)
    {
        InputRecord r = fingerAt(Kind::wheel, 0, x, y);
        r.wheel = notches;
        return r;
    }
    static InputRecord keyNamed(Kind kind, std::string key, bool repeat = false)
    {
        InputRecord r;
        r.kind = kind;
        r.key = std::move(key);
        r.repeat = repeat;
        return r;
    }
    static InputRecord withText(Kind kind, std::string text)
    {
        InputRecord r;
        r.kind = kind;
        r.text = std::move(text);
        return r;
    }
    static InputRecord of(Kind kind)
    {
        InputRecord r;
        r.kind = kind;
        return r;
    }
};
