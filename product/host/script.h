// Input scripts for the host: timed taps, drags, keys and text, so every
// screen can be driven without a person. One event per line, time in
// seconds from the start, '#' starts a comment:
//   0.5 tap X Y               finger down and up at a point
//   1.0 down F X Y            finger F (1..9) down
//   1.1 move F X Y
//   1.2 up F X Y
//   2.0 drag X1 Y1 X2 Y2 S    a finger moved in a straight line over S seconds
//   3.0 text WORDS...         typed, one character at a time
//   3.1 paste WORDS...        pasted at once
//   3.2 key return|backspace|escape   (escape: back, as the phone's button)
//   4.0 minimize              the application resigns active (engine, frames
//   5.0 restore               and media clock pause) and becomes active again
//   6.0 preview [SONG]        previews a song, a file or a catalogue name
//                             (default: the --song one);
//                             also practice [SONG], perform [SONG] (with its
//                             countdown), playback (the last performance), freeplay
//   7.0 touchmode on|off      a finger on the slide sounds without breath
//   8.0 screen NAME           puts a screen on top the way the user reaches
//                             it (NAME: the main controller's, e.g. arena)
//   8.5 back                  the phone's back button
//   9.0 png NAME              draws a frame and writes it as NAME.png in
//                             the --png-dir folder
#pragma once

#include <functional>
#include <string>
#include <vector>

class PetalHost;
class RunLoop;

struct ScriptEvent {
    double time;
    std::function<void(PetalHost&)> action;
};

// False with "line N: reason" in error on the first bad line.
bool parseScript(const std::string& text, std::vector<ScriptEvent>& events, std::string& error);
bool loadScript(const std::string& path, std::vector<ScriptEvent>& events, std::string& error);
// Schedules every event on the loop, relative to a start `elapsed` seconds
// ago (an event already due runs at once).
void scheduleScript(const std::vector<ScriptEvent>& events, RunLoop& loop, PetalHost& host, double elapsed = 0);
