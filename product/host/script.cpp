// Reading input scripts and replaying them on the run loop.
#include "script.h"
#include "UIKeyboard.h"
#include "app_say.h"

#include "host.h"
#include "input_router.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

namespace {

using Kind = InputRecord::Kind;
// Scripted down, move and up accept fingers 1 to 9 only, so 10 cannot clash with a finger the
// script holds itself.
constexpr int kScriptFinger = 10; // taps and drags use a finger of their own
constexpr double kAwaitTimeout = 30;  // seconds an await waits unless its line says
constexpr double kAwaitPoll = 1.0 / 60; // how often an await looks again

// What the application takes by name (see AppSession::command and the
// screens' commands in the application's main).
const std::set<std::string> kAppCommands = {"minimize", "restore",  "preview",  "practice", "perform",
                                            "playback", "freeplay", "touchmode", "screen",  "back",
                                            "png",      "answer",   "quit"};

// The keys a script names as the window's input records do.
bool knownKey(const std::string& key)
{
    // The empty string, left when a key line names nothing, fails both tests and is refused. So
    // are capitals: "a" is a key, "A" is not.
    if (key == "return" || key == "backspace" || key == "escape")
        return true;
    return key.size() == 1 && ((key[0] >= 'a' && key[0] <= 'z') || (key[0] >= '0' && key[0] <= '9'));
}

// Takes what is left of the line after the verb, dropping the spaces in front but keeping inner
// and trailing ones: "text  hi there" gives "hi there". A line that ends at the verb gives an
// empty string.
std::string rest(std::istringstream& in)
{
    std::string text;
    std::getline(in, text);
    size_t start = text.find_first_not_of(' ');
    return start == std::string::npos ? "" : text.substr(start);
}

} // namespace

