// The application's two runs: in a window (SDL, the sound device, the
// player's input) and headless (offscreen, the file audio device, a
// script's input). Both return the run's status.
#pragma once

#include "run_options.h"
#include "script.h"

#include <vector>

int runHeadless(const RunOptions& o, const std::vector<ScriptEvent>& script);
int runWindow(const RunOptions& o, const std::vector<ScriptEvent>& script);
