// Reading input scripts and replaying them on the run loop.
#include "script.h"

#include "UIKeyboard.h"
#include "host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

namespace {

constexpr int kScriptFinger = 10; // taps and drags use a finger of their own

// What the application takes by name (see AppSession::command and the
// screens' commands in the application's main).
const std::set<std::string> kAppCommands = {"minimize", "restore",  "preview",  "practice", "perform",
                                            "playback", "freeplay", "touchmode", "screen",  "back",
                                            "png"};

std::string rest(std::istringstream& in)
{
    std::string text;
    std::getline(in, text);
    size_t start = text.find_first_not_of(' ');
    return start == std::string::npos ? "" : text.substr(start);
}

} // namespace

bool parseScript(const std::string& text, std::vector<ScriptEvent>& events, std::string& error)
{
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    auto bad = [&](const std::string& why) {
        error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        if (auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream in(line);
        double t;
        std::string verb;
        if (!(in >> t)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos)
                continue;
            return bad("expected a time");
        }
        if (!(t >= 0) || !std::isfinite(t))
            return bad("time must be zero or more");
        if (!(in >> verb))
            return bad("expected an action");
        if (verb == "tap") {
            double x, y;
            if (!(in >> x >> y))
                return bad("tap needs X Y");
            events.push_back({t, [x, y](PetalHost& h) {
                                  h.touch(kScriptFinger, UITouchPhase::Began, x, y);
                                  h.touch(kScriptFinger, UITouchPhase::Ended, x, y);
                              }});
        } else if (verb == "down" || verb == "move" || verb == "up") {
            int f;
            double x, y;
            if (!(in >> f >> x >> y) || f < 1 || f > 9)
                return bad(verb + " needs a finger 1..9 and X Y");
            UITouchPhase phase = verb == "down" ? UITouchPhase::Began
                                 : verb == "move" ? UITouchPhase::Moved
                                                  : UITouchPhase::Ended;
            events.push_back({t, [f, phase, x, y](PetalHost& h) { h.touch(f, phase, x, y); }});
        } else if (verb == "drag") {
            double x1, y1, x2, y2, seconds;
            if (!(in >> x1 >> y1 >> x2 >> y2 >> seconds) || !(seconds >= 0) || seconds > 3600)
                return bad("drag needs X1 Y1 X2 Y2 SECONDS");
            int steps = std::max(1, int(std::ceil(seconds * 30)));
            events.push_back({t, [x1, y1](PetalHost& h) { h.touch(kScriptFinger, UITouchPhase::Began, x1, y1); }});
            for (int i = 1; i <= steps; ++i) {
                double k = double(i) / steps;
                double x = x1 + (x2 - x1) * k, y = y1 + (y2 - y1) * k;
                events.push_back({t + seconds * k, [x, y](PetalHost& h) { h.touch(kScriptFinger, UITouchPhase::Moved, x, y); }});
            }
            events.push_back({t + seconds, [x2, y2](PetalHost& h) { h.touch(kScriptFinger, UITouchPhase::Ended, x2, y2); }});
        } else if (verb == "text" || verb == "paste") {
            std::string words = rest(in);
            bool paste = verb == "paste";
            events.push_back({t, [words, paste](PetalHost&) {
                                  if (paste)
                                      UIKeyboard::shared().paste(words);
                                  else
                                      UIKeyboard::shared().typeText(words);
                              }});
        } else if (verb == "key") {
            std::string key;
            in >> key;
            if (key == "return")
                events.push_back({t, [](PetalHost&) { UIKeyboard::shared().pressReturn(); }});
            else if (key == "backspace")
                events.push_back({t, [](PetalHost&) { UIKeyboard::shared().backspace(); }});
            else if (key == "escape")
                events.push_back({t, [](PetalHost& h) { h.command("back"); }});
            else
                return bad("key must be return, backspace or escape");
        } else if (kAppCommands.count(verb)) {
            std::string argument = rest(in);
            if (verb == "touchmode" && argument != "on" && argument != "off")
                return bad("touchmode needs on or off");
            if ((verb == "screen" || verb == "png") && argument.empty())
                return bad(verb + " needs a name");
            events.push_back({t, [verb, argument](PetalHost& h) {
                                  if (!h.command(verb, argument))
                                      std::fprintf(stderr, "petal-slidehorn: script: %s %s failed\n", verb.c_str(),
                                                   argument.c_str());
                              }});
        } else {
            return bad("unknown action '" + verb + "'");
        }
    }
    return true;
}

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

void scheduleScript(const std::vector<ScriptEvent>& events, RunLoop& loop, PetalHost& host, double elapsed)
{
    for (const auto& e : events) {
        auto action = e.action;
        const double delay = std::max(0.0, e.time - elapsed);
        const double due = loop.now() + delay;
        loop.afterDelay(delay, [action, &host, &loop, due] {
            host.setScriptLateness(loop.now() - due);
            action(host);
            host.setScriptLateness(0);
        });
    }
}