// Turns each line into one or more events appended to `events` in the script's order; times need
// not rise from line to line. Parsing stops at the first bad line, and the events of the lines
// before it stay in the vector, so a caller must look at the result before using them.
bool parseScript(const std::string& text, std::vector<ScriptEvent>& events, std::string& error)
{
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    // Sees `number` by reference, so the message names the line being read, and returns false so
    // that a check can report and leave in one statement.
    auto bad = [&](const std::string& why) {
        error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        // The cut comes before any verb is looked at, so a # ends the line even within the words
        // of text, paste or answer.
        if (auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream in(line);
        double t;
        std::string verb;
        // No number at the start is fine only for a line that is blank or was all comment; \r
        // counts as blank, so scripts with CRLF line ends pass too.
        if (!(in >> t)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos)
                continue;
            return bad("expected a time");
        }
        // Written as a negation so that NaN, which fails every comparison, is refused as well.
        if (!(t >= 0) || !std::isfinite(t))
            return bad("time must be zero or more");
        if (!(in >> verb))
            return bad("expected an action");
        if (verb == "tap") {
            double x, y;
            if (!(in >> x >> y))
                return bad("tap needs X Y");
            // Both records go out in one action, so no other event of the script can come between
            // the finger's landing and its lifting.
            events.push_back({t, [x, y](InputRouter& input) {
                                  input.apply(InputRecord::fingerAt(Kind::fingerDown, kScriptFinger, x, y));
                                  input.apply(InputRecord::fingerAt(Kind::fingerUp, kScriptFinger, x, y));
                              }});
        } else if (verb == "down" || verb == "move" || verb == "up") {
            int f;
            double x, y;
            if (!(in >> f >> x >> y) || f < 1 || f > 9)
                return bad(verb + " needs a finger 1..9 and X Y");
            const Kind kind = verb == "down" ? Kind::fingerDown : verb == "move" ? Kind::fingerMove : Kind::fingerUp;
            events.push_back(
                {t, [f, kind, x, y](InputRouter& input) { input.apply(InputRecord::fingerAt(kind, f, x, y)); }});
        } else if (verb == "drag") {
            double x1, y1, x2, y2, seconds;
            if (!(in >> x1 >> y1 >> x2 >> y2 >> seconds) || !(seconds >= 0) || seconds > 3600)
                return bad("drag needs X1 Y1 X2 Y2 SECONDS");
            // Thirty moves a second, the host's frame rate, and at least one. A drag from x 0 to
            // 300 over 0.5 s starting at time 2 gets 15 moves; the third has k = 0.2, so it comes
            // at 2.1 with x = 60. A drag of 0 s still gets one move, straight to the end point.
            int steps = std::max(1, int(std::ceil(seconds * 30)));
            auto finger = [](Kind kind, double x, double y) {
                // The record is captured by value: the action runs long after this loop's
                // variables are gone.
                return [record = InputRecord::fingerAt(kind, kScriptFinger, x, y)](InputRouter& input) {
                    input.apply(record);
                };
            };
            events.push_back({t, finger(Kind::fingerDown, x1, y1)});
            for (int i = 1; i <= steps; ++i) {
                double k = double(i) / steps;
                events.push_back({t + seconds * k, finger(Kind::fingerMove, x1 + (x2 - x1) * k, y1 + (y2 - y1) * k)});
            }
            // The last move has k = 1 and is due at this same time; being appended after it, the
            // lift also runs after it.
            events.push_back({t + seconds, finger(Kind::fingerUp, x2, y2)});
        } else if (verb == "text" || verb == "paste") {
            const InputRecord record = InputRecord::withText(verb == "paste" ? Kind::paste : Kind::text, rest(in));
            events.push_back({t, [record](InputRouter& input) { input.apply(record); }});
        } else if (verb == "key" || verb == "keydown" || verb == "keyup") {
            std::string key;
            in >> key;
            if (!knownKey(key))
                return bad(verb + " must name return, backspace, escape, a letter or a digit");
            // Plain key presses and releases in one action. keydown alone leaves the key held
            // until a keyup line, which is how a script keeps a valve closed over other events.
            const bool down = verb != "keyup", up = verb != "keydown";
            events.push_back({t, [key, down, up](InputRouter& input) {
                                  if (down)
                                      input.apply(InputRecord::keyNamed(Kind::keyDown, key));
                                  if (up)
                                      input.apply(InputRecord::keyNamed(Kind::keyUp, key));
                              }});
        } else if (verb == "wheel") {
            double x, y, notches;
            if (!(in >> x >> y >> notches) || !std::isfinite(notches))
                return bad("wheel needs X Y NOTCHES");
            const InputRecord record = InputRecord::wheelAt(x, y, notches);
            events.push_back({t, [record](InputRouter& input) { input.apply(record); }});
        } else if (verb == "await") {
            std::string kind, word;
            std::vector<std::string> words;
            in >> kind;
            // All words are gathered first because the last one may be a time limit, which can
            // only be told once the line has ended.
            while (in >> word)
                words.push_back(word);
            const bool keyboard = kind == "keyboard";
            // keyboard is the one kind that needs no word, and it takes at most one, its time
            // limit.
            if ((kind != "screen" && kind != "event" && kind != "alert" && kind != "text" && kind != "frames" &&
                 !keyboard) ||
                (words.empty() && !keyboard) || (keyboard && words.size() > 1))
                return bad("await needs screen NAME, event NAME, alert TITLE, text WORDS, frames N or keyboard, then "
                           "seconds if not 30");
            double timeout = kAwaitTimeout;
            char* end = nullptr;
            const double last = words.empty() ? 0 : std::strtod(words.back().c_str(), &end);
            // The last word is a limit only if all of it reads as a number and a name is left
            // without it. "await text 42" waits for the label 42, "await text 42 5" waits 5 s for
            // it. A name that itself ends in a number needs its limit written out: "await text
            // Level 2 30" looks for "Level 2", while without the 30 the 2 would be the limit.
            if ((words.size() > 1 || keyboard) && !words.empty() && end && *end == '\0') {
                if (!(last > 0) || last > 3600)
                    return bad("await's time limit must be seconds from 0 to 3600");
                timeout = last;
                words.pop_back();
            }
            if ((kind == "screen" || kind == "event") && words.size() > 1)
                return bad("await " + kind + " takes one name");
            int frames = 0;
            if (kind == "frames") {
                // words[0] exists here: an await without words was refused above, and a limit is
                // removed only when another word remains. A number too large for long comes back
                // as the largest long and fails the range check.
                const long n = std::strtol(words[0].c_str(), &end, 10);
                if (words.size() > 1 || *end != '\0' || n < 1 || n > 100000)
                    return bad("await frames takes a whole number of frames from 1 to 100000");
                frames = int(n);
            }
            // A word still here was not a number, since a limit has been removed by now.
            if (keyboard && !words.empty())
                return bad("await keyboard takes only seconds");
            // Joins the words with single spaces, so wider gaps in the script do not reach the
            // comparison. For frames the name is the count as written, used in the failure
            // message.
            std::string name = keyboard ? std::string() : words[0];
            for (size_t i = 1; i < words.size(); ++i)
                name += " " + words[i];
            const ScriptAwait::Kind which = kind == "screen"  ? ScriptAwait::Kind::screen
                                            : kind == "event" ? ScriptAwait::Kind::event
                                            : kind == "alert" ? ScriptAwait::Kind::alert
                                            : kind == "frames" ? ScriptAwait::Kind::frames
                                            : keyboard        ? ScriptAwait::Kind::keyboard
                                                              : ScriptAwait::Kind::text;
            // An await has no action; the replay tells it from other events by its ScriptAwait and
            // must not call the empty function.
            events.push_back({t, nullptr, ScriptAwait{which, name, timeout, number, frames}});
        } else if (kAppCommands.count(verb)) {
            std::string argument = rest(in);
            if (verb == "touchmode" && argument != "on" && argument != "off")
                return bad("touchmode needs on or off");
            if ((verb == "screen" || verb == "png" || verb == "answer") && argument.empty())
                return bad(verb + " needs a name");
            // A command that is refused is reported and the script goes on, unlike an await that
            // runs out of time, which ends the replay.
            events.push_back({t, [verb, argument](InputRouter& input) {
                                  if (!input.host().command(verb, argument))
                                      app_say("script: %s %s failed", verb.c_str(), argument.c_str());
                              }});
        } else {
            return bad("unknown action '" + verb + "'");
        }
    }
    return true;
}

