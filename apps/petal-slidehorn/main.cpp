// petal-slidehorn: the application. Reads the options, checks the files
// they name and prepares the documents folder, then runs in a 320 x 480
// point window or headless (product/host/app_runs.h): the 30 Hz frame loop
// with the screens over the play view and the globe, starting on the start
// screen, and the sound engine through the product bridge.
#include "LocalUIController.h"
#include "TQLog.h"
#include "UIRenderer.h"
#include "app_runs.h"
#include "app_say.h"
#include "quit_signals.h"
#include "resources_dir.h"
#include "song_catalogue.h"
#include "start_checks.h"
#include "teardown_bound.h"
#include "worker_thread.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage = "usage: petal-slidehorn [--scale N] [--headless] [--frames N] [--png-every K DIR]\n"
                               "                       [--script FILE] [--gl-info] [--touch-mode] [--song FILE|NAME]\n"
                               "                       [--audio-in WAV] [--audio-out WAV] [--no-sound] [--trace FILE]\n"
                               "                       [--test-screen] [--png-dir DIR] [--screen NAME] [--help]";

int usage(const char* why)
{
    if (why)
        app_say("%s", why);
    TQ_tell("%s", kUsage);
    return 2;
}

bool parseNumber(const char* text, double& out, double low, double high)
{
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end && *end == '\0' && out >= low && out <= high;
}

// False with the reason on a bad option; `help` when the usage was asked for.
bool parse(int argc, char** argv, RunOptions& o, bool& help, const char*& why)
{
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            help = true;
            return true;
        }
        auto next = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                why = what;
                return nullptr;
            }
            return argv[++i];
        };
        double n;
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--gl-info") {
            o.glInfo = true;
        } else if (a == "--frames") {
            const char* v = next("--frames needs a count");
            if (!v || !parseNumber(v, n, 1, 1e7) || n != int(n))
                return why = why ? why : "--frames needs a whole number from 1", false;
            o.frames = int(n);
        } else if (a == "--scale") {
            const char* v = next("--scale needs a factor");
            if (!v || !parseNumber(v, n, 1, 8) || n != int(n))
                return why = why ? why : "--scale must be a whole number from 1 to 8", false;
            o.scale = int(n);
        } else if (a == "--png-every") {
            const char* v = next("--png-every needs K and DIR");
            if (!v || !parseNumber(v, n, 1, 1e7) || n != int(n))
                return why = why ? why : "--png-every needs a whole number from 1", false;
            o.pngEvery = int(n);
            const char* dir = next("--png-every needs K and DIR");
            if (!dir)
                return false;
            o.pngDir = dir;
        } else if (a == "--screen") {
            const char* name = next("--screen needs a screen's name");
            if (!name)
                return false;
            o.screen = name;
        } else if (a == "--png-dir") {
            const char* dir = next("--png-dir needs a folder");
            if (!dir)
                return false;
            o.pngDir = dir;
        } else if (a == "--script") {
            const char* v = next("--script needs a file");
            if (!v)
                return false;
            o.script = v;
        } else if (a == "--test-screen") {
            o.testScreen = true;
        } else if (a == "--touch-mode") {
            o.app.touchMode = true;
        } else if (a == "--no-sound") {
            o.app.engine = false;
        } else if (a == "--song" || a == "--trace" || a == "--audio-in" || a == "--audio-out") {
            const char* v = next("a file name is missing");
            if (!v)
                return false;
            std::string& field = a == "--song"       ? o.app.song
                                 : a == "--trace"    ? o.app.tracePath
                                 : a == "--audio-in" ? o.audioIn
                                                     : o.audioOut;
            field = v;
        } else {
            why = "unknown option";
            return false;
        }
    }
    return true;
}

// Whether --screen names one of the screens; if not, says which there are.
bool knownScreen(const std::string& name)
{
    const std::vector<std::string>& names = LocalUIController::screenNames();
    if (std::find(names.begin(), names.end(), name) != names.end())
        return true;
    std::string known;
    for (const std::string& screen : names)
        known += (known.empty() ? "" : ", ") + screen;
    app_say("--screen: no screen '%s'; the screens are: %s", name.c_str(), known.c_str());
    return false;
}

// The files the user named for the run can be used as asked: the
// microphone and output WAVs, the trace. False after saying why.
bool checkFlagFiles(const RunOptions& o)
{
    std::string error;
    if (!o.audioIn.empty() && !checkMicrophoneFile(o.audioIn, AppSession::kSampleRate, error)) {
        app_say("--audio-in: %s", error.c_str());
        return false;
    }
    if (!o.audioOut.empty() && !checkOutputFile(o.audioOut, AppSession::kSampleRate, error)) {
        app_say("--audio-out: %s", error.c_str());
        return false;
    }
    if (!o.app.tracePath.empty()) {
        FILE* trace = std::fopen(o.app.tracePath.c_str(), "w");
        if (!trace) {
            app_say("--trace: cannot write '%s': %s", o.app.tracePath.c_str(), std::strerror(errno));
            return false;
        }
        std::fclose(trace);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    installQuitSignals();
    RunOptions o;
    const char* why = nullptr;
    bool help = false;
    if (!parse(argc, argv, o, help, why))
        return usage(why);
    if (help) {
        std::printf("%s\n", kUsage);
        return 0;
    }
    if (!o.headless && (!o.audioIn.empty() || !o.audioOut.empty()))
        return usage("--audio-in and --audio-out need --headless (a window plays through the sound device)");
    if (!o.screen.empty() && !knownScreen(o.screen))
        return 2;
    // The documents folder before anything logs: the log lives there.
    std::string documents, error;
    if (!prepareDocumentsFolder(documents, error)) {
        app_say("%s", error.c_str());
        return 1;
    }
    // The application log goes to its file only; the terminal gets what the
    // user asked for and real errors.
    TQLog::sharedTQLog().setConsole(nullptr);
    installRendererServices(); // layout measures text as it will be drawn
    // Every file the user named is taken from where the user ran the command.
    for (std::string* path : {&o.pngDir, &o.script, &o.audioIn, &o.audioOut, &o.app.tracePath})
        if (!path->empty())
            *path = std::filesystem::absolute(*path).string();
    if (!checkFlagFiles(o))
        return 2;
    if (!o.app.song.empty()) {
        if (!resolveSongArgument(o.app.song, resources_dir(), o.app.song, error)) {
            app_say("--song: %s", error.c_str());
            return 2;
        }
    }
    if (!o.pngDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(o.pngDir, ec);
        if (!std::filesystem::is_directory(o.pngDir, ec))
            return usage("--png-every, --png-dir: cannot make the folder");
    }
    std::vector<ScriptEvent> script;
    if (!o.script.empty()) {
        if (!loadScript(o.script, script, error)) {
            app_say("%s: %s", o.script.c_str(), error.c_str());
            return 2;
        }
    }
    const int status = o.headless ? runHeadless(o, script) : runWindow(o, script);
    // Workers are joined before static objects go, so none runs into them.
    teardown_bound::step("stopping the worker threads");
    stopAllWorkerThreads();
    teardown_bound::step("exiting"); // the exit handlers and static objects
    if (const int sig = quitSignal())
        TQ_logf("ended by signal %d\n", sig);
    return exitStatus(status);
}
