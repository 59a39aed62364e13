// What both runs of the application share: what the window shows (the
// views' test screen, or the play view with the session and its screens),
// the session's start on the host with the script's commands, the trace of
// screens and alerts coming on top, and the frames saved as pictures.
#pragma once

#include "app_run.h"
#include "host.h"
#include "input_router.h"
#include "run_options.h"
#include "test_screen.h"

#include <memory>
#include <string>

class UIModalButtonsView;

// What the window shows: the views' test screen over an empty scene, or the
// play view (an empty window of views over the mode controller's scene)
// with the application session behind it.
struct Shown {
    std::unique_ptr<TestScreen> testScreen;
    std::shared_ptr<UIWindow> window;
    std::unique_ptr<HostScene> scene;

    explicit Shown(bool test);
};

// The application's session and its screens on the host.
struct Running : AppRun {
    std::string tracedScreen;                        // the last screen the trace named
    const UIModalButtonsView* tracedPanel = nullptr; // the last alert or sheet it named
};

// The play view's session with the screens over it, on the start screen
// (or --screen's); nothing for the test screen (which animates without
// one). The script's screen NAME, back, answer TITLE, png NAME and quit go
// to the screens, the alert on top and the loop, the rest to the session; the play keys reach the
// session through the router.
Running startSession(const RunOptions& o, PetalHost& host, RunLoop& loop, Shown& shown, const GLTarget& target,
                     InputRouter& input);
// After each frame: a trace line when another screen has come on top, and
// one when an alert or sheet shows (its title, the first line of it).
void traceScreenChange(Running& running, const UIWindow& window);
// Every --png-every'th frame as DIR/frame_NNNN.png; false after saying why
// it could not be written.
bool savePNGIfDue(PetalHost& host, const RunOptions& o, int frame, const GLTarget& target);
// The run's end with the engine thread stopped before the loop it posts to.
// Once the session has saved what it keeps, the rest of the process's end
// is bounded (teardown_bound.h), with `status` as the run's status.
void endSession(Running& running, PetalHost& host, InputRouter& input, int status);