// A file that cannot be opened gives an error with the path; errors from the parser start with the
// line number and leave the path to the caller.
bool loadScript(const std::string& path, std::vector<ScriptEvent>& events, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return parseScript(text.str(), events, error);
}

namespace {

// A script being replayed: its events, and where they go.
struct ScriptRun {
    // The run's own copy, kept alive by the timers' closures. It must not change once the replay
    // has begun, as a waiting await holds a reference into it.
    std::vector<ScriptEvent> events;
    // The loop, the router and the host are only referred to, so they must outlive every event
    // still scheduled.
    RunLoop& loop;
    InputRouter& input;
    PetalHost& host;
    std::function<void(const std::string&)> failed;
};

// Declared ahead because the two functions hand over to each other: scheduleFrom stops at an
// await, and the await, once reached, calls scheduleFrom for what follows.
void awaitThenSchedule(const std::shared_ptr<ScriptRun>& run, size_t index);

// Schedules the events from `from` up to the next await (included), their
// times counted from the loop time `zero`.
void scheduleFrom(const std::shared_ptr<ScriptRun>& run, size_t from, double zero)
{
    RunLoop& loop = run->loop;
    // Delays from one reading of the clock: the loop adds its own later
    // reading to each, so events due at one time keep the script's order.
    const double now = loop.now();
    for (size_t i = from; i < run->events.size(); ++i) {
        const ScriptEvent& e = run->events[i];
        // With zero at 10 and the clock at 11, an event of time 2.5 is due at 12.5, after a delay
        // of 1.5; one of time 0.5 was due at 10.5 and gets delay 0.
        const double due = zero + e.time;
        const double delay = std::max(0.0, due - now);
        // Nothing past the await can be scheduled yet, since those times count from the moment it
        // is reached.
        if (e.await) {
            loop.afterDelay(delay, [run, i] { awaitThenSchedule(run, i); });
            return;
        }
        // The lateness is set only around the action, so whatever the action triggers can ask how
        // far behind its due time it runs, and input from elsewhere sees 0.
        loop.afterDelay(delay, [run, action = e.action, due] {
            run->host.setScriptLateness(run->loop.now() - due);
            action(run->input);
            run->host.setScriptLateness(0);
        });
    }
}

// The host's hooks may be unset, and calling an empty std::function throws. These helpers answer
// with an empty name or a count of 0 instead, so such an await runs into its time limit.
std::string screenOnTop(const PetalHost& host)
{
    return host.screenOnTop ? host.screenOnTop() : std::string();
}

std::string alertOnTop(const PetalHost& host)
{
    return host.alertOnTop ? host.alertOnTop() : std::string();
}

int eventCount(const PetalHost& host, const std::string& name)
{
    return host.eventCount ? host.eventCount(name) : 0;
}

// The labels' words on screen, quoted, as many as a line can say.
std::string shownTextList(const PetalHost& host)
{
    constexpr size_t kMostTexts = 12, kMostChars = 40;
    const std::vector<std::string> texts = host.shownTexts ? host.shownTexts() : std::vector<std::string>();
    std::string list;
    // Each text is cut to its first line and then to 40 bytes. Of 14 labels, twelve are quoted and
    // the list ends in ", ...".
    for (size_t i = 0; i < texts.size() && i < kMostTexts; ++i) {
        std::string text = texts[i].substr(0, texts[i].find('\n'));
        if (text.size() > kMostChars)
            text = text.substr(0, kMostChars) + "...";
        list += (list.empty() ? "\"" : ", \"") + text + "\"";
    }
    if (texts.size() > kMostTexts)
        list += ", ...";
    return list.empty() ? "no text" : list;
}

// Why an await ended the run: its line, what it waited for, and what was
// there instead.
std::string awaitFailure(const PetalHost& host, const ScriptAwait& await)
{
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g", await.timeout);
    const char* kind = await.kind == ScriptAwait::Kind::screen  ? "screen"
                       : await.kind == ScriptAwait::Kind::alert ? "alert"
                       : await.kind == ScriptAwait::Kind::text  ? "text"
                       : await.kind == ScriptAwait::Kind::keyboard ? "keyboard"
                       : await.kind == ScriptAwait::Kind::frames   ? "frames"
                                                                : "event";
    std::string why = "script line " + std::to_string(await.line) + ": await " + kind +
                      (await.name.empty() ? "" : " " + await.name) +
                      ": not reached within " + limit + " s";
    if (await.kind == ScriptAwait::Kind::screen) {
        const std::string top = screenOnTop(host);
        why += " (on top: " + (top.empty() ? std::string("none") : top) + ")";
    } else if (await.kind == ScriptAwait::Kind::alert) {
        const std::string alert = alertOnTop(host);
        why += " (showing: " + (alert.empty() ? std::string("none") : alert) + ")";
    } else if (await.kind == ScriptAwait::Kind::text) {
        const std::string top = screenOnTop(host);
        why += " (on top: " + (top.empty() ? std::string("none") : top) + "; showing: " + shownTextList(host) + ")";
    }
    return why;
}

// Looks for the await's state now and then every kAwaitPoll seconds; once
// it holds, the rest of the script counts from that moment.
void awaitThenSchedule(const std::shared_ptr<ScriptRun>& run, size_t index)
{
    const ScriptAwait& await = *run->events[index].await;
    // The count when the await begins is the baseline, so events that came earlier do not satisfy
    // it: with 4 so far it needs a fifth. Likewise an await of 10 frames begun at frame 100 holds
    // at frame 110.
    const int before = await.kind == ScriptAwait::Kind::event    ? eventCount(run->host, await.name)
                       : await.kind == ScriptAwait::Kind::frames ? run->host.frameCount()
                                                                 : 0;
    auto reached = [run, &await, before] {
        switch (await.kind) {
        case ScriptAwait::Kind::screen:
            return screenOnTop(run->host) == await.name;
        case ScriptAwait::Kind::alert: {
            const std::string title = alertOnTop(run->host);
            // A title of several lines may be given in full or by its first line, the part the
            // trace prints. With no alert the title is empty and matches nothing, as the parser
            // refuses an empty name.
            return title == await.name || title.substr(0, title.find('\n')) == await.name;
        }
        case ScriptAwait::Kind::text:
            return run->host.showsText && run->host.showsText(await.name);
        case ScriptAwait::Kind::keyboard:
            return UIKeyboard::shared().isVisible();
        case ScriptAwait::Kind::frames:
            return run->host.frameCount() >= before + await.frames;
        case ScriptAwait::Kind::event:
            break;
        }
        return eventCount(run->host, await.name) > before;
    };
    // A state that already holds costs no wait for the first poll.
    if (reached()) {
        scheduleFrom(run, index + 1, run->loop.now());
        return;
    }
    const double deadline = run->loop.now() + await.timeout;
    // The timer's id is known only after scheduling, but the closure needs it to cancel itself;
    // the shared cell lets it read the id when it fires.
    auto timer = std::make_shared<RunLoop::TimerId>(0);
    *timer = run->loop.scheduleTimer(kAwaitPoll, true, [run, index, &await, reached, deadline, timer] {
        RunLoop& loop = run->loop;
        // Looked at before the deadline, so a state that holds at the last look counts even if the
        // time has just run out.
        if (reached()) {
            loop.invalidate(*timer);
            // The present becomes the new zero: after "5 await screen X", a tap at time 1 comes
            // one second after the screen shows.
            scheduleFrom(run, index + 1, loop.now());
        } else if (loop.now() >= deadline) {
            // The later events were never scheduled, so stopping the timer drops the rest of the
            // script; what happens to the run is up to `failed`.
            loop.invalidate(*timer);
            const std::string why = awaitFailure(run->host, await);
            if (run->failed)
                run->failed(why);
            else
                app_say("%s", why.c_str());
        }
    });
}

} // namespace

void scheduleScript(const std::vector<ScriptEvent>& events, RunLoop& loop, InputRouter& input, double elapsed,
                    std::function<void(const std::string& why)> failed)
{
    auto run = std::make_shared<ScriptRun>(ScriptRun{events, loop, input, input.host(), std::move(failed)});
    // Puts the script's zero `elapsed` seconds back. At loop time 10 with 2 s elapsed, an event of
    // time 0.5 was due at 8.5: it runs at once, with a lateness of at least 1.5.
    scheduleFrom(run, 0, loop.now() - elapsed);
}
