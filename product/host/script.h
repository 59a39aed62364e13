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
//   3.3 key t                 a letter or digit key pressed and released, as
//                             in the window (t touch mode, p preview, f free play)
//   3.4 keydown a             a key pressed and held (a and z hold the upper
//   3.9 keyup a               and the lower octave valve), then released
//   3.5 wheel X Y N           the mouse wheel turned N notches at a point
//                             (above 0: away from the player, the list's top)
//   4.0 minimize              the application resigns active (engine, frames
//   5.0 restore               and media clock pause) and becomes active again
//   6.0 preview [SONG]        previews a song, a file or a catalogue name
//                             (default: the --song one);
//                             also practice [SONG], perform [SONG] (with its
//                             countdown), playback (the last performance), freeplay
//   7.0 touchmode on|off      a finger on the slide sounds without breath
//                             (off keeps it on when no microphone hears the player)
//   8.0 screen NAME           puts a screen on top the way the user reaches
//                             it (NAME: the main controller's, e.g. arena)
//   8.5 back                  the phone's back button
//   9.0 png NAME              draws a frame and writes it as NAME.png in
//                             the --png-dir folder
//   9.2 answer TITLE          presses the button TITLE of the alert or
//                             sheet on top (e.g. No to the tutorial question)
//   9.5 quit                  ends the run as closing the window does
//  10.0 await screen NAME [T] waits, from its time on, until the screen NAME
//                             is on top; the times of the lines after it
//                             count from that moment. A run that waits more
//                             than T seconds (default 30) fails with the
//                             line and what it waited for.
//  10.0 await event NAME [T]  the same for one more engine event NAME (as the
//                             trace names them: previewEnded, snippetPitch,
//                             ...) than had come when the wait began
//  10.0 await alert TITLE [T] the same for an alert or sheet on screen whose
//                             title, or the title's first line, is TITLE
//                             (words; a last word that is a number is T)
//  10.0 await text WORDS [T]  the same for a label showing WORDS (a table's
//                             row once its list has come, ...)
//  10.0 await keyboard [T]    the same for the keyboard: a field takes typing
//  10.0 await frames N [T]    the same for N more frames drawn (input held
//                             for so many frames, however fast they come)
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class InputRouter;
class RunLoop;

// What an await line waits for.
struct ScriptAwait {
    enum class Kind { screen, event, alert, text, keyboard, frames };
    Kind kind;
    std::string name;
    double timeout; // seconds
    int line;
    int frames = 0; // for frames: how many more than when the wait began
};

struct ScriptEvent {
    ScriptEvent(double time, std::function<void(InputRouter&)> action, std::optional<ScriptAwait> await = std::nullopt)
        : time(time), action(std::move(action)), await(std::move(await))
    {
    }
    double time; // seconds from the start, or from the await before it
    std::function<void(InputRouter&)> action;
    std::optional<ScriptAwait> await; // set on an await line, which has no action
};

// False with "line N: reason" in error on the first bad line.
bool parseScript(const std::string& text, std::vector<ScriptEvent>& events, std::string& error);
bool loadScript(const std::string& path, std::vector<ScriptEvent>& events, std::string& error);
// Schedules the events on the loop, relative to a start `elapsed` seconds
// ago, their input going through the router (an event already due runs at once); the events after an await line
// are scheduled once it is satisfied, relative to that moment. An await that
// times out schedules nothing more and calls `failed` with the reason (by
// default the reason goes to standard error).
void scheduleScript(const std::vector<ScriptEvent>& events, RunLoop& loop, InputRouter& input, double elapsed = 0,
                    std::function<void(const std::string& why)> failed = {});
