// Termination requests (SIGINT, SIGTERM, SIGHUP: Ctrl-C, `timeout`, a
// desktop logout) end the application as a closed window does: the handler
// only records the signal, a timer on the run loop sees it and stops the
// loop, and the usual shutdown follows (engine stopped, preferences saved,
// temporary programs removed, trace closed). A second signal while that
// runs ends the process at once, by that signal, removing first the files
// entered in platform::exit_removals (the deciphered programs, the
// temporaries of files being written). SIGPIPE is ignored: a closed pipe is
// a failed write, not the end of the application.
#pragma once

#include "run_loop.h"

void installQuitSignals();
// Stops the loop once a termination signal has come; returns the timer.
RunLoop::TimerId watchQuitSignals(RunLoop& loop);
// The termination signal received, or 0.
int quitSignal();
// The process's status after a run that ended with `runStatus`: 128 plus
// the signal's number when a signal ended it, as the shell reports it.
int exitStatus(int runStatus);
